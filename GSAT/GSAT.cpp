/*
 * Turns a command line into solver options and drives one solver instance with them.
 * parseParameters goes through a single option table, converts each value through apply and then
 * looks for stray arguments; it hands any text to its caller, and setParameters is where that text
 * is printed and the process ended. Once options exist, initialize reads a problem or takes a
 * shared one, builds a formula configured from the options and loads the problem into it; start
 * then runs a try on that formula. Options must therefore be set before initialize, and initialize
 * must succeed before start.
 */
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
    // Both exceptions of std::stoi, no leading number and out of int range, derive from
    // std::logic_error, so one handler covers them. "12abc" gives 12, "abc" fails, and a failure
    // leaves `value` untouched.
    try {
        value = std::stoi(text);
        return true;
    } catch (const std::logic_error&) {
        return false;
    }
}

// Works like toInt, but std::stof also reads exponents and spellings such as "inf", so the caller
// still has to check the range.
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
    // Without this test an empty value would skip the loop and be taken as seed 0.
    if (*text == '\0') return false;
    uint64_t v = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<unsigned>(*p - '0');
        // Checking after every digit keeps v within 32 bits before the next multiplication, so the
        // 64-bit sum cannot wrap however long the text is. For 4294967296, v is 429496729 after
        // nine digits and 4294967296 after the tenth, one above the limit, so it is refused.
        if (v > UINT32_MAX) return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

bool parseSecondsValue(const char* text, double& value) {
    const char* p = text;
    // One flag serves both sides of the point: "5." and ".5" pass, while "." alone has no digit
    // and fails. Signs and exponents stop the scan early and are refused by the end-of-text test.
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; ++p) digits = true;
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p) digits = true;
    if (!digits || *p != '\0') return false;
    double v = std::strtod(text, nullptr);
    // The scan checks only the form, so the value is tested here: a very long run of digits can
    // convert to infinity, and "0.0" is well formed but not above 0.
    if (!std::isfinite(v) || !(v > 0)) return false;
    value = v;
    return true;
}

namespace {

// How the text of a valued option becomes its value.
enum class Conversion {
    kInt,      // std::stoi, the rest ignored; then the knob's range
    kFloat,    // std::stof, the rest ignored; then the knob's range
    kSeed,     // parseSeedValue (sets hasSeed)
    kSeconds,  // parseSecondsValue
    kFlag,     // no value: present or not
};

// One long option: a program option, with its name, conversion, what a bad
// value should have been and its help line; or a search knob, whose row
// (Knobs.h) gives its spelling, range, default and help line. A null help
// line: the fixed banner describes the option.
struct OptionRow {
    const char* name;
    Conversion conversion;
    // Null for a program option; apply and helpLine use this to tell the two kinds of row apart.
    const KnobRow* knob;
    // Completes the phrase "expected ..." in the message for a refused value.
    const char* expectation;
    const char* help;
};

OptionRow programOption(const char* name, Conversion conversion, const char* expectation,
                        const char* help) {
    return {name, conversion, nullptr, expectation, help};
}

OptionRow knobOption(Knob k) {
    const KnobRow& row = knobRow(k);
    const Conversion conversion =
        row.kind == KnobKind::REAL ? Conversion::kFloat : Conversion::kInt;
    // The table keeps the address of this row, not a copy, so knobRow must return a row that lives
    // as long as the table.
    return {row.sequentialName, conversion, &row, row.expected, row.sequentialHelp};
}

// The options, in the order they are looked up (the first bad one is reported).
const OptionRow kOptionTable[] = {
    programOption("--iterations", Conversion::kInt, "", nullptr),
    knobOption(TRY_FLIPS),
    knobOption(GREEDY_FACTOR),
    knobOption(GW_FACTOR),
    knobOption(FILL),
    knobOption(HEURISTIC),
    programOption("--seed", Conversion::kSeed, "a decimal number from 0 to 4294967295",
                  "random seed"),
    programOption("--witness", Conversion::kFlag, "", "print the satisfying assignment"),
    programOption("--time_limit", Conversion::kSeconds, "a decimal number of seconds above 0",
                  "seconds"),
    knobOption(NOISE),
    knobOption(CB),
    knobOption(EPS),
};

// Sets the value from `text`; an empty string when the value is taken, else
// what was expected.
std::string apply(const OptionRow& row, Options& options, const char* text) {
    const std::string expected = std::string("expected ") + row.expectation;
    switch (row.conversion) {
        case Conversion::kInt: {
            int v;
            if (!toInt(text, v)) return "expected a decimal integer";
            if (row.knob == nullptr) {
                options.iterations = v;  // the one integer among the program's own options
            } else if (row.knob->sequentialAnyInteger || inRange(*row.knob, v)) {
                options.knobs.set(row.knob->knob, v);
            } else {
                return expected;
            }
            return "";
        }
        case Conversion::kFloat: {
            float v;
            if (!toFloat(text, v)) return "expected a number";
            if (!inRange(*row.knob, v)) return expected;
            options.knobs.set(row.knob->knob, v);
            return "";
        }
        case Conversion::kSeed:
            // parseSeedValue writes only on success, so a refused seed leaves both the seed and
            // hasSeed as they were.
            if (!parseSeedValue(text, options.seed)) return expected;
            options.hasSeed = true;
            return "";
        case Conversion::kSeconds:
            return parseSecondsValue(text, options.timeLimit) ? "" : expected;
        // parseParameters handles flags before it calls apply; the case is here so that the switch
        // covers each conversion.
        case Conversion::kFlag:
            return "";
    }
    return expected;
}

const OptionRow* rowNamed(const char* name) {
    for (const OptionRow& row : kOptionTable)
        if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}

// The options that take the element after them as their value.
bool takesValue(const char* argument, bool inputAllowed) {
    // "-i" has no row in the table, so it has to be recognised separately.
    if (inputAllowed && std::strcmp(argument, "-i") == 0) return true;
    const OptionRow* row = rowNamed(argument);
    return row != nullptr && row->conversion != Conversion::kFlag;
}

// An option's help line after the banner, with gsat-sequential's default of a knob.
std::string helpLine(const OptionRow& row) {
    std::string line = std::string("\t") + row.name + " ";
    if (row.conversion == Conversion::kFlag) return line + row.help + "\n";
    line += std::string("[") + row.help;
    if (row.knob != nullptr) {
        // A NaN default means the knob has no default number; its `without` text is shown instead.
        const double byDefault = row.knob->sequentialDefault;
        line += ", default " +
                (std::isnan(byDefault) ? std::string(row.knob->without) : valueText(byDefault));
    }
    return line + "]\n";
}

}  // namespace

const char* strayArgument(char** before, char** end, bool inputAllowed) {
    for (char** it = before + 1; it < end; ++it) {
        // takesValue is false for a flag such as --witness, so the name lookup is needed to accept
        // it.
        const bool known = takesValue(*it, inputAllowed) || rowNamed(*it) != nullptr;
        // In "prog -i f.cnf extra", f.cnf is accepted because -i stands before it, while "extra"
        // follows a plain value and is returned. A word after --witness is stray too, since a flag
        // takes no value.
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
    // Built on the first call and kept, so the returned reference stays valid for later callers.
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
    // Starting from defaults keeps an earlier parse from leaking into this one. After ERROR_EXIT
    // the rows handled before the bad one stay set, so `options` is complete only on RUN.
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
    // Here -i is present but is the last element, so no name follows it.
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
        // The first occurrence wins: "--seed 1 --seed 2" gives seed 1, and the second pair is not
        // converted at all.
        const char* text = getCmdOption(begin, end, option.name);
        if (text == nullptr) {
            output = std::string("STD Error: option ") + option.name + " has no value\n";
            return ParseOutcome::ERROR_EXIT;
        }
        const std::string why = apply(option, options, text);
        if (!why.empty()) {
            output = std::string("STD Error: option ") + option.name + ": bad value '" + text +
                     "': " + why + "\n";
            return ParseOutcome::ERROR_EXIT;
        }
    }
    // Runs after the table loop, so a bad option value is reported in preference to a stray
    // argument.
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
    // The instance keeps ownership; the pointer dies with it or at the next setParameters or
    // setOptions.
    return options.get();
}

void GSAT::createFormula() {
    // The seed offset matters only for the clock; an explicit seed is used exactly as given.
    SeedSource seed = options->hasSeed ? SeedSource::explicitSeed(options->seed)
                                       : SeedSource::clock(options->seedOffset);
    // Replaces any earlier formula, so each initialize starts with a new one. The knobs and the
    // clause list setting are applied before the problem is loaded into it.
    formula = std::make_unique<CFormula>(seed);
    applyKnobs(options->knobs, *formula, options->skcNoiseOnly);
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
    // Clears what an earlier load left, so a reused `said` describes this load only.
    said = LoadMessages();
    if (!result.ok) {
        said.failure = std::move(result.message);
        return false;
    }
    // Moved before the next test, so the notes reach the caller even when the problem line is
    // absent.
    said.notes = std::move(result.notes);
    // A read can succeed and still find no problem line, so result.ok alone does not allow a
    // search.
    if (!result.problem->hasProblemLine) {
        said.failure = std::string("'") + options->filename +
                       "' holds no problem line ('p cnf <variables> <clauses>'): nothing to search";
        return false;
    }
    return initialize(std::move(result.problem), &said.failure);
}

bool GSAT::initialize(std::shared_ptr<const Problem> problem, std::string* failure) {
    createFormula();
    // Two outcomes give false: initFormula refuses the problem, or it loads but is not searchable.
    // `failure` may be null and is only passed on to initFormula.
    if (!formula->initFormula(std::move(problem), failure)) return false;
    return formula->isSearchable();
}

bool GSAT::start(int flips) {
    // The flip limit comes from the caller, not from knobs.tryFlips(); only the fill method and
    // the heuristic are read from the knobs.
    return formula->startGSAT(1, flips, options->knobs.fill(), options->knobs.heuristic());
}

double GSAT::realTime() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    // Joins whole seconds and microseconds: 12 s and 250000 us give 12.25.
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1000000.0;
}
