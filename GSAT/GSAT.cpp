#include "GSAT.h"

#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

const char kBanner[] =
    "\n"
    "\n"
    "// --  GSAT simple solver -- // \n"
    "// --  By Quenbrith -- // \n"
    "// --  Oct  2016 \n"
    "\n"
    "GSAT -i [input_file] <options> \n"
    "Available options are : \n"
    "\t--iterations [number of iterations] \n"
    "\t--flip_max [number of maximum flips per iterations]\n"
    "\t--greedy_factor [greedy factor] \n"
    "\t--gw_factor [gsat/wsat factor] \n"
    "\t--heuristic [heuristic_method]\n"
    "\t\t-1- randomly select the heuristic method\n"
    "\t\t 0- select the first best choice\n"
    "\t\t 1- select randomly among the best choices\n"
    "\t\t 2- select according to the cost distribution\n"
    "\t\t 3- select randomly among all the choices\n"
    "\t\t 4- combination of 1 and 2 according to the greedy factor\n"
    "\t\t 5- WALKSAT\n"
    "\t\t 6- randomly select between GSAT or WALKSAT\n"
    "\t--rnd_method [rnd_method] \n"
    "\t\t-1-randomly select the method\n"
    "\t\t0-fill with zeros\n"
    "\t\t1-fill with ones\n"
    "\t\t2-fill uniformly\n"
    "\t\t3-STEP method\n"
    "\t\t4-PORTION method\n"
    "\t\t5-PORTION_EL method\n"
    // Options added since; the lines above stay as they always were.
    "\t--heuristic 7 selects probSAT, 8 WalkSAT/SKC (never drawn at random)\n"
    "\t--seed [random seed]\n"
    "\t--witness print the satisfying assignment\n"
    "\t--time_limit [seconds]\n"
    "\t--noise [WalkSAT/SKC noise, default 0.567]\n"
    "\t--cb [probSAT cb, default by clause length]\n"
    "\t--eps [probSAT eps, default 0.9]\n";

// Conversions. Integer and float options use the lenient standard conversions
// (a leading number, the rest ignored), as they always have; the seed and the
// time limit, which are new, must be whole numbers.
bool toInt(const char* text, int& value) {
    try {
        value = std::stoi(text);
        return true;
    } catch (const std::logic_error&) {
        return false;
    }
}

bool toFloat(const char* text, float& value) {
    try {
        value = std::stof(text);
        return true;
    } catch (const std::logic_error&) {
        return false;
    }
}

}  // namespace

bool parseSeedValue(const char* text, uint32_t& value) {
    if (*text == '\0') return false;
    uint64_t v = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<unsigned>(*p - '0');
        if (v > UINT32_MAX) return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

bool parseSecondsValue(const char* text, double& value) {
    const char* p = text;
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; ++p) digits = true;
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p) digits = true;
    if (!digits || *p != '\0') return false;
    double v = std::strtod(text, nullptr);
    if (!std::isfinite(v) || !(v > 0)) return false;
    value = v;
    return true;
}

namespace {

const char* rangedInt(int& target, const char* text, int lo, int hi, const char* expectation) {
    int v;
    if (!toInt(text, v)) return "expected a decimal integer";
    if (v < lo || v > hi) return expectation;
    target = v;
    return "";
}

const char* rangedFloat(float& target, const char* text, float lo, bool open, float hi,
                        const char* expectation) {
    float v;
    if (!toFloat(text, v)) return "expected a number";
    if (!(open ? v > lo : v >= lo) || !(v <= hi)) return expectation;
    target = v;
    return "";
}

// One valued option: its name, and how its text becomes a member. `apply`
// returns an empty string when the value is taken, else what was expected.
struct ValuedOption {
    const char* name;
    const char* (*apply)(Options& options, const char* text);
};

constexpr float kHuge = 3.4e38f;

// The valued options, in the order they are looked up.
const ValuedOption kValuedOptions[] = {
    {"--iterations",
     [](Options& o, const char* t) {
         return rangedInt(o.iterations, t, INT32_MIN, INT32_MAX, "");
     }},
    {"--flip_max",
     [](Options& o, const char* t) { return rangedInt(o.maxTry, t, INT32_MIN, INT32_MAX, ""); }},
    {"--greedy_factor",
     [](Options& o, const char* t) -> const char* {
         return toFloat(t, o.greedyFactor) ? "" : "expected a number";
     }},
    {"--gw_factor",
     [](Options& o, const char* t) -> const char* {
         return toFloat(t, o.gwFactor) ? "" : "expected a number";
     }},
    {"--rnd_method",
     [](Options& o, const char* t) {
         return rangedInt(o.rndMethod, t, -1, 5, "expected a fill method from -1 to 5");
     }},
    {"--heuristic",
     [](Options& o, const char* t) {
         return rangedInt(o.hMethod, t, -1, kLastHeuristic, "expected a heuristic from -1 to 11");
     }},
    {"--seed",
     [](Options& o, const char* t) -> const char* {
         if (!parseSeedValue(t, o.seed)) return "expected a decimal number from 0 to 4294967295";
         o.hasSeed = true;
         return "";
     }},
    {"--time_limit",
     [](Options& o, const char* t) -> const char* {
         return parseSecondsValue(t, o.timeLimit) ? ""
                                                  : "expected a decimal number of seconds above 0";
     }},
    {"--noise",
     [](Options& o, const char* t) {
         return rangedFloat(o.noise, t, 0.0f, false, 1.0f, "expected a number from 0 to 1");
     }},
    {"--cb",
     [](Options& o, const char* t) {
         return rangedFloat(o.cb, t, 0.0f, true, kHuge, "expected a number above 0");
     }},
    {"--eps",
     [](Options& o, const char* t) {
         return rangedFloat(o.eps, t, 0.0f, false, kHuge, "expected a number from 0 up");
     }},
};

}  // namespace

char* getCmdOption(char** begin, char** end, const std::string& option) {
    char** it = std::find(begin, end, option);
    if (it != end && ++it != end) return *it;
    return nullptr;
}

bool cmdOptionExists(char** begin, char** end, const std::string& option) {
    return std::find(begin, end, option) != end;
}

const std::string& helpText() {
    static const std::string text(kBanner);
    return text;
}

void printHelp() {
    std::fputs(helpText().c_str(), stdout);
}

ParseOutcome parseParameters(int argc, char** argv, Options& options, std::string& output) {
    options = Options();
    output.clear();
    if (argc < 2) {
        output = helpText();
        return ParseOutcome::HELP_EXIT;
    }
    char** begin = argv;
    char** end = argv + argc;
    if (!cmdOptionExists(begin, end, "-i")) {
        output = helpText() + "STD Error : no input file has been provided.\n\n";
        return ParseOutcome::HELP_EXIT;
    }
    options.filename = getCmdOption(begin, end, "-i");
    if (options.filename == nullptr) {
        output = "STD Error : not input file has been provided.\n\n";
        return ParseOutcome::HELP_EXIT;
    }
    for (const ValuedOption& option : kValuedOptions) {
        if (!cmdOptionExists(begin, end, option.name)) continue;
        const char* text = getCmdOption(begin, end, option.name);
        if (text == nullptr) {
            output = std::string("STD Error: option ") + option.name + " has no value\n";
            return ParseOutcome::ERROR_EXIT;
        }
        const char* why = option.apply(options, text);
        if (*why != '\0') {
            output = std::string("STD Error: option ") + option.name + ": bad value '" + text +
                     "': " + why + "\n";
            return ParseOutcome::ERROR_EXIT;
        }
    }
    options.witness = cmdOptionExists(begin, end, "--witness");
    return ParseOutcome::RUN;
}

GSAT::GSAT() = default;
GSAT::~GSAT() = default;

Options* GSAT::setParameters(int argc, char** argv) {
    options = std::make_unique<Options>();
    std::string output;
    ParseOutcome outcome = parseParameters(argc, argv, *options, output);
    if (outcome != ParseOutcome::RUN) {
        std::fputs(output.c_str(), stdout);
        std::fflush(stdout);
        std::exit(outcome == ParseOutcome::HELP_EXIT ? 0 : 2);
    }
    return options.get();
}

void GSAT::createFormula() {
    SeedSource seed = options->hasSeed
                          ? SeedSource::explicitSeed(options->seed + options->seedOffset)
                          : SeedSource::clock(options->seedOffset);
    formula = std::make_unique<CFormula>(seed);
    formula->setGreedyFactor(options->greedyFactor);
    formula->setGWFactor(options->gwFactor);
    formula->setNoise(options->noise);
    formula->setProbSatParameters({options->cb, options->eps});
}

bool GSAT::initialize() {
    createFormula();
    return formula->initFormula(options->filename, options->nbWorkers) && searchable();
}

bool GSAT::initializeFromMemory(const char* text, size_t size) {
    createFormula();
    return formula->initFormulaFromMemory(text, size, options->filename, options->nbWorkers) &&
           searchable();
}

bool GSAT::searchable() {
    if (!formula->isSearchable()) {
        std::printf(
            "STD Error: '%s' holds no problem line ('p cnf <variables> <clauses>'): "
            "nothing to search",
            options->filename);
        return false;
    }
    return true;
}

bool GSAT::initialize(std::shared_ptr<const Problem> problem) {
    createFormula();
    if (!formula->initFormula(std::move(problem))) return false;
    return formula->isSearchable();
}

bool GSAT::start(int fill, int heuristic) {
    return formula->startGSAT(1, options->maxTry, fill, heuristic);
}

double GSAT::realTime() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1000000.0;
}
