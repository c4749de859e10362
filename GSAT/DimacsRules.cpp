#include "DimacsRules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <new>

#include "DimacsText.h"
#include "SearchState.h"

using namespace dimacs;

namespace {

constexpr size_t kCommentCap = kKeptCommentBytes;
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
    Rules(const ReadOptions& options, Problem& problem) : options(options), problem(problem) {
        memoryLimit = options.memoryLimit != 0 ? options.memoryLimit : availableMemoryBytes();
        workers = std::max(1u, options.nbWorkers);
    }

    void setTextAfter(uint64_t bytes) { textAfter = bytes; }
    uint32_t lineNumber() const { return number; }

    // Both rules read the lines of [b, e) in turn: the line rule first, then
    // the token stream once it has been started (when the readings may part).
    bool feed(const char* b, const char* e) {
        stop = e;
        const char* p = b;
        while (p < stop && !finished) {
            ++number;
            const char* next = nullptr;
            if (!lineDone) {
                const uint32_t before = problem.cFormula.size();
                const bool lacked = lacksZero;
                const uint32_t lackedLine = lastClauseLine;
                next = lineRuleLine(p);
                if (next == nullptr) {
                    lineFailed = finished = true;
                    return false;
                }
                if (irregular && stream == nullptr) startStream(before, lacked, lackedLine);
            }
            if (stream != nullptr && !streamDone) {
                const char* q = streamLine(p);
                if (next == nullptr) next = q;
            }
            finished = lineDone && (stream == nullptr || streamDone);
            p = next;
        }
        return !finished;
    }

    bool takesRegularLines() const {
        return problem.hasProblemLine && !lineDone && !irregular && stream == nullptr &&
               !lacksZero && firstOdd == kNone && problem.cFormula.size() < problem.nClauses;
    }
    uint32_t variableBound() const { return problem.nVars; }

    bool takeRegularPart(const RegularPart& part) {
        if (!part.regular || !takesRegularLines()) return false;
        Formulae& f = problem.cFormula;
        const Formulae& add = part.clauses;
        const uint64_t clauses = uint64_t{f.size()} + add.size();
        const uint64_t literals = uint64_t{f.nbLiterals()} + add.nbLiterals();
        // Within the limits at the part's end, within them all along (the
        // need only grows): the checks in turn would all have passed.
        if (clauses > problem.nClauses || literals >= UINT32_MAX ||
            loadedBytes(problem.nVars, clauses, literals, workers) > memoryLimit)
            return false;
        // Whole lines were read before: no clause is open.
        f.append(add);
        if (part.lastClauseLine != 0) lastClauseLine = number + part.lastClauseLine;
        if (part.emptyClauses != 0) {
            if (emptyLines.count == 0) emptyLines.firstLine = number + part.firstEmptyLine;
            emptyLines.count += part.emptyClauses;
        }
        number += part.lines;
        return true;
    }

    // A comment line longer than the comment text kept: neither rule keeps it.
    bool longComment() {
        if (finished) return false;
        ++number;
        return true;
    }

    bool finish(std::string& failure, std::vector<std::string>& notesOut) {
        if (stream != nullptr && !streamDone) {
            // The token stream read to the text's end: a last clause may lack its 0.
            if (stream->clauses.nbOpenLiterals() != 0) endStreamClause(*stream, number);
            streamDone = true;
        }
        if (stream != nullptr && !lineFailed) endComparison(*stream);
        const bool ok = !lineFailed && settle();
        if (ok)
            notesOut = std::move(notes);
        else
            failure = std::move(message);
        return ok;
    }

  private:
    bool settle() {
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

    // The line starting at p, without its line end.
    Line lineAt(const char* p, uint32_t lineNumber) const {
        const char* e = p;
        while (e != stop && !isLineEnd(*e)) ++e;
        return {p, e, lineNumber};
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
    const char* clauseTokens(const char* p, uint32_t lineNumber, Take&& take) {
        while (true) {
            while (p != stop && isLineBlank(*p)) ++p;
            if (p == stop || isLineEnd(*p)) return pastLineEnd(p, stop);
            const char* te = p;
            int value = 0;
            const Conversion r = readInteger(p, stop, te, value);
            if (r != Conversion::OK) {
                message = where(lineNumber) +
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
    bool addLiteral(Formulae& f, uint32_t lineNumber, const char* tb, const char* te, int value) {
        if (magnitudeOf(value) >= problem.nVars) {
            message = where(lineNumber) + "literal '" + quote(tb, te) +
                      "' exceeds the declared variable count " + std::to_string(problem.nVars - 1);
            return false;
        }
        if (f.nbLiterals() == UINT32_MAX) {
            message = where(lineNumber) + "more than 4294967295 literal occurrences";
            return false;
        }
        f.addLiteral(value);
        if ((f.nbLiterals() & (kMemoryCheckStride - 1)) == 0 && !withinMemory(lineNumber, f))
            return false;
        return true;
    }

    bool withinMemory(uint32_t lineNumber, const Formulae& f) {
        uint64_t need = loadedBytes(problem.nVars, f.size(), f.nbLiterals(), workers);
        if (need <= memoryLimit) return true;
        message = where(lineNumber) + "the formula needs more than the " +
                  std::to_string(memoryLimit >> 20) + " MiB available";
        return false;
    }

    // ---- The line rule ----------------------------------------------------

    // Reads line `number`, at p, by the line rule. Returns the position past
    // it, or null with the message set; lineDone is set once the rule has
    // read its last line.
    const char* lineRuleLine(const char* p) {
        const char first = *p;
        if (problem.hasProblemLine && first != 'c' && first != 'p' && first != '%' &&
            problem.cFormula.size() < problem.nClauses)
            return clauseLine(p, number);
        const Line line = lineAt(p, number);
        const char* next = pastLineEnd(line.end, stop);
        if (first == 'c') {
            addComment(problem.fComments, line);
        } else if (first == 'p') {
            if (problem.hasProblemLine) {
                message = where(line.number) + "second problem line: '" +
                          quote(line.begin, line.end) + "'";
                return nullptr;
            }
            if (!problemLine(line)) return nullptr;
        } else if (first == '%') {
            if (!problem.hasProblemLine) {
                message = where(line.number) + "end line '%' before the problem line";
                return nullptr;
            }
            problem.hasEndLine = true;
            problem.endLineNumber = line.number;
            lineDone = true;
        } else if (!blankLine(line)) {
            if (!problem.hasProblemLine) {
                textBeforeProblemLine(line);
                return nullptr;
            }
            // More clause lines than declared: the readings are compared.
            moreLines = true;
            irregular |= lacksZero;
            excessLine = line.number;
            extraLineMessage = where(line.number) + "more clause lines than the " +
                               plural(problem.nClauses, "declared clause", "declared clauses") +
                               ": '" + quote(line.begin, line.end) + "'";
            lineDone = true;
        }
        return next;
    }

    void textBeforeProblemLine(const Line& line) {
        const char* p = line.begin;
        while (isLineBlank(*p)) ++p;
        const char* te = p;
        int value = 0;
        const bool clause = readInteger(p, line.end, te, value) == Conversion::OK;
        message = where(line.number) + (clause ? "clause" : "text") +
                  " before the problem line: '" + quote(line.begin, line.end) + "'";
    }

    // One clause line by the line rule: its non-zero tokens are one clause.
    // Returns the position past the line, or null with the message set.
    const char* clauseLine(const char* p, uint32_t lineNumber) {
        Formulae& f = problem.cFormula;
        uint32_t zeros = 0;
        bool afterZero = false, lastZero = false;
        p = clauseTokens(p, lineNumber, [&](int value, const char* tb, const char* te) {
            lastZero = value == 0;
            if (lastZero) {
                ++zeros;
                return true;
            }
            afterZero |= zeros != 0;
            return addLiteral(f, lineNumber, tb, te, value);
        });
        if (p == nullptr) return nullptr;
        const uint32_t n = f.nbOpenLiterals();
        if (n == 0 && zeros == 0) return p;  // a blank line is no clause
        if (n == 0) {
            emptyLines.add(lineNumber);
        } else {
            if (afterZero) literalsAfterZero.add(lineNumber);
            if (!lastZero) noFinalZero.add(lineNumber);
        }
        f.endClause();
        lastClauseLine = lineNumber;
        // The token stream reads this line as the line rule does when it holds
        // its literals and one final 0; a line without a 0 is read the same
        // only when no clause line follows it.
        irregular |= lacksZero;
        lacksZero = zeros == 0;
        const bool regular = zeros == 1 && lastZero;
        if (!regular && firstOdd == kNone) firstOdd = f.size() - 1;
        if (firstOdd != kNone) oddLines.push_back(lineNumber);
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
        const uint64_t left = static_cast<uint64_t>(stop - line.end) + textAfter;
        reserveForClauses(static_cast<size_t>(std::min<uint64_t>(left, SIZE_MAX)));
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
        uint32_t overflowLine = 0;    // where the clause beyond the declared ones starts
        // The clauses compared with the line rule's so far (the stream may be
        // ahead of it), and where each clause read since starts.
        uint32_t checked = 0;
        std::deque<uint32_t> pendingLines;
    };

    // The token stream as it stands before the current line, which made the
    // readings irregular: until then every clause line held its literals and
    // one final 0, except maybe the last (`lacked`, at `lackedLine`), whose
    // clause the stream still holds open. The two readings agree so far.
    void startStream(uint32_t before, bool lacked, uint32_t lackedLine) {
        stream = std::make_unique<Stream>();
        Stream& s = *stream;
        const Formulae& f = problem.cFormula;
        const uint32_t* offsets = f.clauseOffsets();
        s.clauses.reserve(offsets[before], before + 1);
        for (uint32_t i = 0; i < before; ++i) {
            const uint32_t n = offsets[i + 1] - offsets[i];
            if (n != 0) {
                std::memcpy(s.clauses.openRoom(n), f.literals() + offsets[i], n * sizeof(Literal));
                s.clauses.commitLiterals(n);
            }
            if (i + 1 < before || !lacked) s.clauses.endClause();
        }
        if (lacked) s.openLine = lackedLine;
        s.checked = s.clauses.size();
        s.comments = problem.fComments;
    }

    // Ends the stream's open clause, read up to line `lineNumber`; false once
    // the stream holds more than the declared clauses.
    bool endStreamClause(Stream& s, uint32_t lineNumber) {
        Formulae& out = s.clauses;
        const uint32_t start = out.nbOpenLiterals() != 0 ? s.openLine : lineNumber;
        if (out.size() == problem.nClauses) {
            s.overflow = true;
            s.overflowLine = start;
            return false;
        }
        out.endClause();
        if (s.partClause == kNone) {
            s.pendingLines.push_back(start);
            compareReadings(s);
        }
        return true;
    }

    // Compares the stream's clauses with the line rule's as far as both have
    // read, up to the first that differ.
    void compareReadings(Stream& s) {
        while (s.partClause == kNone && s.checked < s.clauses.size() &&
               s.checked < lineRuleCount()) {
            const Clause a = problem.cFormula[s.checked], b = s.clauses[s.checked];
            if (a.size() != b.size() || !std::equal(a.begin(), a.end(), b.begin())) {
                s.partClause = s.checked;
                s.partLine = s.pendingLines.front();
                s.pendingLines.clear();
                return;
            }
            s.pendingLines.pop_front();
            ++s.checked;
        }
    }

    // The comparison once both readings are complete: a clause one of them
    // lacks is where they part.
    void endComparison(Stream& s) {
        compareReadings(s);
        if (s.partClause == kNone && s.checked < s.clauses.size()) {
            s.partClause = s.checked;
            s.partLine = s.pendingLines.front();
        }
        if (s.partClause == kNone && s.overflow) {
            s.partClause = s.clauses.size();
            s.partLine = s.overflowLine;
        }
    }

    // Reads line `number`, at p, as a standard DIMACS token stream; returns
    // the position past it. streamDone is set once the stream has ended: at
    // the end line, at more than the declared clauses, or at a token or a
    // line that no rule accepts (streamFailed, with streamMessage set).
    const char* streamLine(const char* p) {
        Stream& s = *stream;
        const Line line = lineAt(p, number);
        const char* next = pastLineEnd(line.end, stop);
        const char first = line.begin != line.end ? *line.begin : '\0';
        if (first == 'c') {
            addComment(s.comments, line);
            return next;
        }
        if (first == 'p') {
            streamMessage =
                where(line.number) + "second problem line: '" + quote(line.begin, line.end) + "'";
            streamFailed = streamDone = true;
            return next;
        }
        if (first == '%') {
            s.endLine = true;
            s.endLineNumber = line.number;
            if (s.clauses.nbOpenLiterals() != 0) endStreamClause(s, number);
            streamDone = true;
            return next;
        }
        const uint32_t lineNumber = number;
        const char* past =
            clauseTokens(line.begin, lineNumber, [&](int value, const char* tb, const char* te) {
                if (value == 0) return endStreamClause(s, lineNumber);
                if (s.clauses.nbOpenLiterals() == 0) s.openLine = lineNumber;
                return addLiteral(s.clauses, lineNumber, tb, te, value);
            });
        if (past == nullptr) {
            streamDone = true;
            if (!s.overflow) {
                streamFailed = true;
                streamMessage = std::move(message);
            }
        }
        return next;
    }

    // The file reads differently by the two rules: the stream decides.
    bool settleReadings() {
        if (streamFailed) {
            message = std::move(streamMessage);
            return false;
        }
        Stream& s = *stream;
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

    const char* stop = nullptr;
    const ReadOptions& options;
    Problem& problem;
    uint64_t memoryLimit = 0;
    unsigned workers = 1;
    uint64_t textAfter = 0;  // bytes of text known to follow the lines given
    uint32_t number = 0;     // the lines read
    std::string message;
    std::vector<std::string> notes;
    uint32_t lastClauseLine = 0;
    // Where each rule stands.
    bool lineDone = false, lineFailed = false;
    std::unique_ptr<Stream> stream;  // started once the readings may part
    bool streamDone = false, streamFailed = false;
    std::string streamMessage;
    bool finished = false;  // no text after this can change the reading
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
    // The longest clause is not known while reading: guessed at twice the
    // mean length, which decides the width of the workers' clause words.
    const uint64_t longest = nClauses == 0 ? 1 : 2 * ((nLiterals + nClauses - 1) / nClauses);
    return nLiterals * Problem::kBytesPerLiteral + nClauses * Problem::kBytesPerClause +
           nVars * Problem::kBytesPerVariable +
           SearchState::estimatedBytes(nVars, nClauses, longest) * workers;
}

struct DimacsLineReader::Impl {
    Impl(const ReadOptions& options, Problem& problem) : rules(options, problem) {}
    Rules rules;
};

DimacsLineReader::DimacsLineReader(const ReadOptions& options, Problem& problem)
    : impl(std::make_unique<Impl>(options, problem)) {}
DimacsLineReader::~DimacsLineReader() = default;

void DimacsLineReader::setTextAfter(uint64_t bytes) {
    impl->rules.setTextAfter(bytes);
}
bool DimacsLineReader::feed(const char* b, const char* e) {
    return impl->rules.feed(b, e);
}
bool DimacsLineReader::longComment() {
    return impl->rules.longComment();
}
uint32_t DimacsLineReader::lineNumber() const {
    return impl->rules.lineNumber();
}
bool DimacsLineReader::finish(std::string& message, std::vector<std::string>& notes) {
    return impl->rules.finish(message, notes);
}

bool DimacsLineReader::takesRegularLines() const {
    return impl->rules.takesRegularLines();
}
uint32_t DimacsLineReader::variableBound() const {
    return impl->rules.variableBound();
}
bool DimacsLineReader::takeRegularPart(const RegularPart& part) {
    return impl->rules.takeRegularPart(part);
}

void readRegularPart(const char* b, const char* e, uint32_t nVars, RegularPart& part,
                     StagePacer* pacer) {
    Formulae& f = part.clauses;
    const char* p = b;
    while (p < e) {
        if (pacer != nullptr && pacer->spend(8)) return;
        const char first = *p;
        if (first == 'c' || first == 'p' || first == '%') {
            part.regular = false;
            return;
        }
        ++part.lines;
        bool zero = false;  // the line's 0, which must be its last token
        while (true) {
            while (p != e && isLineBlank(*p)) ++p;
            if (p == e || isLineEnd(*p)) break;
            const char* te = p;
            int value = 0;
            if (zero || readInteger(p, e, te, value) != Conversion::OK ||
                magnitudeOf(value) >= nVars) {
                part.regular = false;
                return;
            }
            if (value == 0)
                zero = true;
            else
                f.addLiteral(value);
            p = te;
        }
        p = pastLineEnd(p, e);
        if (!zero) {
            if (f.nbOpenLiterals() == 0) continue;  // a blank line is no clause
            part.regular = false;                   // a line without its 0
            return;
        }
        if (f.nbOpenLiterals() == 0 && part.emptyClauses++ == 0) part.firstEmptyLine = part.lines;
        f.endClause();
        part.lastClauseLine = part.lines;
    }
}

std::string nulByteMessage(const std::string& name, uint64_t line) {
    return name + ":" + std::to_string(line) + ": NUL byte: not a text file";
}

bool readDimacsRules(const char* data, size_t size, const ReadOptions& options, Problem& problem,
                     std::string& message, std::vector<std::string>& notes) {
    const char* nul = static_cast<const char*>(std::memchr(data, '\0', size));
    if (nul != nullptr) {
        message = nulByteMessage(options.name, 1 + uint64_t{countLineEnds(data, nul)});
        return false;
    }
    DimacsLineReader reader(options, problem);
    reader.feed(data, data + size);
    return reader.finish(message, notes);
}
