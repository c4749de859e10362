/* What the library's memory and time follow: the variables that occur, or
 * the size of their numbers. Run by library-numbers.sh under /usr/bin/time.
 *   library_numbers huge            two clauses naming variable 2147483647
 *   library_numbers assume N        a three-variable formula, N assumed once,
 *                                   then 20 solves without it
 *   library_numbers random V S      random 3-SAT, V variables, ratio 4.2,
 *                                   variable v numbered v * S; one flip per
 *                                   solve: the solve, then 3 with assumptions
 * Prints the results and the seconds each part took. */
#define _POSIX_C_SOURCE 199309L
#include <gsat/gsat.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static unsigned long long state = 88172645463325252ull;
static unsigned long long next(void) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "huge";
    gsat* s = gsat_new();
    if (s == NULL) return 1;
    double t = now();
    if (strcmp(mode, "huge") == 0) {
        ipasir_add(s, 1);
        ipasir_add(s, 2147483647);
        ipasir_add(s, 0);
        ipasir_add(s, -1);
        ipasir_add(s, 0);
        const int r = gsat_solve(s);
        printf("huge: %d (%s) in %.3f s\n", r, gsat_last_error(s), now() - t);
    } else if (strcmp(mode, "assume") == 0 && argc > 2) {
        const int big = atoi(argv[2]);
        for (int v = 1; v <= 3; ++v) ipasir_add(s, v);
        ipasir_add(s, 0);
        ipasir_assume(s, big);
        int r = gsat_solve(s);
        printf("assume %d: %d (%s) in %.3f s\n", big, r, gsat_last_error(s), now() - t);
        t = now();
        for (int k = 0; k < 20; ++k) r = gsat_solve(s);
        printf("20 solves after: %d (%s) in %.3f s\n", r, gsat_last_error(s), now() - t);
    } else if (strcmp(mode, "random") == 0 && argc > 3) {
        const long vars = atol(argv[2]);
        const long scale = atol(argv[3]);
        const long clauses = vars * 42 / 10;
        for (long c = 0; c < clauses; ++c) {
            for (int k = 0; k < 3; ++k) {
                const long v = (long)(next() % (unsigned long long)vars) + 1;
                ipasir_add(s, (int)((next() & 1 ? v : -v) * scale));
            }
            ipasir_add(s, 0);
        }
        printf("added %ld clauses in %.3f s\n", clauses, now() - t);
        gsat_set_flip_limit(s, 1);
        t = now();
        int r = gsat_solve(s);
        printf("solve: %d (%s) in %.3f s\n", r, gsat_last_error(s), now() - t);
        t = now();
        for (int k = 1; k <= 3; ++k) {
            ipasir_assume(s, (int)(k * scale));
            r = gsat_solve(s);
        }
        printf("3 solves with an assumption: %d (%s) in %.3f s\n", r, gsat_last_error(s),
               now() - t);
    } else {
        fprintf(stderr, "usage: library_numbers huge | assume N | random VARS SCALE\n");
        return 2;
    }
    gsat_delete(s);
    return 0;
}
