#include "DimacsReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <thread>

namespace {

// Comment text is kept but never read by the solver; past this size it is
// dropped, so that a file of huge comment lines cannot exhaust memory.
constexpr size_t kCommentCap = size_t{1} << 20;
// Longest offending text quoted in a message.
constexpr size_t kQuoteCap = 48;
// Clauses longer than this are checked for repeats with a stamp array rather
// than pairwise.
constexpr uint32_t kPairwiseLimit = 16;
// How often (in literals read) the growing formula is held against the memory limit.
constexpr unsigned kMemoryCheckShift = 20;
constexpr uint32_t kMemoryCheckStride = uint32_t{1} << kMemoryCheckShift;
// Longest clause line the sweep for common lines takes (longer: the general rule).
constexpr uint32_t kPlainLiterals = 64;
// Bytes the search needs per variable: shared (occurrence offsets, counts,
// ratios) and per solver (assignment, break and make counts, best-score tree).
constexpr uint64_t kSharedBytesPerVar = 16;
constexpr uint64_t kWorkerBytesPerVar = 41;
// Bytes per literal occurrence (the literal and its occurrence-list entry) and
// per clause (offset, and per solver a true-literal counter and a bit).
constexpr uint64_t kBytesPerLiteral = 8;
constexpr uint64_t kSharedBytesPerClause = 4;
constexpr uint64_t kWorkerBytesPerClause = 2;

inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}
inline uint64_t magnitudeOf(int value) {
    return value < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(value))
                     : static_cast<uint64_t>(value);
}

std::string quote(const char* b, const char* e) {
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

enum class Conversion { OK, INVALID, OUT_OF_RANGE };

// The acceptance rule of std::stoi on one token [b, e): leading blanks, an
// optional sign, at least one decimal digit, a value within int; whatever
// follows the digits is ignored.
Conversion convert(const char* b, const char* e, int& value) {
    const char* p = b;
    while (p < e && isBlank(*p)) ++p;
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == e || !isDigit(*p)) return Conversion::INVALID;
    uint64_t magnitude = 0;
    for (; p < e && isDigit(*p); ++p)
        if (magnitude <= 2147483648u) magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
    if (magnitude > (negative ? 2147483648u : 2147483647u)) return Conversion::OUT_OF_RANGE;
    value =
        negative ? static_cast<int>(-static_cast<int64_t>(magnitude)) : static_cast<int>(magnitude);
    return Conversion::OK;
}

struct Line {
    const char* begin;
    const char* end;
    uint32_t number;
};

// Walks the text line by line; a line ends at a line feed, which it excludes
// (a carriage return stays part of the line).
class LineCursor {
  public:
    LineCursor(const char* data, size_t size) : pos(data), stop(data + size) {}
    const char* position() const { return pos; }
    const char* end() const { return stop; }
    uint32_t nextNumber() const { return number + 1; }
    // Steps over a line read elsewhere, up to `next` (just past its line feed).
    void skipTo(const char* next) {
        pos = next;
        ++number;
    }
    bool next(Line& line) {
        if (pos >= stop) return false;
        const char* lf = static_cast<const char*>(std::memchr(pos, '\n', stop - pos));
        const char* le = lf != nullptr ? lf : stop;
        line = {pos, le, ++number};
        pos = lf != nullptr ? lf + 1 : stop;
        return true;
    }

  private:
    const char* pos;
    const char* stop;
    uint32_t number = 0;
};

struct LineWarning {
    uint64_t count = 0;
    uint32_t firstLine = 0;
    void add(uint32_t line) {
        if (count++ == 0) firstLine = line;
    }
};

class Parser {
  public:
    Parser(const char* data, size_t size, const ReadOptions& options)
        : data(data), size(size), options(options), problem(std::make_shared<Problem>()) {
        memoryLimit = options.memoryLimit != 0 ? options.memoryLimit : availableMemoryBytes();
        workers = std::max(1u, options.nbWorkers);
    }

    // Reads the text: true when it can be modelled, the clauses then being
    // read and the text no longer needed.
    bool parse() {
        try {
            if (!scanForNul() || !readByLines()) return false;
            if (problem->hasProblemLine && (moreLines || lineRuleCount() != problem->nClauses)) {
                Formulae streamed;
                bool streamEndLine = false;
                if (readAsTokenStream(streamed, streamEndLine)) {
                    problem->cFormula = std::move(streamed);
                    problem->hasEndLine = streamEndLine;
                    notes.clear();
                    notes.push_back(
                        "c note: clauses read as a DIMACS token stream (they do not follow the "
                        "one-clause-per-line form)");
                    usedStream = true;
                } else if (moreLines) {
                    message = extraLineMessage;
                    return false;
                }
            }
            if (!usedStream) addLineRuleWarnings();
            return true;
        } catch (const std::bad_alloc&) {
            message = outOfMemory();
            return false;
        }
    }

    // The rest of the model, from the clauses alone.
    ReadResult finish(bool parsed) {
        if (!parsed) return fail();
        try {
            if (problem->hasProblemLine && !build()) return fail();
        } catch (const std::bad_alloc&) {
            message = outOfMemory();
            return fail();
        }
        ReadResult result;
        result.ok = true;
        result.notes = std::move(notes);
        result.problem = std::move(problem);
        return result;
    }

  private:
    ReadResult fail() {
        ReadResult result;
        result.message = std::move(message);
        return result;
    }

    std::string outOfMemory() const {
        return "STD Error: " + options.name + ": out of memory while loading the formula";
    }

    std::string where(uint32_t line) const {
        return "STD Error: " + options.name + ":" + std::to_string(line) + ": ";
    }

    bool scanForNul() {
        const char* nul = static_cast<const char*>(std::memchr(data, '\0', size));
        if (nul == nullptr) return true;
        uint32_t line = 1 + static_cast<uint32_t>(std::count(data, nul, '\n'));
        message = where(line) + "NUL byte: not a text file";
        return false;
    }

    uint32_t lineRuleCount() const { return problem->cFormula.size(); }

    // ---- The line rule ----------------------------------------------------

    bool readByLines() {
        LineCursor cursor(data, size);
        Line line;
        while (true) {
            if (problem->hasProblemLine && problem->cFormula.size() < problem->nClauses &&
                cursor.position() < cursor.end()) {
                const char first = *cursor.position();
                if (isDigit(first) || first == '-') {
                    const char* next =
                        plainClauseLine(cursor.position(), cursor.end(), cursor.nextNumber());
                    if (next != nullptr) {
                        cursor.skipTo(next);
                        continue;
                    }
                }
            }
            if (!cursor.next(line)) break;
            char first = line.begin == line.end ? '\0' : *line.begin;
            if (first == 'c') {
                addComment(line);
            } else if (first == 'p') {
                if (problem->hasProblemLine) {
                    message = where(line.number) + "second problem line: '" +
                              quote(line.begin, line.end) + "'";
                    return false;
                }
                if (!problemLine(line)) return false;
            } else if (first == '%') {
                if (!problem->hasProblemLine) {
                    message = where(line.number) + "end line '%' before the problem line";
                    return false;
                }
                problem->hasEndLine = true;
                return true;
            } else if (problem->hasProblemLine) {
                if (!clauseLine(line)) return false;
                if (moreLines) return true;  // the token stream decides
            }
        }
        return true;
    }

    // The common clause line, read in one sweep up to its line feed: numbers
    // of at most nine digits, optionally negative, separated by spaces, a
    // carriage return allowed right after the last. Returns the position
    // after the line, or null (nothing taken) for any other line, which the
    // general rule then reads and, where it must, reports.
    const char* plainClauseLine(const char* p, const char* stop, uint32_t lineNumber) {
        Formulae& f = problem->cFormula;
        Literal* const out = f.openRoom(kPlainLiterals);
        const uint32_t nVars = problem->nVars;
        uint32_t n = 0;
        bool sawZero = false, afterZero = false, lastZero = false;
        while (p != stop) {
            const char c = *p;
            if (c == ' ') {
                ++p;
                continue;
            }
            if (c == '\n') {
                ++p;
                break;
            }
            const bool negative = c == '-';
            const char* const digits = p + negative;
            const char* q = digits;
            uint32_t magnitude = 0;
            while (q != stop && isDigit(*q) && q - digits < 9) {
                magnitude = magnitude * 10 + static_cast<uint32_t>(*q - '0');
                ++q;
            }
            if (q == digits) return nullptr;
            if (q != stop) {
                const char t = *q;
                if (t == '\r') {
                    if (q + 1 != stop && q[1] != '\n') return nullptr;
                    ++q;
                } else if (t != ' ' && t != '\n') {
                    return nullptr;  // a tenth digit, or anything else
                }
            }
            p = q;
            if (magnitude == 0) {
                sawZero = lastZero = true;
                continue;
            }
            if (magnitude >= nVars || n == kPlainLiterals) return nullptr;
            out[n++] =
                negative ? -static_cast<Literal>(magnitude) : static_cast<Literal>(magnitude);
            afterZero |= sawZero;
            lastZero = false;
        }
        const uint64_t before = f.nbLiterals();
        if (before + n >= UINT32_MAX) return nullptr;
        f.commitLiterals(n);
        if (n == 0) {
            emptyLines.add(lineNumber);
        } else {
            if (afterZero) literalsAfterZero.add(lineNumber);
            if (!lastZero) noFinalZero.add(lineNumber);
        }
        f.endClause();
        lastClauseLine = lineNumber;
        if ((before >> kMemoryCheckShift) != (f.nbLiterals() >> kMemoryCheckShift) &&
            !withinMemory(Line{p, p, lineNumber}, f))
            return nullptr;
        return p;
    }

    void addComment(const Line& line) {
        std::string& comments = problem->fComments;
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
        problem->fType.assign(tokens[0].first, tokens[0].second);
        problem->nVars = static_cast<uint32_t>(vars) + 1;
        problem->nClauses = static_cast<uint32_t>(clauses);
        uint64_t need = problem->nVars * (kSharedBytesPerVar + kWorkerBytesPerVar * workers);
        if (need > memoryLimit) {
            message = where(line.number) + "the " + std::to_string(vars) +
                      " declared variables need about " + std::to_string(need >> 20) + " MiB for " +
                      plural(workers, "solver", "solvers") + ", more than the " +
                      std::to_string(memoryLimit >> 20) + " MiB available: '" +
                      quote(line.begin, line.end) + "'";
            return false;
        }
        problem->hasProblemLine = true;
        occCount.resize(2 * static_cast<size_t>(problem->nVars) + 1);
        lastClauseLine = line.number;
        // Room for the literals the rest of the text can hold (a literal takes
        // at least two characters), within a quarter of the memory allowed;
        // pages never written cost nothing, and the arrays still grow if needed.
        const size_t left = static_cast<size_t>(data + size - line.end);
        const size_t cap =
            static_cast<size_t>(std::min<uint64_t>(memoryLimit / 4, SIZE_MAX)) / sizeof(Literal);
        try {
            problem->cFormula.reserve(std::min(left / 2 + 1, cap),
                                      std::min<size_t>({problem->nClauses, left / 2, cap}) + 1);
        } catch (const std::bad_alloc&) {
            // no room reserved: the arrays grow as they are filled
        }
        return true;
    }

    bool parseCount(const Line& line, std::pair<const char*, const char*> token, const char* what,
                    int& value) {
        std::string text = quote(token.first, token.second);
        switch (convert(token.first, token.second, value)) {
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

    bool literal(const Line& line, const char* tb, const char* te, int value) {
        if (magnitudeOf(value) >= problem->nVars) {
            message = where(line.number) + "literal '" + quote(tb, te) +
                      "' exceeds the declared variable count " + std::to_string(problem->nVars - 1);
            return false;
        }
        Formulae& f = problem->cFormula;
        if (f.nbLiterals() == UINT32_MAX) {
            message = where(line.number) + "more than 4294967295 literal occurrences";
            return false;
        }
        f.addLiteral(value);
        if ((f.nbLiterals() & (kMemoryCheckStride - 1)) == 0 && !withinMemory(line, f))
            return false;
        return true;
    }

    bool withinMemory(const Line& line, const Formulae& f) {
        uint64_t need =
            uint64_t{f.nbLiterals()} * kBytesPerLiteral +
            uint64_t{f.size()} * (kSharedBytesPerClause + kWorkerBytesPerClause * workers) +
            uint64_t{problem->nVars} * (kSharedBytesPerVar + kWorkerBytesPerVar * workers);
        if (need <= memoryLimit) return true;
        message = where(line.number) + "the formula needs more than the " +
                  std::to_string(memoryLimit >> 20) + " MiB available";
        return false;
    }

    bool clauseLine(const Line& line) {
        Formulae& f = problem->cFormula;
        if (f.size() >= problem->nClauses) {
            if (onlySpacesOrCr(line)) return true;  // trailing blank lines
            moreLines = true;
            extraLineMessage = where(line.number) + "more clause lines than the " +
                               plural(problem->nClauses, "declared clause", "declared clauses") +
                               ": '" + quote(line.begin, line.end) + "'";
            return true;
        }
        bool sawZero = false, afterZero = false, lastZero = false;
        const char* p = line.begin;
        const char* e = line.end;
        while (true) {
            while (p < e && *p == ' ') ++p;
            if (p == e) break;
            const char* tb = p;
            // Fast path: -?digits followed by a space, the end of the line, or a
            // final carriage return.
            const char* q = p + (*p == '-');
            const char* digits = q;
            uint64_t magnitude = 0;
            while (q < e && isDigit(*q) && q - digits < 11) {
                magnitude = magnitude * 10 + static_cast<unsigned>(*q - '0');
                ++q;
            }
            int value;
            const char* te;
            if (q > digits && q - digits < 11 && magnitude <= 2147483647u &&
                (q == e || *q == ' ' || (*q == '\r' && q + 1 == e))) {
                value = *p == '-' ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
                te = q == e || *q == ' ' ? q : e;
            } else {
                te = p;
                while (te < e && *te != ' ') ++te;
                switch (convert(tb, te, value)) {
                    case Conversion::INVALID:
                        message = where(line.number) + "bad literal '" + quote(tb, te) +
                                  "': expected a decimal integer";
                        return false;
                    case Conversion::OUT_OF_RANGE:
                        message =
                            where(line.number) + "literal '" + quote(tb, te) + "' is out of range";
                        return false;
                    case Conversion::OK:
                        break;
                }
            }
            p = te;
            if (value == 0) {
                sawZero = lastZero = true;
                continue;
            }
            if (sawZero) afterZero = true;
            lastZero = false;
            if (!literal(line, tb, te, value)) return false;
        }
        if (f.nbOpenLiterals() == 0) {
            emptyLines.add(line.number);
        } else {
            if (afterZero) literalsAfterZero.add(line.number);
            if (!lastZero) noFinalZero.add(line.number);
        }
        f.endClause();
        lastClauseLine = line.number;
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
        if (problem->hasProblemLine && lineRuleCount() < problem->nClauses)
            notes.push_back(
                "c warning: " + plural(lineRuleCount(), "clause line", "clause lines") + " for " +
                plural(problem->nClauses, "declared clause", "declared clauses") + ": the last " +
                plural(problem->nClauses - lineRuleCount(), "is", "are") +
                " missing (the clause lines end at line " + std::to_string(lastClauseLine) + ")");
    }

    // ---- The token stream -------------------------------------------------

    // Reads the clause text again as a standard DIMACS token stream: clauses
    // end at 0 and any blank separates tokens; comment lines and everything
    // from the end line on are skipped. Succeeds only when the stream holds
    // exactly the declared number of clauses and nothing the line rule would
    // not accept.
    bool readAsTokenStream(Formulae& out, bool& endLine) {
        LineCursor cursor(data, size);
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
            if (!seenProblem) continue;
            const char* p = line.begin;
            while (p < line.end) {
                while (p < line.end && isBlank(*p)) ++p;
                if (p == line.end) break;
                const char* tb = p;
                while (p < line.end && !isBlank(*p)) ++p;
                int value;
                if (convert(tb, p, value) != Conversion::OK) return false;
                if (value == 0) {
                    if (out.size() == problem->nClauses) return false;
                    out.endClause();
                    continue;
                }
                if (magnitudeOf(value) >= problem->nVars || out.nbLiterals() == UINT32_MAX)
                    return false;
                out.addLiteral(value);
                if ((out.nbLiterals() & (kMemoryCheckStride - 1)) == 0 && !withinMemory(line, out))
                    return false;
            }
        }
        if (out.nbOpenLiterals() != 0) {  // a last clause without its 0
            if (out.size() == problem->nClauses) return false;
            out.endClause();
        }
        if (out.size() != problem->nClauses) return false;
        problem->fComments = std::move(comments);
        return true;
    }

    // ---- The formula model --------------------------------------------------

    // Sorts out the clauses the search treats specially: a clause holding v
    // and -v goes to the tautologies (listed nowhere), a clause repeating a
    // literal to the repeats (listed once per distinct literal).
    void classifyClause(uint32_t c, const Literal* b, const Literal* e) {
        const uint32_t n = static_cast<uint32_t>(e - b);
        bool repeats = false, tautology = false;
        if (n <= kPairwiseLimit) {
            for (uint32_t j = 1; j < n && !tautology; ++j)
                for (uint32_t i = 0; i < j; ++i) {
                    repeats |= b[i] == b[j];
                    tautology |= b[i] == -b[j];
                }
        } else {
            if (stamp.empty()) {
                stamp.resize(problem->nVars);
                stampLit.resize(problem->nVars);
            }
            for (const Literal* p = b; p != e; ++p) {
                const uint32_t v = static_cast<uint32_t>(*p < 0 ? -*p : *p);
                if (stamp[v] == c + 1) {
                    if (stampLit[v] == *p)
                        repeats = true;
                    else
                        tautology = true;
                } else {
                    stamp[v] = c + 1;
                    stampLit[v] = *p;
                }
            }
        }
        if (tautology)
            tautologies.push_back(c);
        else if (repeats)
            repeatsFound.push_back(c);
        if (n > longest) longest = n;
    }

    // The distinct literals of clause b..e (it repeats some), in order of
    // first occurrence.
    void appendDistinct(Formulae& out, const Literal* b, const Literal* e) {
        const uint32_t n = static_cast<uint32_t>(e - b);
        if (n <= kPairwiseLimit) {
            for (uint32_t j = 0; j < n; ++j) {
                bool seen = false;
                for (uint32_t i = 0; i < j && !seen; ++i) seen = b[i] == b[j];
                if (!seen) out.addLiteral(b[j]);
            }
        } else {
            // stamp[v] == c + 1 for every variable of this clause, left by
            // classifyClause (no tautology, so one sign each).
            for (const Literal* p = b; p != e; ++p) {
                const uint32_t v = static_cast<uint32_t>(*p < 0 ? -*p : *p);
                if (stamp[v] != 0 && stamp[v] != ~0u) {
                    out.addLiteral(*p);
                    stamp[v] = ~0u;
                }
            }
            for (const Literal* p = b; p != e; ++p)
                stamp[static_cast<uint32_t>(*p < 0 ? -*p : *p)] = 0;
        }
        out.endClause();
    }

    // Counts, ratios, the special clauses and the occurrence lists, from the
    // clauses read and the counts gathered while reading them.
    bool build() {
        Problem& pb = *problem;
        const Formulae& f = pb.cFormula;
        const uint32_t nVars = pb.nVars;
        const uint32_t nRead = f.size();
        const size_t nIndex = 2 * static_cast<size_t>(nVars);
        {
            const Literal* const lits = f.literals();
            const uint32_t* const off = f.clauseOffsets();
            for (uint32_t c = 0; c < nRead; ++c)
                classifyClause(c, lits + off[c], lits + off[c + 1]);
        }
        pb.maxClauseLength = longest;

        pb.fTautology.resize(nRead);
        pb.fRepeats.resize(nRead);
        pb.fSpecial.resize(nRead);
        for (uint32_t c : tautologies) {
            pb.fTautology.set(c);
            pb.fSpecial.set(c);
        }
        if (!repeatsFound.empty()) {
            // Stamps of long clauses are redone clause by clause.
            if (!stamp.empty()) std::memset(stamp.data(), 0, stamp.size() * sizeof(uint32_t));
            for (uint32_t c : repeatsFound) {
                pb.fRepeats.set(c);
                pb.fSpecial.set(c);
                pb.repeatClauses.push_back(c);
                Clause cl = f[c];
                if (cl.size() > kPairwiseLimit)
                    for (Literal l : cl) stamp[static_cast<uint32_t>(l < 0 ? -l : l)] = c + 1;
                appendDistinct(pb.distinctRepeats, cl.begin(), cl.end());
            }
        }

        // Occurrence lists, a transpose of the clauses: counts, which become end
        // positions, then a fill in decreasing clause order that turns them
        // into start positions and leaves every list in increasing clause
        // order. On large formulas both passes run on several threads, each
        // owning a slice of the literals (so each list is written by one
        // thread, and the result is the same).
        OccurrenceLists& occ = pb.varMap;
        occ.offsets = std::move(occCount);
        uint32_t* const offsets = occ.offsets.data();
        const Literal* const lits = f.literals();
        const uint32_t* const off = f.clauseOffsets();
        const uint32_t slices =
            f.nbLiterals() < options.parallelLiterals
                ? 1
                : std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
        auto sliceStart = [&](uint32_t k) { return static_cast<uint32_t>(nIndex * k / slices); };
        auto inParallel = [&](auto work) {
            if (slices == 1) {
                work(0u, static_cast<uint32_t>(nIndex));
                return;
            }
            std::vector<std::thread> workers;
            for (uint32_t k = 0; k < slices; ++k)
                workers.emplace_back(work, sliceStart(k), sliceStart(k + 1) - sliceStart(k));
            for (std::thread& t : workers) t.join();
        };
        const Bitset& special = pb.fSpecial;
        inParallel([&](uint32_t lo, uint32_t width) {
            for (uint32_t c = 0; c < nRead; ++c) {
                if (special.test(c)) continue;
                for (const Literal *p = lits + off[c], *e = lits + off[c + 1]; p != e; ++p) {
                    const uint32_t i = OccurrenceLists::index(*p);
                    if (i - lo < width) ++offsets[i];
                }
            }
        });
        for (uint32_t c : repeatsFound)
            for (Literal l : pb.distinctLiterals(c)) ++offsets[OccurrenceLists::index(l)];
        for (size_t i = 1; i < nIndex; ++i) offsets[i] += offsets[i - 1];
        const uint32_t total = nIndex != 0 ? offsets[nIndex - 1] : 0;
        offsets[nIndex] = total;
        occ.entries.reserve(total);
        occ.entries.setSize(total);  // every entry is written below
        uint32_t* const entries = occ.entries.data();
        inParallel([&](uint32_t lo, uint32_t width) {
            for (uint32_t c = nRead; c-- != 0;) {
                const Literal* p = lits + off[c];
                const Literal* e = lits + off[c + 1];
                if (special.test(c)) {
                    if (pb.fTautology.test(c)) continue;
                    Clause distinct = pb.distinctLiterals(c);
                    p = distinct.begin();
                    e = distinct.end();
                }
                for (; p != e; ++p) {
                    const uint32_t i = OccurrenceLists::index(*p);
                    if (i - lo < width) entries[--offsets[i]] = c;
                }
            }
        });

        // Every occurrence, repeats and tautologies included, counts for the
        // variable totals and the ratios: the lists' lengths, plus what the
        // special clauses hold beyond them.
        pb.nLit.resize(nVars);
        pb.fPortions.resize(nVars);
        PodVector<uint32_t> extraPositive;
        if (!tautologies.empty() || !repeatsFound.empty()) {
            extraPositive.resize(nVars);
            auto add = [&](Clause cl, int sign) {
                for (Literal l : cl) {
                    const uint32_t v = static_cast<uint32_t>(l < 0 ? -l : l);
                    pb.nLit[v] += sign;
                    if (l > 0) extraPositive[v] += static_cast<uint32_t>(sign);
                }
            };
            for (uint32_t c : tautologies) add(f[c], +1);
            for (uint32_t c : repeatsFound) {
                add(f[c], +1);
                add(pb.distinctLiterals(c), -1);
            }
        }
        uint64_t positives = 0;
        for (uint32_t v = 1; v < nVars; ++v) {
            const uint32_t pos =
                occ.count(static_cast<Literal>(v)) + (extraPositive.empty() ? 0 : extraPositive[v]);
            const uint32_t all = occ.countVar(v);
            pb.nLit[v] += static_cast<int>(all);
            positives += pos;
            // Summed one by one in single precision, a count stops growing at 2^24.
            pb.fPortions[v] = static_cast<float>(std::min<uint32_t>(pos, 1u << 24));
            pb.maxVarOccurrences = std::max(pb.maxVarOccurrences, all);
        }
        pb.fStats.nLits = f.nbLiterals();
        pb.fStats.nPosLits = static_cast<uint32_t>(positives);
        pb.fStats.nNegLits = pb.fStats.nLits - pb.fStats.nPosLits;
        if (pb.hasEndLine) {
            pb.tPortion =
                static_cast<float>(pb.fStats.nPosLits) / static_cast<float>(pb.fStats.nLits);
            for (uint32_t v = 1; v < nVars; ++v)
                pb.fPortions[v] = pb.fPortions[v] / static_cast<float>(pb.nLit[v]);
        }
        return true;
    }

    const char* data;
    size_t size;
    const ReadOptions& options;
    std::shared_ptr<Problem> problem;
    uint64_t memoryLimit = 0;
    unsigned workers = 1;
    std::string message;
    std::vector<std::string> notes;
    uint32_t lastClauseLine = 0;
    bool moreLines = false;
    bool usedStream = false;
    std::string extraLineMessage;
    LineWarning literalsAfterZero, noFinalZero, emptyLines;
    // Gathered while the lines are read, for the occurrence lists.
    PodVector<uint32_t> occCount;  // per literal index (2v, 2v+1), then one spare entry
    PodVector<uint32_t> tautologies, repeatsFound;
    PodVector<uint32_t> stamp;  // for long clauses: clause index + 1 per variable
    PodVector<Literal> stampLit;
    uint32_t longest = 0;
};

}  // namespace

ReadResult readDimacs(const char* data, size_t size, const ReadOptions& options) {
    Parser parser(data, size, options);
    return parser.finish(parser.parse());
}

namespace {

std::string cannotOpen(const char* filename) {
    return std::string("STD Error: cannot open '") + filename + "'.";
}

// Opens the file once (it is never reopened: a named pipe has one reader,
// and its writer would meet none if the reader came and went) and checks it
// is not a directory. Returns the descriptor, or -1 with the message set.
int openInput(const char* filename, struct stat& st, std::string& message) {
    int fd = ::open(filename, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        message = cannotOpen(filename);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        message = cannotOpen(filename);
        return -1;
    }
    return fd;
}

// Reads everything from an open descriptor, in large blocks.
bool readAll(int fd, const struct stat& st, const char* filename, PodVector<char>& contents,
             std::string& message) {
    contents.clear();
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        contents.reserve(static_cast<size_t>(st.st_size) + 1);
    uint32_t lines = 0;
    constexpr size_t kBlock = size_t{1} << 20;
    while (true) {
        if (contents.capacity() - contents.size() < kBlock)
            contents.reserve(contents.size() + std::max(kBlock, contents.size() / 2));
        char* dst = contents.data() + contents.size();
        ssize_t got = ::read(fd, dst, kBlock);
        if (got < 0) {
            if (errno == EINTR) continue;
            message = cannotOpen(filename);
            return false;
        }
        if (got == 0) return true;
        // A NUL byte is not text: stop here, so that an endless device such as
        // /dev/zero cannot fill the memory.
        const char* nul =
            static_cast<const char*>(std::memchr(dst, '\0', static_cast<size_t>(got)));
        if (nul != nullptr) {
            lines += static_cast<uint32_t>(std::count(static_cast<const char*>(dst), nul, '\n'));
            message = "STD Error: " + std::string(filename) + ":" + std::to_string(lines + 1) +
                      ": NUL byte: not a text file";
            return false;
        }
        lines += static_cast<uint32_t>(std::count(dst, dst + got, '\n'));
        contents.setSize(contents.size() + static_cast<size_t>(got));
    }
}

// A regular file's text mapped straight from the page cache: no copy, and no
// fresh memory to fault in. Empty when the file is not a regular file or
// cannot be mapped; the caller then reads it.
class MappedFile {
  public:
    MappedFile(int fd, const struct stat& st) {
        if (!S_ISREG(st.st_mode) || st.st_size <= 0) return;
        void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) return;
        base = static_cast<const char*>(p);
        length = static_cast<size_t>(st.st_size);
        ::madvise(p, length, MADV_SEQUENTIAL);
    }
    ~MappedFile() { release(); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    bool mapped() const { return base != nullptr; }
    const char* data() const { return base; }
    size_t size() const { return length; }
    void release() {
        if (base != nullptr) ::munmap(const_cast<char*>(base), length);
        base = nullptr;
    }

  private:
    const char* base = nullptr;
    size_t length = 0;
};

ReadResult failedRead(std::string message) {
    ReadResult failed;
    failed.message = std::move(message);
    return failed;
}

}  // namespace

bool readWholeFile(const char* filename, PodVector<char>& contents, std::string& message) {
    struct stat st {};
    int fd = openInput(filename, st, message);
    if (fd < 0) return false;
    const bool ok = readAll(fd, st, filename, contents, message);
    ::close(fd);
    return ok;
}

ReadResult readDimacsFile(const char* filename, const ReadOptions& options) {
    struct stat st {};
    std::string message;
    int fd = openInput(filename, st, message);
    if (fd < 0) return failedRead(std::move(message));
    MappedFile mapped(fd, st);
    if (mapped.mapped()) {
        ::close(fd);
        Parser parser(mapped.data(), mapped.size(), options);
        const bool parsed = parser.parse();
        mapped.release();  // the text is no longer needed
        return parser.finish(parsed);
    }
    PodVector<char> contents;
    bool read = false;
    try {
        read = readAll(fd, st, filename, contents, message);
    } catch (const std::bad_alloc&) {
        message = "STD Error: " + options.name + ": out of memory while reading the file";
    }
    ::close(fd);
    if (!read) return failedRead(std::move(message));
    Parser parser(contents.data(), contents.size(), options);
    const bool parsed = parser.parse();
    contents = PodVector<char>();  // the text is no longer needed: give its memory back first
    return parser.finish(parsed);
}

uint64_t availableMemoryBytes() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    uint64_t bytes = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : UINT64_MAX;
    std::ifstream limit("/sys/fs/cgroup/memory.max");
    unsigned long long cgroup = 0;
    if (limit >> cgroup && cgroup > 0 && cgroup < bytes) bytes = cgroup;
    return bytes;
}
