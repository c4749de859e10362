/*
 * Runs a program and turns what it printed into structures that tests can compare. For a portfolio
 * run, parsePortfolio lets parseHead read the leading lines; verbose output then goes to
 * parseVerbose, which hands the part before the rule to parseProgress. parseSequential walks its
 * lines in a single pass. Text that breaks the expected format is reported through the error field
 * of the run, with the fields read so far left filled in, so callers need to look at error first.
 */
#include "ProgramOutput.h"

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

namespace testsupport {

RunResult runWith(const std::string& binary, const std::vector<std::string>& options,
                  double timeoutSeconds, StandardInput input) {
    // The binary goes first, in the place of the program's own name, and the options follow in
    // their given order.
    std::vector<std::string> args{binary};
    args.insert(args.end(), options.begin(), options.end());
    return runProgram(args, timeoutSeconds, std::move(input));
}

// The object owns the file: it is written here and removed by the destructor, so the path is good
// only while the object lives.
TempFile::TempFile(const std::string& contents) : path(writeTempFile(contents)) {}

TempFile::~TempFile() {
    std::remove(path.c_str());
}

// Keeps the letters and digits before the first dot: "uf20-01.cnf" gives "uf2001". Without a dot,
// find returns npos and the whole text is used.
std::string nameOf(const std::string& text) {
    std::string s;
    for (char c : text.substr(0, text.find('.')))
        if (std::isalnum(static_cast<unsigned char>(c))) s += c;
    return s;
}

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string signalName(int sig) {
    const struct {
        int number;
        const char* name;
    } names[] = {{SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},
                 {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGXCPU, "SIGXCPU"},
                 {SIGALRM, "SIGALRM"}, {SIGQUIT, "SIGQUIT"}};
    for (const auto& n : names)
        if (n.number == sig) return n.name;
    // A signal outside the table is shown by its number, such as "Signal9".
    return "Signal" + std::to_string(sig);
}

// Matches a number right-aligned with blanks to the given width, as printf pads it, and captures
// the blanks too. Width 2 gives "( [0-9]{1}|[0-9]{2,})": one blank and a digit, or two digits or
// more, since a wide number overflows its field without padding.
std::string fieldPattern(int width) {
    std::string p = "(";
    for (int digits = 1; digits < width; ++digits)
        p += std::string(static_cast<size_t>(width - digits), ' ') + "[0-9]{" +
             std::to_string(digits) + "}|";
    return p + "[0-9]{" + std::to_string(width) + ",})";
}

std::ostream& operator<<(std::ostream& os, const Try& t) {
    return os << "{worker " << t.worker << ", try " << t.iteration << ", fill " << t.fill
              << ", heuristic " << t.heuristic << ", " << t.begin << ", " << t.end << "}";
}

// The groups, here and in the portfolio pattern, stand in the order in which tryOf reads them; a
// group added or moved in one place must be changed in both.
const std::string kSequentialProgressPattern =
    "c \\[iteration:" + fieldPattern(10) +
    "\\]\\[file:([0-9]+)\\]\\[heuristic:([0-9]+)\\]"
    "Satisfied clauses \\(begin: ([0-9]+)\\)\\(end:([0-9]+)\\)";
const std::string kPortfolioProgressPattern =
    "c \\[thread:" + fieldPattern(2) + "\\]\\[iteration:" + fieldPattern(4) +
    "\\]\\[fill:([0-9]+)\\]\\[heuristic:([0-9]+)\\]"
    "Satisfied clauses \\(begin: ([0-9]+)\\)\\(end:([0-9]+)\\)";
// Includes the line feed, for matching inside a longer text; parseSequential matches single lines
// and so uses a pattern without it.
const std::string kTimePattern = "c real time : ([0-9]+\\.[0-9]{4}) seconds\n";
const std::regex kReaderNote("c (note|warning): .*");

const std::string kRule = std::string(89, '-') + "\n";
const std::string kCyan = "\033[36m", kGreen = "\033[32m", kRed = "\033[31m", kYellow = "\033[33m",
                  kReset = "\033[0m";

namespace {

// stoul skips leading blanks, so the padding captured by fieldPattern does no harm.
unsigned number(const std::ssub_match& m) {
    return static_cast<unsigned>(std::stoul(m.str()));
}

// The try of the groups from `first` on: the worker's number, when the line
// shows one, then the five fields.
Try tryOf(const std::smatch& m, size_t first, bool withWorker) {
    Try t;
    // With a worker the try spans six groups, otherwise five: first = 2 with a worker reads groups
    // 2 to 7.
    size_t k = first;
    if (withWorker) t.worker = number(m[k++]);
    t.iteration = number(m[k++]);
    t.fill = number(m[k++]);
    t.heuristic = number(m[k++]);
    t.begin = number(m[k++]);
    t.end = number(m[k]);
    return t;
}

// The regex is compiled once, on the first call, and then reused for each line.
const std::regex& sequentialProgress() {
    static const std::regex r(kSequentialProgressPattern);
    return r;
}

const std::regex& portfolioProgress() {
    static const std::regex r(kPortfolioProgressPattern);
    return r;
}

// Reads the notes and the count lines from the start of `text`; returns
// where the rest begins, or npos after setting run.error.
size_t parseHead(const std::string& text, PortfolioRun& run) {
    size_t pos = 0;
    // Takes the next line and moves pos past its line feed. An unfinished last line is not taken,
    // and pos stays where it was.
    auto nextLine = [&](std::string& line) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) return false;
        line = text.substr(pos, nl - pos);
        pos = nl + 1;
        return true;
    };
    std::string line;
    while (true) {
        size_t start = pos;
        if (!nextLine(line)) break;
        if (!std::regex_match(line, kReaderNote)) {
            // The first line that is not a note belongs to the counts, so it is put back.
            pos = start;
            break;
        }
        run.notes.push_back(line);
    }
    static const std::regex count("[0-9]+");
    // Accepts a line made of the name and digits alone. On a mismatch pos goes back, so the same
    // line can be tried under another name.
    auto countLine = [&](const char* name, unsigned& value) {
        const size_t start = pos;
        if (!nextLine(line) || line.rfind(name, 0) != 0 ||
            !std::regex_match(line.substr(std::strlen(name)), count)) {
            pos = start;
            return false;
        }
        value = static_cast<unsigned>(std::stoul(line.substr(std::strlen(name))));
        return true;
    };
    // This line is optional: without it, the same text is tried as the thread count. The three
    // counts below are required, in this order.
    run.hasProcesses = countLine("c nbProcesses: ", run.nbProcesses);
    const char* names[] = {"c nbThreads: ", "c nbVariables: ", "c nbClauses: "};
    unsigned* values[] = {&run.nbThreads, &run.nbVariables, &run.nbClauses};
    for (int k = 0; k < 3; ++k) {
        if (!countLine(names[k], *values[k])) {
            run.error = std::string("no '") + names[k] + "' line";
            return std::string::npos;
        }
    }
    return pos;
}

// The progress section before the rule: whole lines, success lines wrapped in cyan.
bool parseProgress(std::string section, PortfolioRun& run) {
    size_t resets = 0;
    for (const std::string* code : {&kCyan, &kReset}) {
        // The codes are erased before the lines are matched, because the progress pattern has no
        // room for them. It also lets the line feed check below see the true last character when a
        // reset follows it.
        for (size_t at; (at = section.find(*code)) != std::string::npos;) {
            section.erase(at, code->size());
            (code == &kCyan ? run.cyanLines : resets) += 1;
        }
    }
    if (resets != run.cyanLines) {
        run.error = "unbalanced colour codes in the progress lines";
        return false;
    }
    if (!section.empty() && section.back() != '\n') {
        run.error = "the rule does not start a line";
        return false;
    }
    std::smatch m;
    for (const std::string& line : lines(section)) {
        if (!std::regex_match(line, m, portfolioProgress())) {
            run.error = "not a progress line: '" + line + "'";
            return false;
        }
        // The match refers to characters of the current line, so its fields are copied into a Try
        // before the loop moves on.
        run.tries.push_back(tryOf(m, 1, true));
        run.progressLines.push_back(line);
    }
    // Ties colour to content: the number of tries that solvedTry accepts must equal the number of
    // cyan codes. It needs nbClauses, which parseHead has already set.
    const size_t solved =
        static_cast<size_t>(std::count_if(run.tries.begin(), run.tries.end(), [&](const Try& t) {
            return solvedTry(t, run.nbClauses);
        }));
    if (solved != run.cyanLines) {
        run.error = std::to_string(solved) + " successful tries, " + std::to_string(run.cyanLines) +
                    " in cyan";
        return false;
    }
    return true;
}

void parseVerbose(const std::string& out, size_t pos, PortfolioRun& run) {
    size_t rule = out.find(kRule, pos);
    if (rule == std::string::npos) {
        run.error = "no rule";
        return;
    }
    if (!parseProgress(out.substr(pos, rule - pos), run)) return;
    // The result blocks after the rule (the escape codes are plain characters).
    static const std::regex win("\033\\[32ms SATISFIABLE\n\033\\[0m\033\\[33m(" +
                                kPortfolioProgressPattern + ")\n" + kTimePattern + "\033\\[0m");
    static const std::regex loss("\033\\[31mNOT FOUND\n\033\\[0m\033\\[33m" + kTimePattern +
                                 "\033\\[0m");
    std::string tail = out.substr(rule + kRule.size());
    std::smatch m;
    // The match must start right after the rule but may leave text behind it. Group 1 is the whole
    // progress line, 2 to 7 are its fields and 8 is the time; in the loss pattern the time is
    // group 1.
    if (std::regex_search(tail, m, win, std::regex_constants::match_continuous)) {
        run.won = true;
        run.winnerLine = m[1];
        run.winner = tryOf(m, 2, true);
        run.seconds = std::stod(m[8]);
    } else if (std::regex_search(tail, m, loss, std::regex_constants::match_continuous)) {
        run.seconds = std::stod(m[1]);
    } else {
        run.error = "no result block after the rule: '" + tail + "'";
        return;
    }
    std::string rest = tail.substr(static_cast<size_t>(m.length(0)));
    if (!rest.empty()) {
        // Only an assignment may follow, after a line feed ending the block.
        if (!run.won || rest[0] != '\n') {
            run.error = "unexpected text after the result block: '" + rest + "'";
            return;
        }
        // Drops the line feed that ends the block and keeps the assignment text as printed.
        run.witness = rest.substr(1);
    }
}

}  // namespace

// Groups the tries by worker number, in the order they were printed. A worker without a printed
// try has no entry.
std::map<unsigned, std::vector<Try>> PortfolioRun::byWorker() const {
    std::map<unsigned, std::vector<Try>> out;
    for (const Try& t : tries) out[t.worker].push_back(t);
    return out;
}

PortfolioRun parsePortfolio(const std::string& out, bool verbose) {
    PortfolioRun run;
    size_t pos = parseHead(out, run);
    if (pos == std::string::npos) return run;
    if (verbose) {
        parseVerbose(out, pos, run);
        return run;
    }
    std::string rest = out.substr(pos);
    if (rest.rfind("s SATISFIABLE\n", 0) == 0) {
        run.won = true;
        // 14 is the length of "s SATISFIABLE\n"; what follows is the witness, empty when none was
        // printed.
        run.witness = rest.substr(14);
    } else if (rest != "s NOT FOUND\n") {
        run.error = "no status line, or unexpected text: '" + rest + "'";
    }
    return run;
}

SequentialRun parseSequential(const std::string& out) {
    SequentialRun run;
    if (out.empty() || out.back() != '\n') {
        run.error = "output does not end with a line feed";
        return run;
    }
    std::vector<std::string> ls = lines(out);
    size_t k = 0;
    while (k < ls.size() && std::regex_match(ls[k], kReaderNote)) run.notes.push_back(ls[k++]);
    std::smatch m;
    static const std::regex vars("c nbVariables: ([0-9]+)"), clauses("c nbClauses: ([0-9]+)");
    if (k >= ls.size() || !std::regex_match(ls[k], m, vars)) {
        run.error = "no nbVariables line at line " + std::to_string(k + 1);
        return run;
    }
    run.nbVariables = static_cast<unsigned>(std::stoul(m[1]));
    if (++k >= ls.size() || !std::regex_match(ls[k], m, clauses)) {
        run.error = "no nbClauses line at line " + std::to_string(k + 1);
        return run;
    }
    run.nbClauses = static_cast<unsigned>(std::stoul(m[1]));
    // Stops at the first line that is not a progress line, which must then be the status. A run
    // without progress lines is accepted.
    for (++k; k < ls.size() && std::regex_match(ls[k], m, sequentialProgress()); ++k) {
        run.tries.push_back(tryOf(m, 1, false));
        run.progressLines.push_back(ls[k]);
    }
    if (k >= ls.size() || (ls[k] != "s SATISFIABLE" && ls[k] != "s NOT FOUND")) {
        run.error = "no status line at line " + std::to_string(k + 1) + ": '" +
                    (k < ls.size() ? ls[k] : std::string("<end>")) + "'";
        return run;
    }
    // Drops the leading "s ", leaving "SATISFIABLE" or "NOT FOUND".
    run.status = ls[k].substr(2);
    static const std::regex time("c real time : ([0-9]+\\.[0-9]{4}) seconds");
    if (++k >= ls.size() || !std::regex_match(ls[k], m, time)) {
        run.error = "no time line at line " + std::to_string(k + 1);
        return run;
    }
    run.seconds = std::stod(m[1]);
    // Whatever follows the time must be "v " lines; there may be none, and they are kept with
    // their prefix.
    for (++k; k < ls.size(); ++k) {
        if (ls[k].rfind("v ", 0) != 0) {
            run.error = "unexpected line after the time line: '" + ls[k] + "'";
            return run;
        }
        run.witnessLines.push_back(ls[k]);
    }
    return run;
}

}  // namespace testsupport
