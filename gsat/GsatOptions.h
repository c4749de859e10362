#ifndef GSAT_PROGRAM_GSATOPTIONS_H
#define GSAT_PROGRAM_GSATOPTIONS_H

// The command line of `gsat`:
//     gsat [OPTION]... [FILE [SEED]]
// Every option is one row of a table: the program's own in GsatOptions.cpp,
// and the engine's search knobs, whose names, ranges, defaults and help lines
// come from the core's knob table (gsatlib::knobOptions). Long options take
// their value as `--name=value` or `--name value`, short ones as `-t 4` or
// `-t4`. Counts accept the suffixes k, m and g (10^3, 10^6, 10^9). Every
// value is checked whole; an unknown option or a bad value is an error.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct GsatSettings {
    std::string file;  // empty or "-": the standard input
    bool seedGiven = false;
    uint32_t seed = 0;       // worker i's seed is seed + i
    unsigned threads = 0;    // 0: the CPUs this process may use
    double timeLimit = 0.0;  // seconds from the start of the process, 0 for none
    uint64_t flips = 0;      // flips per worker (per run with --runs), 0 for no limit
    bool quiet = false;      // only the s and v lines
    bool verbose = false;    // a progress line about once a second
    bool witness = true;     // the v lines after s SATISFIABLE
    // --check-input: the input read and reported (c lines only), no search;
    // status 0 when it is well-formed, 1 when not.
    bool checkInput = false;
    // --config: the configurations the workers run in turn; empty for the
    // default (the chooser's rows for the formula's shape).
    std::string config;
    // The search knobs the command line sets, in the order given
    // (--noise=0.3 is {"noise", 0.3}); they override a configuration row's.
    std::vector<std::pair<std::string, double>> knobs;
    uint64_t runs = 0;     // --runs: seeded runs per configuration, 0 for a race
    std::string runsFile;  // --runs-file: the table of the runs
    bool help = false;
    bool version = false;
};

enum class GsatParse {
    RUN,
    HELP,     // print gsatHelpText(), status 0
    VERSION,  // print the version, status 0
    ERROR,    // print `message` as "gsat: error: <message>", status 1
};

GsatParse parseGsatOptions(int argc, char** argv, GsatSettings& settings, std::string& message);

// The help, generated from the tables.
std::string gsatHelpText();

#endif
