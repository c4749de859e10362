#include "Wcnf.h"

#include <cstring>

#include "DimacsText.h"

namespace wcnf {

using dimacs::isDigit;
using dimacs::isLineBlank;
using dimacs::isLineEnd;
using dimacs::Line;
using dimacs::LineCursor;
using dimacs::plural;
using dimacs::quote;

namespace {

constexpr uint64_t kMaxSoftWeight = (uint64_t{1} << 63) - 1;  // without a problem line
constexpr int32_t kMaxVariable = 2147483646;
// What a variable costs the search, per worker, in bytes (values, scores,
// occurrence heads, the best model): the bound a file without a problem line
// is held to.
constexpr uint64_t kBytesPerVariable = 48;

const char* skipBlanks(const char* p, const char* e) {
    while (p != e && isLineBlank(*p)) ++p;
    return p;
}

const char* tokenEnd(const char* p, const char* e) {
    while (p != e && !isLineBlank(*p)) ++p;
    return p;
}

// A whole decimal integer without a sign, at most `max`.
enum class Weight { OK, INVALID, OUT_OF_RANGE };
Weight parseWeight(const char* b, const char* e, uint64_t max, uint64_t& value) {
    if (b == e) return Weight::INVALID;
    uint64_t v = 0;
    bool over = false;
    for (const char* p = b; p != e; ++p) {
        if (!isDigit(*p)) return Weight::INVALID;
        const unsigned d = static_cast<unsigned>(*p - '0');
        if (v > (UINT64_MAX - d) / 10) over = true;
        if (!over) v = v * 10 + d;
    }
    if (over || v > max) return Weight::OUT_OF_RANGE;
    value = v;
    return Weight::OK;
}

bool isComment(const Line& line) {
    return line.begin != line.end && *line.begin == 'c';
}
bool isBlankLine(const Line& line) {
    return skipBlanks(line.begin, line.end) == line.end;
}

class Reader {
  public:
    Reader(const char* data, size_t size, const std::string& name, Formula& f, uint64_t memoryLimit)
        : data(data), stop(data + size), name(name), f(f), memoryLimit(memoryLimit) {}

    ReadResult read(const StagePoll& poll) {
        ReadResult r;
        StagePacer pacer(poll, Stage::PARSING);
        parsing = &pacer;
        r.ok = parse(r.message, r.notes);
        r.stopped = pacer.stopped();
        if (r.stopped) r.ok = false;
        return r;
    }

  private:
    std::string where(uint32_t line) const { return name + ":" + std::to_string(line) + ": "; }

    bool parse(std::string& message, std::vector<std::string>& notes) {
        if (const void* nul = std::memchr(data, '\0', static_cast<size_t>(stop - data))) {
            const char* at = static_cast<const char*>(nul);
            message = where(1 + dimacs::countLineEnds(data, at)) + "NUL byte: not a text file";
            return false;
        }
        LineCursor cursor(data, stop);
        Line line{};
        bool started = false;  // a clause line or the problem line was seen
        while (cursor.next(line)) {
            if (parsing->spend(static_cast<uint64_t>(line.end - line.begin) + 1)) return false;
            if (isComment(line) || isBlankLine(line)) continue;
            if (*line.begin == '%') {
                if (!started) {
                    message = where(line.number) + "end line '%' before the first clause";
                    return false;
                }
                break;
            }
            if (*line.begin == 'p') {
                if (started) {
                    message = where(line.number) +
                              (f.problemLine ? "second problem line: '"
                                             : "problem line after clauses: '") +
                              quote(line.begin, line.end) + "'";
                    return false;
                }
                if (!problem(line, message)) return false;
                started = true;
                continue;
            }
            started = true;
            if (!clauseTokens(line, message)) return false;
        }
        if (inClause) {
            // The last clause may lack its 0, as in CNF's token stream.
            endClause();
            notes.push_back("c warning: the last clause does not end with 0 (line " +
                            std::to_string(clauseLine) + ")");
        }
        if (f.problemLine && f.clauses() < declaredClauses)
            notes.push_back("c warning: " + plural(f.clauses(), "clause", "clauses") + " for " +
                            plural(declaredClauses, "declared clause", "declared clauses"));
        return true;
    }

    bool problem(const Line& line, std::string& message) {
        const char* t[6];
        const char* te[6];
        int n = 0;
        for (const char* p = skipBlanks(line.begin, line.end); p != line.end && n < 6;
             p = skipBlanks(p, line.end)) {
            t[n] = p;
            te[n] = p = tokenEnd(p, line.end);
            ++n;
        }
        const std::string text = "'" + quote(line.begin, line.end) + "'";
        if (n < 2 || std::string(t[1], te[1]) != "wcnf") {
            message =
                where(line.number) + "the problem line does not declare the format wcnf: " + text;
            return false;
        }
        if (n < 4 || n > 5 || te[0] - t[0] != 1) {
            message =
                where(line.number) + "expected 'p wcnf VARIABLES CLAUSES [TOP]', found " + text;
            return false;
        }
        uint64_t vars = 0, top = 0;
        const char* what = "variable count";
        Weight w = parseWeight(t[2], te[2], static_cast<uint64_t>(kMaxVariable), vars);
        if (w == Weight::OK) {
            what = "clause count";
            w = parseWeight(t[3], te[3], UINT64_MAX, declaredClauses);
        }
        if (w == Weight::OK && n == 5) {
            what = "top weight";
            w = parseWeight(t[4], te[4], UINT64_MAX, top);
            if (w == Weight::OK && top == 0) w = Weight::INVALID;
        }
        if (w != Weight::OK) {
            message = where(line.number) + std::string("bad ") + what + " in the problem line " +
                      text +
                      (w == Weight::INVALID ? ": expected a decimal integer" : ": out of range");
            return false;
        }
        if (!fits(vars, line, message)) return false;
        f.problemLine = true;
        f.nVars = static_cast<uint32_t>(vars);
        f.top = top;
        return true;
    }

    bool fits(uint64_t vars, const Line& line, std::string& message) const {
        if (memoryLimit == 0 || vars * kBytesPerVariable <= memoryLimit) return true;
        message = where(line.number) + "the " + std::to_string(vars) + " variables need about " +
                  std::to_string((vars * kBytesPerVariable) >> 20) + " MiB, more than the " +
                  std::to_string(memoryLimit >> 20) + " MiB available: '" +
                  quote(line.begin, line.end) + "'";
        return false;
    }

    bool clauseTokens(const Line& line, std::string& message) {
        for (const char* p = skipBlanks(line.begin, line.end); p != line.end;
             p = skipBlanks(p, line.end)) {
            const char* e = tokenEnd(p, line.end);
            if (!inClause ? !weightToken(p, e, line, message) : !literalToken(p, e, line, message))
                return false;
            p = e;
        }
        return true;
    }

    bool weightToken(const char* p, const char* e, const Line& line, std::string& message) {
        if (f.problemLine && declaredClauses == f.clauses()) {
            message = where(line.number) + "more clauses than the " +
                      plural(declaredClauses, "declared clause", "declared clauses") + ": '" +
                      quote(line.begin, line.end) + "'";
            return false;
        }
        inClause = true;
        clauseLine = line.number;
        clause.clear();
        if (!f.problemLine && e - p == 1 && *p == 'h') {
            weight = kHard;
            return true;
        }
        const uint64_t max = f.problemLine ? UINT64_MAX : kMaxSoftWeight;
        const Weight w = parseWeight(p, e, max, weight);
        if (w == Weight::OK && weight != 0) {
            if (f.problemLine && f.top != 0 && weight >= f.top) weight = kHard;
            return true;
        }
        message = where(line.number) + "bad weight '" + quote(p, e) + "': " +
                  (w == Weight::OUT_OF_RANGE
                       ? "out of range (at most " + std::to_string(max) + ")"
                       : std::string(f.problemLine ? "expected a positive decimal integer"
                                                   : "expected 'h' or a positive decimal integer"));
        return false;
    }

    bool literalToken(const char* p, const char* e, const Line& line, std::string& message) {
        const char* te = e;
        int lit = 0;
        const dimacs::Conversion c = dimacs::readInteger(p, e, te, lit);
        if (c != dimacs::Conversion::OK || lit < -kMaxVariable || lit > kMaxVariable) {
            message = where(line.number) +
                      (c == dimacs::Conversion::INVALID
                           ? "bad literal '" + quote(p, e) + "': expected a decimal integer"
                           : "literal '" + quote(p, e) + "' is out of range");
            return false;
        }
        if (lit == 0) {
            endClause();
            return true;
        }
        const uint32_t var = static_cast<uint32_t>(lit < 0 ? -lit : lit);
        if (f.problemLine && var > f.nVars) {
            message = where(line.number) + "literal '" + quote(p, e) +
                      "' exceeds the declared variable count " + std::to_string(f.nVars);
            return false;
        }
        if (var > f.nVars) {
            if (!fits(var, line, message)) return false;
            f.nVars = var;
        }
        clause.push_back(lit);
        return true;
    }

    void endClause() {
        f.addClause(weight, clause.data(), clause.size());
        inClause = false;
    }

    const char* data;
    const char* stop;
    const std::string& name;
    Formula& f;
    uint64_t memoryLimit;
    StagePacer* parsing = nullptr;  // asked as the lines are read
    uint64_t declaredClauses = 0;
    bool inClause = false;
    uint32_t clauseLine = 0;
    uint64_t weight = 0;
    std::vector<int32_t> clause;
};

}  // namespace

std::string costText(Cost cost) {
    if (cost == 0) return "0";
    char digits[48];
    int n = 0;
    for (; cost != 0; cost /= 10)
        digits[n++] = static_cast<char>('0' + static_cast<int>(cost % 10));
    std::string out;
    while (n > 0) out += digits[--n];
    return out;
}

void Formula::addClause(uint64_t w, const int32_t* lits, size_t n) {
    literals.insert(literals.end(), lits, lits + n);
    weight.push_back(w);
    start.push_back(literals.size());
}

bool looksLikeWcnf(const char* data, size_t size) {
    LineCursor cursor(data, data + size);
    Line line{};
    while (cursor.next(line)) {
        if (isComment(line) || isBlankLine(line)) continue;
        const char* p = line.begin;
        if (*p == 'p') {
            p = skipBlanks(tokenEnd(p, line.end), line.end);
            return std::string(p, tokenEnd(p, line.end)) == "wcnf";
        }
        if (*p == 'h') return p + 1 == line.end || isLineBlank(p[1]);
        if (!isDigit(*p)) return false;
        while (p != line.end && isDigit(*p)) ++p;
        return p == line.end || isLineBlank(*p);
    }
    return false;
}

ReadResult read(const char* data, size_t size, const std::string& name, Formula& formula,
                uint64_t memoryLimit, const StagePoll& stop) {
    formula = Formula{};
    return Reader(data, size, name, formula, memoryLimit).read(stop);
}

Cost costOf(const Formula& f, const std::vector<bool>& model, uint64_t& hardFalse) {
    Cost cost = 0;
    hardFalse = 0;
    for (uint64_t c = 0; c < f.clauses(); ++c) {
        bool sat = false;
        for (uint64_t i = f.start[c]; i < f.start[c + 1] && !sat; ++i) {
            const int32_t lit = f.literals[i];
            const uint32_t var = static_cast<uint32_t>(lit < 0 ? -lit : lit);
            sat = var < model.size() && model[var] == (lit > 0);
        }
        if (sat) continue;
        if (f.weight[c] == kHard)
            ++hardFalse;
        else
            cost += f.weight[c];
    }
    return cost;
}

}  // namespace wcnf
