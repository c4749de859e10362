#ifndef GSAT_PROGRAM_GSATOPTIONS_H
#define GSAT_PROGRAM_GSATOPTIONS_H

// The command line of `gsat`:
//     gsat [OPTION]... [FILE [SEED]]
// Every option is one row of the table in GsatOptions.cpp: its names, the
// value it takes, its default, its range and its help line. Long options take
// their value as `--name=value` or `--name value`, short ones as `-t 4` or
// `-t4`. Counts accept the suffixes k, m and g (10^3, 10^6, 10^9). Every value
// is checked whole; an unknown option or a bad value is an error.

#include <cstdint>
#include <string>
#include <vector>

struct GsatSettings {
    std::string file;  // empty or "-": the standard input
    bool seedGiven = false;
    uint32_t seed = 0;       // worker i seeds its engines with seed + i
    unsigned threads = 0;    // 0: the CPUs this process may use
    double timeLimit = 0.0;  // seconds from the start of the process, 0 for none
    uint64_t flips = 0;      // flips per worker (per run with --runs), 0 for no limit
    uint64_t tryFlips = 0;   // flips per try before a restart, 0 for one long try
    bool quiet = false;      // only the s and v lines
    bool verbose = false;    // a progress line about once a second
    bool witness = true;     // the v lines after s SATISFIABLE
    bool heuristicGiven = false;
    int heuristic = 7;  // probSAT
    int fill = 2;       // uniform random start assignment
    float noise = 0.567f;
    float cb = 0.0f;  // 0: by clause length
    float eps = 0.9f;
    float greedyFactor = 0.8f;
    float gwFactor = 0.5f;
    std::vector<std::string> configs;  // --config names, in order; empty for the default
    uint64_t runs = 0;                 // --runs: seeded runs per configuration, 0 for a race
    std::string runsFile;              // --runs-file: the table of the runs
    std::vector<std::string> given;    // the long names of the options given, in order
    bool isGiven(const std::string& name) const {
        for (const std::string& g : given)
            if (g == name) return true;
        return false;
    }
    bool help = false;
    bool version = false;
};

enum class GsatParse {
    RUN,
    HELP,     // print helpText(), status 0
    VERSION,  // print versionText(), status 0
    ERROR,    // print `message` as "gsat: error: <message>", status 1
};

GsatParse parseGsatOptions(int argc, char** argv, GsatSettings& settings, std::string& message);

// The help, generated from the option table.
std::string gsatHelpText();

// Conversions, exposed for their tests.
// A count: decimal digits with an optional k, m or g suffix, at most `max`.
bool parseCount(const std::string& text, uint64_t max, uint64_t& value);
// A decimal number: digits with an optional fraction (no sign, no exponent).
bool parseDecimal(const std::string& text, double& value);
// A heuristic by number or by name (see heuristicName).
bool parseHeuristic(const std::string& text, int& value);
// A configuration name --config takes.
bool knownConfiguration(const std::string& name);
// The name of heuristic h, or "" for none.
const char* heuristicName(int h);

#endif
