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
        if (problem.hasProblemLine && (moreLines || lineRuleCount() != problem.nClauses)) {
            Formulae streamed;
            bool streamEndLine = false;
            if (readAsTokenStream(streamed, streamEndLine)) {
                problem.cFormula = std::move(streamed);
                problem.hasEndLine = streamEndLine;
                notes.clear();
                notes.push_back(kStreamNote);
                return true;
            }
            if (moreLines) {
                message = extraLineMessage;
                return false;
            }
        }
        addLineRuleWarnings();
        return true;
    }

    uint32_t lineRuleCount() const { return problem.cFormula.size(); }

    std::string where(uint32_t line) const {
        return "STD Error: " + options.name + ":" + std::to_string(line) + ": ";
    }

    bool scanForNul() {
        const char* nul = static_cast<const char*>(std::memchr(data, '\0', stop - data));
        if (nul == nullptr) return true;
        uint32_t line = 1 + static_cast<uint32_t>(std::count(data, nul, '\n'));
        message = where(line) + "NUL byte: not a text file";
        return false;
    }

    // ---- The line rule ----------------------------------------------------

    static const char* lineEnd(const char* p, const char* stop) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', stop - p));
        return lf != nullptr ? lf : stop;
    }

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
            const Line line{p, lineEnd(p, stop), number};
            p = line.end == stop ? stop : line.end + 1;
            if (first == 'c') {
                addComment(line);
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
                return true;
            } else if (problem.hasProblemLine && !onlySpacesOrCr(line)) {
                // More clause lines than declared: the token stream decides.
                moreLines = true;
                extraLineMessage = where(line.number) + "more clause lines than the " +
                                   plural(problem.nClauses, "declared clause", "declared clauses") +
                                   ": '" + quote(line.begin, line.end) + "'";
                return true;
            }
        }
        return true;
    }

    // The clause line starting at p, read in one sweep: tokens separated by
    // spaces, each a number by the common form (sign, digits, then a space,
    // the line feed, or a carriage return ending the line) or else by the
    // leading-number rule. Returns the position past the line, or null with
    // the message set.
    const char* clauseLine(const char* p, uint32_t number) {
        Formulae& f = problem.cFormula;
        bool sawZero = false, afterZero = false, lastZero = false;
        while (true) {
            while (p != stop && *p == ' ') ++p;
            if (p == stop) break;
            if (*p == '\n') {
                ++p;
                break;
            }
            const char* const tb = p;
            const char* q = p;
            int value = 0;
            Conversion r = parseNumber(q, stop, value);
            if (r == Conversion::OK && (q == stop || *q == ' ' || *q == '\n' ||
                                        (*q == '\r' && (q + 1 == stop || q[1] == '\n')))) {
                p = q;
                if (p != stop && *p == '\r') ++p;
            } else {
                p = tb;
                while (p != stop && *p != ' ' && *p != '\n') ++p;
                r = convertLeading(tb, p, value);
                if (r != Conversion::OK) {
                    message =
                        where(number) +
                        (r == Conversion::INVALID
                             ? "bad literal '" + quote(tb, p) + "': expected a decimal integer"
                             : "literal '" + quote(tb, p) + "' is out of range");
                    return nullptr;
                }
            }
            if (value == 0) {
                sawZero = lastZero = true;
                continue;
            }
            afterZero |= sawZero;
            lastZero = false;
            if (!literal(number, tb, p, value)) return nullptr;
        }
        if (f.nbOpenLiterals() == 0) {
            emptyLines.add(number);
        } else {
            if (afterZero) literalsAfterZero.add(number);
            if (!lastZero) noFinalZero.add(number);
        }
        f.endClause();
        lastClauseLine = number;
        return p;
    }

    void addComment(const Line& line) {
        std::string& comments = problem.fComments;
        size_t n = static_cast<size_t>(line.end - line.begin - 1);
        if (comments.size() + n + 1 > kCommentCap) return;
        comments.append(line.begin + 1, n);
        comments += '\n';
    }

    static void splitSpaces(const char* b, const char* e,
                            std::vector<std::pair<const char*, const char*>>& out) {
        out.clear();
        const char* p = b;
        while (p < e) {
            while (p < e && *p == ' ') ++p;
            if (p == e) break;
            const char* t = p;
            while (p < e && *p != ' ') ++p;
            out.emplace_back(t, p);
        }
    }

    bool problemLine(const Line& line) {
        std::vector<std::pair<const char*, const char*>> tokens;
        splitSpaces(line.begin + 1, line.end, tokens);
        if (tokens.size() < 3) {
            message = "There is a syntax error in the problem definition.";
            return false;
        }
        int vars = 0, clauses = 0;
        if (!parseCount(line, tokens[1], "variable", vars) ||
            !parseCount(line, tokens[2], "clause", clauses))
            return false;
        if (vars >= 2147483647) {
            message = where(line.number) + "variable count '" +
                      quote(tokens[1].first, tokens[1].second) +
                      "' in the problem line is too large (at most 2147483646)";
            return false;
        }
        problem.fType.assign(tokens[0].first, tokens[0].second);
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
        switch (convertLeading(token.first, token.second, value)) {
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

    static bool onlySpacesOrCr(const Line& line) {
        for (const char* p = line.begin; p < line.end; ++p)
            if (*p != ' ' && *p != '\r') return false;
        return true;
    }

    // Adds a literal of the line rule's open clause, after the checks every
    // literal passes.
    bool literal(uint32_t number, const char* tb, const char* te, int value) {
        if (magnitudeOf(value) >= problem.nVars) {
            message = where(number) + "literal '" + quote(tb, te) +
                      "' exceeds the declared variable count " + std::to_string(problem.nVars - 1);
            return false;
        }
        Formulae& f = problem.cFormula;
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

    // Reads the clause text again as a standard DIMACS token stream.
    // Succeeds only when the stream holds exactly the declared number of
    // clauses and nothing the line rule would not accept.
    bool readAsTokenStream(Formulae& out, bool& endLine) {
        LineCursor cursor(data, static_cast<size_t>(stop - data));
        Line line;
        bool seenProblem = false;
        std::string comments;
        while (cursor.next(line)) {
            if (line.begin != line.end) {
                char first = *line.begin;
                if (first == 'c') {
                    if (comments.size() + (line.end - line.begin) <= kCommentCap) {
                        comments.append(line.begin + 1, line.end);
                        comments += '\n';
                    }
                    continue;
                }
                if (first == 'p') {
                    if (seenProblem) return false;
                    seenProblem = true;
                    continue;
                }
                if (first == '%') {
                    endLine = true;
                    break;
                }
            }
            if (seenProblem && !streamLine(line, out)) return false;
        }
        if (out.nbOpenLiterals() != 0) {  // a last clause without its 0
            if (out.size() == problem.nClauses) return false;
            out.endClause();
        }
        if (out.size() != problem.nClauses) return false;
        problem.fComments = std::move(comments);
        return true;
    }

    bool streamLine(const Line& line, Formulae& out) {
        const char* p = line.begin;
        while (p < line.end) {
            while (p < line.end && isBlank(*p)) ++p;
            if (p == line.end) break;
            const char* tb = p;
            while (p < line.end && !isBlank(*p)) ++p;
            int value;
            if (convertLeading(tb, p, value) != Conversion::OK) return false;
            if (value == 0) {
                if (out.size() == problem.nClauses) return false;
                out.endClause();
                continue;
            }
            if (magnitudeOf(value) >= problem.nVars || out.nbLiterals() == UINT32_MAX) return false;
            out.addLiteral(value);
            if ((out.nbLiterals() & (kMemoryCheckStride - 1)) == 0 &&
                !withinMemory(line.number, out))
                return false;
        }
        return true;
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
    bool moreLines = false;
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
