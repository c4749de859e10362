/*
 * Parses the command line and prints the help from one table of option rows, so that both follow
 * the same names and ranges. parseGsatOptions walks the arguments, readOption finds the row and
 * the text of its value, and applyRow converts the text and stores it in GsatSettings. Checks that
 * involve several options wait until every argument is read. The table is built on first use and
 * must not change afterwards, since the lookups return pointers into it.
 */
#include "GsatOptions.h"

#include "Engine.h"
#include "GsatReport.h"
#include "OptionValues.h"

using gsatlib::parseCount;
using gsatlib::parseDecimal;

namespace {

// What an option's conversion returns: empty when the value was taken, else
// what the value should have been.
using Apply = std::string (*)(GsatSettings& s, const std::string& text);

// One option: short name (0 for none), long name, the value it takes (null for
// a flag), its range and its default as shown, its help line, and its
// conversion; or one of the engine's search knobs, which the engine's table
// describes and converts.
struct OptionRow {
    char shortName;
    const char* name;
    // Also steers the parsing: with null here, a program option refuses a value, and its short
    // form may stand in a group such as -qn.
    const char* value;
    // Range and default are null in knob rows, where knob->range() and knob->byDefault() give them
    // instead. Test isKnob before making a string of either.
    const char* range;
    const char* fallback;
    const char* help;
    // Null in knob rows, so it may be called only after isKnob has said no.
    Apply apply;
    // Null for the program's own options; else it points into the engine's knob table, which must
    // outlive the rows.
    const gsatlib::KnobOption* knob;
};

// The string is static because the row keeps only the bare pointer, which has to stay valid as
// long as the table does.
const char* threadRange() {
    static const std::string range = "1 to " + std::to_string(gsatlib::maxThreads());
    return range.c_str();
}

// Read from a fresh GsatSettings, so the help follows the field's initial value when that changes.
// Static for the same reason as in threadRange.
const char* seedDefault() {
    static const std::string seed = std::to_string(GsatSettings().seed);
    return seed.c_str();
}

// The program's own options, then the engine's search knobs.
std::vector<OptionRow> makeRows() {
    // The order here is the order of the help. The knobs must come after these rows, because
    // gsatHelpText prints the knob heading once, before the first knob it meets.
    std::vector<OptionRow> rows = {
        {'h', "help", nullptr, "", "", "print this help and exit",
         [](GsatSettings& s, const std::string&) -> std::string {
             s.help = true;
             return "";
         },
         nullptr},
        {0, "version", nullptr, "", "", "print the version and the build's commit and exit",
         [](GsatSettings& s, const std::string&) -> std::string {
             s.version = true;
             return "";
         },
         nullptr},
        {'t', "threads", "N", threadRange(), "the CPUs this process may use",
         "worker threads, each with its own seed",
         [](GsatSettings& s, const std::string& t) -> std::string {
             uint64_t v;
             // 0 is refused because a `threads` of 0 stands for the option not being given. The
             // test on v comes second, so it is reached only once parseCount has set it.
             if (!parseCount(t, gsatlib::maxThreads(), v) || v == 0)
                 return std::string("a count from ") + threadRange();
             s.threads = static_cast<unsigned>(v);
             return "";
         },
         nullptr},
        {0, "seed", "N", "0 to 4294967295", seedDefault(),
         "random seed, or the positional SEED (worker i's seed is N + i)",
         [](GsatSettings& s, const std::string& t) -> std::string {
             uint64_t v;
             // Digits alone may pass, which keeps out the suffixes parseCount takes elsewhere: 1k
             // is a count but not a seed. An empty text gets through this test and is left to
             // parseCount.
             if (t.find_first_not_of("0123456789") != std::string::npos ||
                 !parseCount(t, UINT32_MAX, v))
                 return "a decimal number from 0 to 4294967295";
             s.seed = static_cast<uint32_t>(v);
             // Tells --seed=0 from no seed at all, so that a second seed given as SEED can be
             // refused.
             s.seedGiven = true;
             return "";
         },
         nullptr},
        {0, "time-limit", "S", "above 0", "none",
         "stop after S seconds (decimal) from the start of the process, loading included",
         [](GsatSettings& s, const std::string& t) -> std::string {
             double v;
             // Written as a negation so that a NaN, which compares false with everything, is
             // refused too.
             if (!parseDecimal(t, v) || !(v > 0.0)) return "a decimal number of seconds above 0";
             s.timeLimit = v;
             return "";
         },
         nullptr},
        {0, "flips", "N", "1 to 10^18, k/m/g suffixes", "none", "stop each worker after N flips",
         [](GsatSettings& s, const std::string& t) -> std::string {
             uint64_t v;
             // The bound is 10^9 times 10^9, multiplied in 64 bits, where 10^18 still fits. 0 is
             // refused because a `flips` of 0 means no limit.
             if (!parseCount(t, uint64_t{1000000000} * 1000000000, v) || v == 0)
                 return "a count from 1 up (suffixes k, m, g)";
             s.flips = v;
             return "";
         },
         nullptr},
        {'q', "quiet", nullptr, "", "", "print only the s and v lines",
         [](GsatSettings& s, const std::string&) -> std::string {
             s.quiet = true;
             return "";
         },
         nullptr},
        {'v', "verbose", nullptr, "", "",
         "print a progress line about once a second (elapsed, fewest false clauses, flips, "
         "flips/s)",
         [](GsatSettings& s, const std::string&) -> std::string {
             s.verbose = true;
             return "";
         },
         nullptr},
        {'n', "no-witness", nullptr, "", "", "leave the v lines (the assignment) out",
         [](GsatSettings& s, const std::string&) -> std::string {
             // Unlike the other flags this one clears its field, which starts as true.
             s.witness = false;
             return "";
         },
         nullptr},
        {0, "check-input", nullptr, "", "",
         "read FILE and report it without searching: the counts, the reader's notes and "
         "warnings, the simplification (c lines, no s line); status 0 when it is well-formed, "
         "1 when not",
         [](GsatSettings& s, const std::string&) -> std::string {
             s.checkInput = true;
             return "";
         },
         nullptr},
        {0, "config", "NAMES", "names separated by commas", "chosen by the formula's shape",
         "configurations the workers run, in turn (see the configuration names below)",
         [](GsatSettings& s, const std::string& t) -> std::string {
             std::string why;
             // `why` becomes the "expected ..." part of the message. It has to be filled when a
             // name is refused, since applyRow takes an empty text for success.
             if (!gsatlib::knownStrategy(t, &why)) return why;
             s.config = t;
             return "";
         },
         nullptr},
        {0, "runs", "N", "1 to 10^7, k/m suffixes", "none (one race)",
         "N independent runs per configuration with the seeds S to S+N-1 (S from --seed), "
         "spread over the workers; --flips and --time-limit bound each run",
         [](GsatSettings& s, const std::string& t) -> std::string {
             uint64_t v;
             // 0 is refused because a `runs` of 0 means one race, and parseGsatOptions reads it as
             // --runs not given.
             if (!parseCount(t, 10000000, v) || v == 0) return "a count from 1 to 10000000";
             s.runs = v;
             return "";
         },
         nullptr},
        {0, "runs-file", "FILE", "", "none",
         "with --runs: write one tab-separated row per run to FILE (header: file configuration "
         "seed solved flips seconds fewest_false), replacing it whole; never the input or the "
         "standard output or error",
         [](GsatSettings& s, const std::string& t) -> std::string {
             // An empty runsFile means that no table was asked for, so an empty name cannot be
             // stored as a value.
             if (t.empty()) return "a file name";
             s.runsFile = t;
             return "";
         },
         nullptr},
    };
    // The loop must bind by reference: the row keeps the address of k, and a copy would be gone
    // after each turn.
    for (const gsatlib::KnobOption& k : gsatlib::knobOptions())
        rows.push_back({0, k.name, k.metavar, nullptr, nullptr, k.help, nullptr, &k});
    return rows;
}

// Built on the first call and kept until the process ends. Callers hold pointers to its rows, so
// nothing may be added or moved later.
const std::vector<OptionRow>& rowTable() {
    static const std::vector<OptionRow> rows = makeRows();
    return rows;
}

bool isKnob(const OptionRow& row) {
    return row.knob != nullptr;
}

// Matches the whole name: abbreviations such as --thr are not found. Returns null when no row has
// the name.
const OptionRow* findLong(const std::string& name) {
    for (const OptionRow& row : rowTable())
        if (name == row.name) return &row;
    return nullptr;
}

const OptionRow* findShort(char c) {
    for (const OptionRow& row : rowTable())
        if (row.shortName != 0 && row.shortName == c) return &row;
    return nullptr;
}

// Gives "-t, --threads" for a row with a short name and "--seed" for one without.
std::string display(const OptionRow& row) {
    std::string s = row.shortName != 0 ? std::string("-") + row.shortName : "";
    return s.empty() ? std::string("--") + row.name : s + ", --" + row.name;
}

// Returns true when the value was taken. Both kinds of row report through `expected`, where empty
// means success; `message` is written only on failure.
bool applyRow(const OptionRow& row, GsatSettings& settings, const std::string& text,
              std::string& message) {
    std::string expected;
    if (!isKnob(row)) {
        expected = row.apply(settings, text);
    } else {
        double value = 0;
        // Appended, not replaced: --noise=0.3 --noise=0.4 leaves two entries, in the order given.
        if (gsatlib::readKnob(row.name, text, value, expected) == gsatlib::KnobRead::TAKEN)
            settings.knobs.emplace_back(row.name, value);
    }
    if (expected.empty()) return true;
    // The text is the user's own, so control characters in it are escaped before it goes into the
    // message.
    message = "bad value '" + escapedName(text) + "' for --" + row.name + ": expected " + expected;
    return false;
}

// Reads one option at argv[k] (advancing k over a separate value).
bool readOption(int argc, char** argv, int& k, GsatSettings& settings, std::string& message) {
    const std::string arg = argv[k];
    const OptionRow* row = nullptr;
    std::string value;
    bool inlineValue = false;
    if (arg.compare(0, 2, "--") == 0) {
        // Only the first '=' splits, so a value may contain more of them. In --noise=0.3 it is at
        // index 7: the name is the 5 characters from index 2, and the value starts at index 8.
        const size_t eq = arg.find('=');
        const std::string name =
            arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        row = findLong(name);
        if (row == nullptr) {
            message = "unknown option '--" + escapedName(name) + "' (see --help)";
            return false;
        }
        // An '=' with nothing after it still counts as a value: --config= gives the empty text and
        // does not reach for the next argument.
        if (eq != std::string::npos) {
            inlineValue = true;
            value = arg.substr(eq + 1);
        }
    } else {
        // arg[1] exists, because parseGsatOptions passes on only arguments longer than one
        // character.
        row = findShort(arg[1]);
        if (row == nullptr) {
            message = "unknown option '" + escapedName(arg.substr(0, 2)) + "' (see --help)";
            return false;
        }
        // The first letter decides how the rest is read. A flag opens a group, so the 4 in -q4 is
        // looked up as an option; an option with a value takes the rest as its text, so -t4 is 4
        // threads.
        if (arg.size() > 2 && row->value == nullptr) {
            // Flags together: -qn is -q -n.
            for (size_t i = 1; i < arg.size(); ++i) {
                const OptionRow* flag = findShort(arg[i]);
                if (flag == nullptr || flag->value != nullptr) {
                    message = "unknown option '-" + escapedName(arg.substr(i, 1)) + "' in '" +
                              escapedName(arg) + "' (flags only may be grouped; see --help)";
                    return false;
                }
                // Each flag is applied as soon as it is checked, so -qx sets `quiet` before x
                // fails. That does no harm to a caller that gives up on an error. The result needs
                // no test, as the flags' conversions return an empty text.
                applyRow(*flag, settings, "", message);
            }
            return true;
        }
        if (arg.size() > 2) {
            inlineValue = true;
            // Everything after the letter is the value, an '=' included: -t=4 passes on "=4".
            value = arg.substr(2);
        }
    }
    // A flag knob takes its value after '=' only: alone, it is 1.
    const bool flagKnob = isKnob(*row) && row->knob->flag;
    // A flag knob without '=' does not look at the next argument, which the caller then reads as
    // one of its own. Plain flags refuse a value, so --quiet=1 is an error.
    if (row->value == nullptr || (flagKnob && !inlineValue)) {
        if (inlineValue) {
            message = "option " + display(*row) + " takes no value";
            return false;
        }
        return applyRow(*row, settings, flagKnob ? "1" : "", message);
    }
    if (!inlineValue) {
        if (k + 1 >= argc) {
            message = "option " + display(*row) + " needs a value (" + row->value + ")";
            return false;
        }
        // Taken whatever it looks like, a leading '-' included: --runs-file -x names the file -x.
        // Advancing k makes the caller's loop step over it.
        value = argv[++k];
    }
    return applyRow(*row, settings, value, message);
}

// The words of `text` in lines of at most 79 characters: the first starts
// at column `indent`, the next ones are indented by `hanging` blanks.
std::string wrap(const std::string& text, size_t indent, size_t hanging = 24) {
    std::string out;
    size_t column = indent;
    bool lineStart = true;
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find(' ', p);
        if (e == std::string::npos) e = text.size();
        const std::string word = text.substr(p, e - p);
        // The 1 is the blank before the word: at column 70 a word of 8 characters ends at 79 and
        // stays, one of 9 moves to the next line. A word at the start of a line is never moved or
        // split, so a very long one runs past the limit.
        if (!lineStart && column + 1 + word.size() > 79) {
            out += "\n" + std::string(hanging, ' ');
            column = hanging;
            lineStart = true;
        }
        if (!lineStart) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineStart = false;
        // Steps over one blank. A second blank in a row gives an empty word, so within a line both
        // are kept.
        p = e + 1;
    }
    return out;
}

}  // namespace

// Resets `settings` and `message`, then reads every argument before it weighs them together. The
// order of the checks is their precedence: an option that cannot be read is an error even beside
// --help, while --help wins over a bad combination of options. `message` has meaning only with
// ERROR.
GsatParse parseGsatOptions(int argc, char** argv, GsatSettings& settings, std::string& message) {
    settings = GsatSettings();
    message.clear();
    std::vector<std::string> positional;
    bool optionsEnd = false;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (!optionsEnd && arg == "--") {
            // From here on, arguments that start with '-' are positional too, so a file of such a
            // name can be given. A lone "-" is positional anyway, being one character long.
            optionsEnd = true;
        } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            if (!readOption(argc, argv, k, settings, message)) return GsatParse::ERROR;
        } else {
            positional.push_back(arg);
        }
    }
    if (settings.help) return GsatParse::HELP;
    // Comes before the version test, so --version does not hide this error.
    if (!settings.runsFile.empty() && settings.runs == 0) {
        message = "--runs-file needs --runs";
        return GsatParse::ERROR;
    }
    if (settings.version) return GsatParse::VERSION;
    if (positional.size() > 2) {
        message = "unexpected argument '" + escapedName(positional[2]) +
                  "' (usage: gsat [OPTION]... [FILE [SEED]])";
        return GsatParse::ERROR;
    }
    if (!positional.empty()) settings.file = positional[0];
    if (positional.size() == 2) {
        // Must come before the conversion below, which sets seedGiven itself and would make every
        // SEED look given twice.
        if (settings.seedGiven) {
            message = "the seed is given twice, as --seed and as SEED '" +
                      escapedName(positional[1]) + "'";
            return GsatParse::ERROR;
        }
        // Uses the row of --seed so that both forms accept the same texts; findLong finds it
        // because makeRows puts it in the table. The message is then rewritten, since applyRow's
        // names --seed and the user typed no such option.
        if (!applyRow(*findLong("seed"), settings, positional[1], message)) {
            message = "bad value '" + escapedName(positional[1]) +
                      "' for SEED: expected a decimal number from 0 to 4294967295";
            return GsatParse::ERROR;
        }
    }
    // An empty name is no file, not the standard input ("-" or none is).
    if (!positional.empty() && positional[0].empty()) {
        message = "cannot open '': the file name is empty";
        return GsatParse::ERROR;
    }
    // --config names the configurations, heuristics among them: a heuristic
    // for every worker besides would leave unsaid which one runs.
    for (const auto& knob : settings.knobs)
        if (knob.first == "heuristic" && !settings.config.empty()) {
            message =
                "--heuristic and --config cannot be given together (a heuristic is a "
                "configuration: --config=NAME,... runs it)";
            return GsatParse::ERROR;
        }
    // The seeds of the runs are S to S+N-1, every one of them a seed: the
    // window does not wrap past the largest.
    if (settings.runs != 0 && settings.runs - 1 > UINT32_MAX - settings.seed) {
        // From seed 4294967290 there are 5 seeds left above it: 6 runs end exactly at 4294967295,
        // and 7 are refused. The test subtracts so that neither side can overflow, and the sum
        // shown here is 64 bits wide because `runs` is.
        message = "the seeds of --runs=" + std::to_string(settings.runs) + " from " +
                  std::to_string(settings.seed) + " would run to " +
                  std::to_string(settings.seed + settings.runs - 1) +
                  ", past the largest seed 4294967295";
        return GsatParse::ERROR;
    }
    return GsatParse::RUN;
}

// Walks the row table once, so an option added there appears without a change here. Only the
// usage, the headings, the configuration paragraph and the closing text are written by hand.
std::string gsatHelpText() {
    std::string text =
        "usage: gsat [OPTION]... [FILE [SEED]]\n"
        "Stochastic local search for a satisfying assignment of the CNF formula in FILE\n"
        "(DIMACS; the standard input when FILE is - or absent).\n"
        "\n"
        "Options (--name=value or --name value; counts take k, m, g = 10^3, 10^6, 10^9):\n";
    bool knobs = false;
    for (const OptionRow& row : rowTable()) {
        if (isKnob(row) && !knobs) {
            text += "\nSearch knobs (over every worker's configuration row):\n";
            knobs = true;
        }
        std::string left = "  " + display(row);
        // The brackets show that a flag knob's value may be left out.
        if (row.value != nullptr)
            left += isKnob(row) && row.knob->flag ? std::string("[=") + row.value + "]"
                                                  : std::string("=") + row.value;
        // 24 is also wrap's default hanging indent, which lines up the help column. A longer left
        // part pushes its first line to the right, while its following lines still start at 24.
        if (left.size() < 24)
            left.resize(24, ' ');
        else
            left += "  ";
        std::string right = row.help;
        const std::string range = isKnob(row) ? row.knob->range() : row.range;
        const std::string fallback = isKnob(row) ? row.knob->byDefault() : row.fallback;
        // Either half may be empty: --runs-file has no range and shows "[default: none]", and
        // --version shows no brackets at all.
        if (!range.empty() || !fallback.empty()) {
            right += " [";
            right += range;
            if (!range.empty() && !fallback.empty()) right += "; ";
            if (!fallback.empty()) right += "default: " + fallback;
            right += "]";
        }
        text += left + wrap(right, left.size()) + "\n";
    }
    std::string rows, names;
    for (const std::string& row : gsatlib::configurationNames())
        rows += std::string(rows.empty() ? "" : ", ") + row;
    for (const std::string& name : gsatlib::heuristicNames())
        names += std::string(names.empty() ? "" : ", ") + name;
    // Both indents are 0, as this paragraph starts at the left margin.
    text += "\n" +
            wrap("Configurations (--config): the table's rows " + rows +
                     "; or a heuristic by name (" + names +
                     ") or number, mixed for -1; names in any case (--heuristic too). By default "
                     "the workers run the rows chosen by the formula's shape, each with its own "
                     "seed; --heuristic (not with --config) runs that heuristic on every worker.",
                 0, 0) +
            "\n";
    // Not passed through wrap: the line breaks are part of the text, so a longer line has to be
    // broken by hand.
    text +=
        "\n"
        "Output: only lines starting with 'c ', 's ' or 'v '; exactly one s line (none\n"
        "with --check-input): s SATISFIABLE (then the v lines unless -n),\n"
        "s UNSATISFIABLE or s UNKNOWN.\n"
        "Exit status: 10 satisfiable, 20 unsatisfiable, 0 unknown, 1 error; a reader of\n"
        "the output that goes away (gsat FILE | head -1) ends gsat quietly by SIGPIPE.\n"
        "A stop signal that leaves no answer ends gsat, after its output, as that signal\n"
        "does (status 128 + its number in the shell).\n";
    return text;
}
