#include "GSAT.h"

#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    // Options added since; the lines above stay as they always were, the help
    // lines of the options added since follow from the table below.
    "\t--heuristic 7 selects probSAT, 8 WalkSAT/SKC (never drawn at random)\n";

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

// How the text of a valued option becomes its member.
enum class Conversion {
    kInt,      // std::stoi, the rest ignored; then the range
    kFloat,    // std::stof, the rest ignored; then the range
    kSeed,     // parseSeedValue (sets hasSeed)
    kSeconds,  // parseSecondsValue
    kFlag,     // no value: present or not
};

constexpr float kHuge = 3.4e38f;

// One long option of the solver: its name, conversion, member, default,
// range, the message when the value is out of range (null: no range), and its
// help line
// (null for the options the fixed banner describes). `defaultShown` is
// appended to the help line as ", default X": empty for the default itself,
// or a text; null for none.
struct OptionRow {
    const char* name;
    Conversion conversion;
    int Options::*intMember;
    float Options::*floatMember;
    double defaultValue;
    double lo, hi;
    bool openBelow;  // the value must be above lo, not from it
    const char* expectation;
    const char* help;
    const char* defaultShown;
};

OptionRow intRow(const char* name, int Options::*member, int byDefault, int lo, int hi,
                 const char* expectation) {
    return {name,  Conversion::kInt, member,  nullptr, double(byDefault), double(lo), double(hi),
            false, expectation,      nullptr, nullptr};
}

OptionRow floatRow(const char* name, float Options::*member, float byDefault, float lo,
                   bool openBelow, float hi, const char* expectation, const char* help = nullptr,
                   const char* defaultShown = nullptr) {
    return {name, Conversion::kFloat, nullptr,     member, byDefault,   lo,
            hi,   openBelow,          expectation, help,   defaultShown};
}

OptionRow otherRow(const char* name, Conversion conversion, const char* expectation,
                   const char* help) {
    return {name, conversion, nullptr, nullptr, 0, 0, 0, false, expectation, help, nullptr};
}

// The options, in the order they are looked up (the first bad one is reported).
const OptionRow kOptionTable[] = {
    intRow("--iterations", &Options::iterations, 1000, INT32_MIN, INT32_MAX, ""),
    intRow("--flip_max", &Options::maxTry, 255, INT32_MIN, INT32_MAX, ""),
    floatRow("--greedy_factor", &Options::greedyFactor, defaults::kGreedyFactor, 0.0f, false, 1.0f,
             "expected a number from 0 to 1"),
    floatRow("--gw_factor", &Options::gwFactor, defaults::kGwFactor, 0.0f, false, 1.0f,
             "expected a number from 0 to 1"),
    intRow("--rnd_method", &Options::rndMethod, -1, -1, 5, "expected a fill method from -1 to 5"),
    intRow("--heuristic", &Options::hMethod, -1, -1, kLastHeuristic,
           "expected a heuristic from -1 to 11"),
    otherRow("--seed", Conversion::kSeed, "expected a decimal number from 0 to 4294967295",
             "random seed"),
    otherRow("--witness", Conversion::kFlag, "", "print the satisfying assignment"),
    otherRow("--time_limit", Conversion::kSeconds, "expected a decimal number of seconds above 0",
             "seconds"),
    floatRow("--noise", &Options::noise, defaults::kNoise, 0.0f, false, 1.0f,
             "expected a number from 0 to 1", "WalkSAT/SKC noise", ""),
    floatRow("--cb", &Options::cb, defaults::kCb, 0.0f, true, kHuge, "expected a number above 0",
             "probSAT cb", "by clause length"),
    floatRow("--eps", &Options::eps, defaults::kEps, 0.0f, false, kHuge,
             "expected a number from 0 up", "probSAT eps", ""),
};

bool inRange(const OptionRow& row, double v) {
    if (row.expectation == nullptr) return true;
    return (row.openBelow ? v > row.lo : v >= row.lo) && v <= row.hi;
}

// Sets the member from `text`; an empty string when the value is taken, else
// what was expected.
const char* apply(const OptionRow& row, Options& options, const char* text) {
    switch (row.conversion) {
        case Conversion::kInt: {
            int v;
            if (!toInt(text, v)) return "expected a decimal integer";
            if (!inRange(row, v)) return row.expectation;
            options.*row.intMember = v;
            return "";
        }
        case Conversion::kFloat: {
            float v;
            if (!toFloat(text, v)) return "expected a number";
            if (!inRange(row, v)) return row.expectation;
            options.*row.floatMember = v;
            return "";
        }
        case Conversion::kSeed:
            if (!parseSeedValue(text, options.seed)) return row.expectation;
            options.hasSeed = true;
            return "";
        case Conversion::kSeconds:
            return parseSecondsValue(text, options.timeLimit) ? "" : row.expectation;
        case Conversion::kFlag:
            return "";
    }
    return row.expectation;
}

const OptionRow* rowNamed(const char* name) {
    for (const OptionRow& row : kOptionTable)
        if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}

// The options that take the element after them as their value.
bool takesValue(const char* argument, bool inputAllowed) {
    if (inputAllowed && std::strcmp(argument, "-i") == 0) return true;
    const OptionRow* row = rowNamed(argument);
    return row != nullptr && row->conversion != Conversion::kFlag;
}

std::string helpLine(const OptionRow& row) {
    std::string line = std::string("\t") + row.name + " ";
    if (row.conversion == Conversion::kFlag) return line + row.help + "\n";
    line += std::string("[") + row.help;
    if (row.defaultShown != nullptr) {
        line += ", default ";
        if (*row.defaultShown != '\0') {
            line += row.defaultShown;
        } else {
            char number[32];
            std::snprintf(number, sizeof number, "%g", row.defaultValue);
            line += number;
        }
    }
    return line + "]\n";
}

}  // namespace

Options::Options() : seed(0), witness(false), timeLimit(0.0) {
    for (const OptionRow& row : kOptionTable) {
        if (row.intMember != nullptr) this->*row.intMember = static_cast<int>(row.defaultValue);
        if (row.floatMember != nullptr)
            this->*row.floatMember = static_cast<float>(row.defaultValue);
    }
}

const char* strayArgument(char** before, char** end, bool inputAllowed) {
    for (char** it = before + 1; it < end; ++it) {
        const bool known = takesValue(*it, inputAllowed) || rowNamed(*it) != nullptr;
        if (!known && !takesValue(*(it - 1), inputAllowed)) return *it;
    }
    return nullptr;
}

std::string strayMessage(const char* argument) {
    return std::string("STD Error: argument '") + argument +
           "' is neither a known option nor the value of the option before it\n";
}

char* getCmdOption(char** begin, char** end, const std::string& option) {
    char** it = std::find(begin, end, option);
    if (it != end && ++it != end) return *it;
    return nullptr;
}

bool cmdOptionExists(char** begin, char** end, const std::string& option) {
    return std::find(begin, end, option) != end;
}

const std::string& helpText() {
    static const std::string text = [] {
        std::string t(kBanner);
        for (const OptionRow& row : kOptionTable)
            if (row.help != nullptr) t += helpLine(row);
        return t;
    }();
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
    for (const OptionRow& option : kOptionTable) {
        if (!cmdOptionExists(begin, end, option.name)) continue;
        if (option.conversion == Conversion::kFlag) {
            options.witness = true;  // the one flag
            continue;
        }
        const char* text = getCmdOption(begin, end, option.name);
        if (text == nullptr) {
            output = std::string("STD Error: option ") + option.name + " has no value\n";
            return ParseOutcome::ERROR_EXIT;
        }
        const char* why = apply(option, options, text);
        if (*why != '\0') {
            output = std::string("STD Error: option ") + option.name + ": bad value '" + text +
                     "': " + why + "\n";
            return ParseOutcome::ERROR_EXIT;
        }
    }
    if (const char* stray = strayArgument(begin, end, true)) {
        output = strayMessage(stray);
        return ParseOutcome::ERROR_EXIT;
    }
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
    formula->setUnorderedFalseClauses(options->unorderedFalseClauses);
}

bool GSAT::initialize(LoadMessages& said) {
    ReadOptions read;
    read.name = options->filename;
    read.nbWorkers = options->nbWorkers;
    return loaded(readDimacsFile(options->filename, read), said);
}

bool GSAT::initializeFromMemory(const char* text, size_t size, LoadMessages& said) {
    ReadOptions read;
    read.name = options->filename;
    read.nbWorkers = options->nbWorkers;
    return loaded(readDimacs(text, size, read), said);
}

bool GSAT::loaded(ReadResult result, LoadMessages& said) {
    said = LoadMessages();
    if (!result.ok) {
        said.failure = std::move(result.message);
        return false;
    }
    said.notes = std::move(result.notes);
    if (!result.problem->hasProblemLine) {
        said.failure = std::string("'") + options->filename +
                       "' holds no problem line ('p cnf <variables> <clauses>'): nothing to search";
        return false;
    }
    return initialize(std::move(result.problem), &said.failure);
}

bool GSAT::initialize(std::shared_ptr<const Problem> problem, std::string* failure) {
    createFormula();
    if (!formula->initFormula(std::move(problem), failure)) return false;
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
