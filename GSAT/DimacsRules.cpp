#include "DimacsRules.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "DimacsText.h"
#include "SearchState.h"

using namespace dimacs;

namespace {

// Comment text is kept but never read by the solver; past this size it is
// dropped, so that a file of huge comment lines cannot exhaust memory.
constexpr size_t kCommentCap = size_t{1} << 20;
// How often (in literals read) the growing formula is held against the memory limit.
constexpr uint32_t kMemoryCheckStride = uint32_t{1} << 20;

const char kStreamNote[] =
    "c note: clauses read as a DIMACS token stream (they do not follow the one-clause-per-line "
    "form)";

struct LineWarning {
    uint64_t count = 0;
    uint32_t firstLine = 0;
    void add(uint32_t line) {
        if (count++ == 0) firstLine = line;
    }
};

constexpr uint32_t kNone = UINT32_MAX;

class Rules {
  public:
    Rules(const char* data, size_t size, const ReadOptions& options, Problem& problem)
        : data(data), stop(data + size), options(options), problem(problem) {
        memoryLimit = options.memoryLimit != 0 ? options.memoryLimit : availableMemoryBytes();
        workers = std::max(1u, options.nbWorkers);
    }

    bool read(std::string& failure, std::vector<std::string>& notesOut) {
        const bool ok = readClauses();
        if (ok)
            notesOut = std::move(notes);
        else
            failure = std::move(message);
        return ok;
    }

  private:
    bool readClauses() {
        if (!scanForNul() || !readByLines()) return false;
        if (!problem.hasProblemLine) return true;
        if (!irregular) {
            // Every clause line held its literals and one final 0 (the last
            // may lack it): the token stream reads the same clauses.
            if (moreLines) {
                message = extraLineMessage;
                return false;
            }
            addLineRuleWarnings();
            return true;
        }
        return settleReadings();
    }

    uint32_t lineRuleCount() const { return problem.cFormula.size(); }

    std::string where(uint32_t line) const {
        return options.name + ":" + std::to_string(line) + ": ";
    }

    bool scanForNul() {
        const char* nul = static_cast<const char*>(std::memchr(data, '\0', stop - data));
        if (nul == nullptr) return true;
        message = where(1 + countLineEnds(data, nul)) + "NUL byte: not a text file";
        return false;
    }

    // The line starting at p, without its line end.
    Line lineAt(const char* p, uint32_t number) const {
        const char* e = p;
        while (e != stop && !isLineEnd(*e)) ++e;
        return {p, e, number};
    }

    static bool blankLine(const Line& line) {
        for (const char* p = line.begin; p != line.end; ++p)
            if (!isLineBlank(*p)) return false;
        return true;
    }

    // ---- The tokens of a clause line, for both rules ------------------------

    // Reads the tokens of the clause line at p up to its line end, calling
    // take(value, tokenBegin, tokenEnd) for each. Returns the position past
    // the line end, or null when a token is not a decimal integer (with the
    // message set) or take returned false.
    template <typename Take>
    const char* clauseTokens(const char* p, uint32_t number, Take&& take) {
        while (true) {
            while (p != stop && isLineBlank(*p)) ++p;
            if (p == stop || isLineEnd(*p)) return pastLineEnd(p, stop);
            const char* te = p;
            int value = 0;
            const Conversion r = readInteger(p, stop, te, value);
            if (r != Conversion::OK) {
                message = where(number) +
                          (r == Conversion::INVALID
                               ? "bad literal '" + quote(p, te) + "': expected a decimal integer"
                               : "literal '" + quote(p, te) + "' is out of range");
                return nullptr;
            }
            if (!take(value, p, te)) return nullptr;
            p = te;
        }
    }

    // Adds a literal to the open clause of f, after the checks every literal
    // passes.
    bool addLiteral(Formulae& f, uint32_t number, const char* tb, const char* te, int value) {
        if (magnitudeOf(value) >= problem.nVars) {
            message = where(number) + "literal '" + quote(tb, te) +
                      "' exceeds the declared variable count " + std::to_string(problem.nVars - 1);
            return false;
        }
        if (f.nbLiterals() == UINT32_MAX) {
            message = where(number) + "more than 4294967295 literal occurrences";
            return false;
        }
        f.addLiteral(value);
        if ((f.nbLiterals() & (kMemoryCheckStride - 1)) == 0 && !withinMemory(number, f))
            return false;
        return true;
    }

    bool withinMemory(uint32_t number, const Formulae& f) {
        uint64_t need = loadedBytes(problem.nVars, f.size(), f.nbLiterals(), workers);
        if (need <= memoryLimit) return true;
        message = where(number) + "the formula needs more than the " +
                  std::to_string(memoryLimit >> 20) + " MiB available";
        return false;
    }

    // ---- The line rule ----------------------------------------------------

    bool readByLines() {
        const char* p = data;
        uint32_t number = 0;
        while (p < stop) {
            ++number;
            const char first = *p;
            if (problem.hasProblemLine && first != 'c' && first != 'p' && first != '%' &&
                problem.cFormula.size() < problem.nClauses) {
                p = clauseLine(p, number);
                if (p == nullptr) return false;
                continue;
            }
            const Line line = lineAt(p, number);
            p = pastLineEnd(line.end, stop);
            if (first == 'c') {
                addComment(problem.fComments, line);
            } else if (first == 'p') {
                if (problem.hasProblemLine) {
                    message = where(line.number) + "second problem line: '" +
                              quote(line.begin, line.end) + "'";
                    return false;
                }
                if (!problemLine(line)) return false;
            } else if (first == '%') {
                if (!problem.hasProblemLine) {
                    message = where(line.number) + "end line '%' before the problem line";
                    return false;
                }
                problem.hasEndLine = true;
                problem.endLineNumber = line.number;
                return true;
            } else if (!blankLine(line)) {
                if (!problem.hasProblemLine) return textBeforeProblemLine(line);
                // More clause lines than declared: the readings are compared.
                moreLines = true;
                irregular |= lacksZero;
                excessLine = line.number;
                extraLineMessage = where(line.number) + "more clause lines than the " +
                                   plural(problem.nClauses, "declared clause", "declared clauses") +
                                   ": '" + quote(line.begin, line.end) + "'";
                return true;
            }
        }
        return true;
    }

    bool textBeforeProblemLine(const Line& line) {
        const char* p = line.begin;
        while (isLineBlank(*p)) ++p;
        const char* te = p;
        int value = 0;
        const bool clause = readInteger(p, line.end, te, value) == Conversion::OK;
        message = where(line.number) + (clause ? "clause" : "text") +
                  " before the problem line: '" + quote(line.begin, line.end) + "'";
        return false;
    }

    // One clause line by the line rule: its non-zero tokens are one clause.
    // Returns the position past the line, or null with the message set.
    const char* clauseLine(const char* p, uint32_t number) {
        Formulae& f = problem.cFormula;
        uint32_t zeros = 0;
        bool afterZero = false, lastZero = false;
        p = clauseTokens(p, number, [&](int value, const char* tb, const char* te) {
            lastZero = value == 0;
            if (lastZero) {
                ++zeros;
                return true;
            }
            afterZero |= zeros != 0;
            return addLiteral(f, number, tb, te, value);
        });
        if (p == nullptr) return nullptr;
        const uint32_t n = f.nbOpenLiterals();
        if (n == 0 && zeros == 0) return p;  // a blank line is no clause
        if (n == 0) {
            emptyLines.add(number);
        } else {
            if (afterZero) literalsAfterZero.add(number);
            if (!lastZero) noFinalZero.add(number);
        }
        f.endClause();
        lastClauseLine = number;
        // The token stream reads this line as the line rule does when it holds
        // its literals and one final 0; a line without a 0 is read the same
        // only when no clause line follows it.
        irregular |= lacksZero;
        lacksZero = zeros == 0;
        const bool regular = zeros == 1 && lastZero;
        if (!regular && firstOdd == kNone) firstOdd = f.size() - 1;
        if (firstOdd != kNone) oddLines.push_back(number);
        irregular |= !regular && !lacksZero;
        return p;
    }

    static void addComment(std::string& comments, const Line& line) {
        size_t n = static_cast<size_t>(line.end - line.begin - 1);
        if (comments.size() + n + 1 > kCommentCap) return;
        comments.append(line.begin + 1, n);
        comments += '\n';
    }

    static void splitBlanks(const char* b, const char* e,
                            std::vector<std::pair<const char*, const char*>>& out) {
        out.clear();
        const char* p = b;
        while (p < e) {
            while (p < e && isLineBlank(*p)) ++p;
            if (p == e) break;
            const char* t = p;
            while (p < e && !isLineBlank(*p)) ++p;
            out.emplace_back(t, p);
        }
    }

    bool problemLine(const Line& line) {
        std::vector<std::pair<const char*, const char*>> tokens;
        splitBlanks(line.begin, line.end, tokens);
        const bool pAlone = tokens[0].second == tokens[0].first + 1;
        if (pAlone && tokens.size() >= 2 &&
            std::string(tokens[1].first, tokens[1].second) != "cnf") {
            message = where(line.number) + "the problem line declares the format '" +
                      quote(tokens[1].first, tokens[1].second) + "', not cnf: '" +
                      quote(line.begin, line.end) + "'";
            return false;
        }
        if (!pAlone || tokens.size() != 4) {
            message = where(line.number) + "There is a syntax error in the problem definition.";
            return false;
        }
        int vars = 0, clauses = 0;
        if (!parseCount(line, tokens[2], "variable", vars) ||
            !parseCount(line, tokens[3], "clause", clauses))
            return false;
        if (vars >= 2147483647) {
            message = where(line.number) + "variable count '" +
                      quote(tokens[2].first, tokens[2].second) +
                      "' in the problem line is too large (at most 2147483646)";
            return false;
        }
        problem.fType = "cnf";
        problem.nVars = static_cast<uint32_t>(vars) + 1;
        problem.nClauses = static_cast<uint32_t>(clauses);
        uint64_t need = loadedBytes(problem.nVars, 0, 0, workers);
        if (need > memoryLimit) {
            message = where(line.number) + "the " + std::to_string(vars) +
                      " declared variables need about " + std::to_string(need >> 20) + " MiB for " +
                      plural(workers, "solver", "solvers") + ", more than the " +
                      std::to_string(memoryLimit >> 20) + " MiB available: '" +
                      quote(line.begin, line.end) + "'";
            return false;
        }
        problem.hasProblemLine = true;
        lastClauseLine = line.number;
        reserveForClauses(static_cast<size_t>(stop - line.end));
        return true;
    }

    // Room for the literals the rest of the text can hold (a literal takes
    // at least two characters), within a quarter of the memory allowed;
    // pages never written cost nothing, and the arrays still grow if needed.
    void reserveForClauses(size_t left) {
        const size_t cap =
            static_cast<size_t>(std::min<uint64_t>(memoryLimit / 4, SIZE_MAX)) / sizeof(Literal);
        try {
            problem.cFormula.reserve(std::min(left / 2 + 1, cap),
                                     std::min<size_t>({problem.nClauses, left / 2, cap}) + 1);
        } catch (const std::bad_alloc&) {
            // no room reserved: the arrays grow as they are filled
        }
    }

    bool parseCount(const Line& line, std::pair<const char*, const char*> token, const char* what,
                    int& value) {
        std::string text = quote(token.first, token.second);
        const char* te = token.first;
        switch (readInteger(token.first, token.second, te, value)) {
            case Conversion::INVALID:
                message = where(line.number) + "bad " + what + " count '" + text +
                          "' in the problem line: expected a decimal integer";
                return false;
            case Conversion::OUT_OF_RANGE:
                message = where(line.number) + what + " count '" + text +
                          "' in the problem line is out of range";
                return false;
            case Conversion::OK:
                break;
        }
        if (value < 0) {
            message = where(line.number) + "negative " + what + " count '" + text +
                      "' in the problem line";
            return false;
        }
        return true;
    }

    void addLineRuleWarnings() {
        if (literalsAfterZero.count != 0)
            notes.push_back(
                "c warning: " + plural(literalsAfterZero.count, "line holds", "lines hold") +
                " literals after a 0, read as one clause each (first: line " +
                std::to_string(literalsAfterZero.firstLine) + ")");
        if (noFinalZero.count != 0)
            notes.push_back(
                "c warning: " + plural(noFinalZero.count, "clause line does", "clause lines do") +
                " not end with 0; the next line is read as a new clause (first: line " +
                std::to_string(noFinalZero.firstLine) + ")");
        if (emptyLines.count != 0)
            notes.push_back("c warning: " +
                            plural(emptyLines.count, "empty clause line", "empty clause lines") +
                            ": the formula cannot be satisfied (first: line " +
                            std::to_string(emptyLines.firstLine) + ")");
        if (problem.hasProblemLine && lineRuleCount() < problem.nClauses)
            notes.push_back(
                "c warning: " + plural(lineRuleCount(), "clause line", "clause lines") + " for " +
                plural(problem.nClauses, "declared clause", "declared clauses") + ": the last " +
                plural(problem.nClauses - lineRuleCount(), "is", "are") +
                " missing (the clause lines end at line " + std::to_string(lastClauseLine) + ")");
    }

    // ---- The token stream -------------------------------------------------

    // The file as read by the token-stream rule, compared clause by clause
    // with the line rule's reading as it goes.
    struct Stream {
        Formulae clauses;
        std::string comments;
        bool endLine = false;
        uint32_t endLineNumber = 0;
        bool overflow = false;        // it holds more than the declared clauses
        uint32_t openLine = 0;        // where the open clause's first literal stands
        uint32_t partClause = kNone;  // first clause index where the readings differ
        uint32_t partLine = 0;        // where the stream's clause of that index starts
    };

    // Ends the stream's open clause, read up to line `number`; false once the
    // stream holds more than the declared clauses.
    bool endStreamClause(Stream& s, uint32_t number) {
        Formulae& out = s.clauses;
        const uint32_t k = out.size();
        const uint32_t start = out.nbOpenLiterals() != 0 ? s.openLine : number;
        if (s.partClause == kNone) {
            bool same = k < lineRuleCount();
            if (same) {
                const Clause a = problem.cFormula[k];
                const uint32_t n = out.nbOpenLiterals();
                same = a.size() == n &&
                       std::equal(a.begin(), a.end(), out.literals() + out.nbLiterals() - n);
            }
            if (!same) {
                s.partClause = k;
                s.partLine = start;
            }
        }
        if (k == problem.nClauses) {
            s.overflow = true;
            return false;
        }
        out.endClause();
        return true;
    }

    // Reads the clause text as a standard DIMACS token stream. False with
    // the message set when it holds a token or a line that no rule accepts.
    bool readAsTokenStream(Stream& s) {
        LineCursor cursor(data, stop);
        Line line;
        bool seenProblem = false;
        while (cursor.next(line)) {
            const char first = line.begin != line.end ? *line.begin : '\0';
            if (first == 'c') {
                addComment(s.comments, line);
                continue;
            }
            if (first == 'p') {
                if (seenProblem) {
                    message = where(line.number) + "second problem line: '" +
                              quote(line.begin, line.end) + "'";
                    return false;
                }
                seenProblem = true;
                continue;
            }
            if (first == '%') {
                s.endLine = true;
                s.endLineNumber = line.number;
                break;
            }
            if (!seenProblem) continue;
            const uint32_t number = line.number;
            const char* next =
                clauseTokens(line.begin, number, [&](int value, const char* tb, const char* te) {
                    if (value == 0) return endStreamClause(s, number);
                    if (s.clauses.nbOpenLiterals() == 0) s.openLine = number;
                    return addLiteral(s.clauses, number, tb, te, value);
                });
            if (next == nullptr) return s.overflow;
        }
        if (s.clauses.nbOpenLiterals() != 0) endStreamClause(s, cursor.lineNumber());
        return true;
    }

    // The file reads differently by the two rules: the stream decides.
    bool settleReadings() {
        Stream s;
        if (!readAsTokenStream(s)) return false;
        if (s.partClause == kNone && s.clauses.size() < lineRuleCount()) {
            s.partClause = s.clauses.size();
            s.partLine = 0;
        }
        if (s.partClause == kNone && !moreLines) {
            // The same clauses after all (a line without its 0 followed by a
            // line that begins with one, say): the line rule's reading stands.
            addLineRuleWarnings();
            return true;
        }
        if (!s.overflow && s.clauses.size() == problem.nClauses) {
            problem.cFormula = std::move(s.clauses);
            problem.hasEndLine = s.endLine;
            problem.endLineNumber = s.endLineNumber;
            problem.fComments = std::move(s.comments);
            notes.push_back(kStreamNote);
            return true;
        }
        if (moreLines && s.partClause == problem.nClauses) {
            message = extraLineMessage;  // both readings hold more clauses than declared
            return false;
        }
        uint32_t line = s.partLine != 0 ? s.partLine : UINT32_MAX;
        if (s.partClause < lineRuleCount() && firstOdd != kNone && s.partClause >= firstOdd)
            line = std::min(line, oddLines[s.partClause - firstOdd]);
        else if (moreLines)
            line = std::min(line, excessLine);
        message = where(line) +
                  "the clauses read one per line and read as a DIMACS token stream part at this "
                  "line, and the token stream holds " +
                  (s.overflow ? "more than the " +
                                    plural(problem.nClauses, "declared clause", "declared clauses")
                              : plural(s.clauses.size(), "clause", "clauses") + ", not the " +
                                    std::to_string(problem.nClauses) + " declared");
        return false;
    }

    const char* data;
    const char* stop;
    const ReadOptions& options;
    Problem& problem;
    uint64_t memoryLimit = 0;
    unsigned workers = 1;
    std::string message;
    std::vector<std::string> notes;
    uint32_t lastClauseLine = 0;
    // Whether the two rules may read the file differently, and from where.
    bool irregular = false;
    bool lacksZero = false;        // the last clause line held no 0
    uint32_t firstOdd = kNone;     // the first clause whose line is not literals and one final 0
    PodVector<uint32_t> oddLines;  // the line of every clause from firstOdd on
    bool moreLines = false;
    uint32_t excessLine = 0;
    std::string extraLineMessage;
    LineWarning literalsAfterZero, noFinalZero, emptyLines;
};

}  // namespace

namespace dimacs {

std::string quote(const char* b, const char* e) {
    constexpr size_t kQuoteCap = 48;
    std::string out;
    size_t n = static_cast<size_t>(e - b);
    bool cut = n > kQuoteCap;
    if (cut) e = b + kQuoteCap;
    for (const char* p = b; p < e; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (c < 0x20 || c >= 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    if (cut) out += "...";
    return out;
}

std::string plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace dimacs

uint64_t loadedBytes(uint64_t nVars, uint64_t nClauses, uint64_t nLiterals, unsigned workers) {
    return nLiterals * Problem::kBytesPerLiteral +
           nClauses * (Problem::kBytesPerClause + SearchState::kBytesPerClause * workers) +
           nVars * (Problem::kBytesPerVariable + SearchState::kBytesPerVariable * workers);
}

bool readDimacsRules(const char* data, size_t size, const ReadOptions& options, Problem& problem,
                     std::string& message, std::vector<std::string>& notes) {
    return Rules(data, size, options, problem).read(message, notes);
}
