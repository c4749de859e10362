/* A client that knows only the IPASIR interface: it cannot set a limit, so
 * the one it gets comes from GSAT_TIME_LIMIT or GSAT_FLIP_LIMIT. The formula
 * is unsatisfiable and unit propagation does not refute it: without a limit
 * the solve would never end. Exit status 0 when the solve returned 0 and a
 * satisfiable formula afterwards still returns 10 with a model. */
#include <gsat/ipasir.h>
#include <stdio.h>

static int check(int ok, const char* what) {
    if (!ok) fprintf(stderr, "ipasir_client: %s\n", what);
    return ok;
}

int main(void) {
    void* solver = ipasir_init();
    if (!check(solver != NULL, "no handle")) return 1;
    const int clauses[4][2] = {{1, 2}, {-1, 2}, {1, -2}, {-1, -2}};
    for (int c = 0; c < 4; ++c) {
        ipasir_add(solver, clauses[c][0]);
        ipasir_add(solver, clauses[c][1]);
        ipasir_add(solver, 0);
    }
    const int unsat = ipasir_solve(solver);
    ipasir_release(solver);
    int ok = check(unsat == 0, "the unsatisfiable formula did not end with 0 at the limit");

    solver = ipasir_init();
    if (!check(solver != NULL, "no second handle")) return 1;
    ipasir_add(solver, 1);
    ipasir_add(solver, -2);
    ipasir_add(solver, 0);
    ipasir_add(solver, 2);
    ipasir_add(solver, 0);
    const int sat = ipasir_solve(solver);
    ok &= check(sat == 10, "the satisfiable formula was not solved");
    ok &= check(sat != 10 || (ipasir_val(solver, 1) == 1 && ipasir_val(solver, 2) == 2),
                "the model does not satisfy the clauses");
    ipasir_release(solver);
    printf("unsatisfiable: %d, satisfiable: %d\n", unsat, sat);
    return ok ? 0 : 1;
}
