// MPI_Init and MPI_Finalize and nothing else: what an MPI process costs to
// start before it does any work of its own (scaling-bench.sh compares
// gsat-mpi's start-up with it).
#include <mpi.h>

int main(int argc, char** argv) {
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    MPI_Finalize();
    return 0;
}
