#ifndef TESTS_MPILAUNCH_H
#define TESTS_MPILAUNCH_H

// The MPI launcher as the gsat-mpi tests start it, on this machine alone.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#ifndef GSAT_MPIEXEC
#error "GSAT_MPIEXEC must name the MPI launcher"
#endif

namespace mpitest {

inline bool asRoot() {
    return geteuid() == 0;
}

// The launcher and its options, before the first "-np".
inline std::vector<std::string> mpiLauncher() {
    static const bool environment = [] {
        if (asRoot()) {
            // Open MPI refuses root unless told twice (flag or environment, by version).
            setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
            setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
        }
        // The processes share this machine: shared memory and the process
        // itself are the only transports needed. The others are not loaded:
        // under ThreadSanitizer the TCP one reports its own locking and the
        // libfabric one crashes in its memory hooks.
        setenv("OMPI_MCA_pml", "ob1", 0);
        setenv("OMPI_MCA_btl", "self,vader", 0);
        // Containers often forbid the cross-memory attach of the shared-memory
        // transport; copying through the shared segment works everywhere.
        setenv("OMPI_MCA_btl_vader_single_copy_mechanism", "none", 0);
        return true;
    }();
    (void)environment;
    std::vector<std::string> args{GSAT_MPIEXEC};
    if (asRoot()) args.push_back("--allow-run-as-root");
    args.push_back("--oversubscribe");
    return args;
}

}  // namespace mpitest

#endif
