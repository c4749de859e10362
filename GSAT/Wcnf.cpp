#include "Wcnf.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "DimacsRules.h"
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

// The end of the line at p: its line end, or e.
const char* lineEnd(const char* p, const char* e) {
    while (p != e && !isLineEnd(*p)) ++p;
    return p;
}

// lineEnd for long stretches: the first line feed, then a carriage return
// before it.
const char* lineEndFar(const char* p, const char* e) {
    const size_t n = static_cast<size_t>(e - p);
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', n));
    const char* stop = lf != nullptr ? lf : e;
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(stop - p)));
    return cr != nullptr ? cr : stop;
}

// The end of the token at p (within a line): the next blank or line end.
const char* tokenStop(const char* p, const char* e) {
    while (p != e && !isLineBlank(*p) && !isLineEnd(*p)) ++p;
    return p;
}

// A comment line longer than this is skipped as it comes, not held.
constexpr size_t kLongComment = size_t{1} << 20;
// The window the text waits in, grown only for a longer line.
constexpr size_t kWindow = size_t{4} << 20;

}  // namespace

// ---- The reading rules ------------------------------------------------------

LineReader::LineReader(const std::string& name, Formula& formula, uint64_t memoryLimit)
    : name(name), f(formula), memoryLimit(memoryLimit) {}

std::string LineReader::where() const {
    return name + ":" + std::to_string(line) + ": ";
}

bool LineReader::refuse(std::string text) {
    message = where() + text;
    done = true;
    return false;
}

bool LineReader::feed(const char* b, const char* e) {
    const char* p = b;
    while (p < e && !done) {
        ++line;
        const char* le = readLine(p, e);
        if (le == nullptr) break;
        p = dimacs::pastLineEnd(le, e);
    }
    return !done;
}

// Reads the line at p; returns its line end (or e), or null once done with
// the text (a refusal, or the end line).
const char* LineReader::readLine(const char* p, const char* e) {
    const char* const begin = p;
    const char first = p != e ? *p : '\n';
    if (first == 'c') return lineEnd(p, e);
    p = skipBlanks(p, e);
    if (p == e || isLineEnd(*p)) return p;  // a blank line
    if (first == '%') {
        if (!started) {
            refuse("end line '%' before the first clause");
            return nullptr;
        }
        done = true;
        return nullptr;
    }
    if (first == 'p') {
        const char* le = lineEnd(p, e);
        if (started) {
            refuse(std::string(f.problemLine ? "second problem line: '"
                                             : "problem line after clauses: '") +
                   quote(begin, le) + "'");
            return nullptr;
        }
        if (!problem(begin, le)) return nullptr;
        started = true;
        return le;
    }
    started = true;
    while (true) {
        p = skipBlanks(p, e);
        if (p == e || isLineEnd(*p)) return p;
        if (!inClause) {
            const char* t = tokenStop(p, e);
            if (!weightToken(p, t, begin, e)) return nullptr;
            p = t;
            continue;
        }
        // A literal: an optional sign and decimal digits, up to a blank or
        // the line end.
        const char* const token = p;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        const char* const digits = p;
        uint64_t magnitude = 0;
        for (; p != e && isDigit(*p); ++p)
            if (magnitude <= uint64_t{kMaxVariable})
                magnitude = magnitude * 10 + unsigned(*p - '0');
        if (p == digits || (p != e && !isLineBlank(*p) && !isLineEnd(*p))) {
            refuse("bad literal '" + quote(token, tokenStop(p, e)) +
                   "': expected a decimal integer");
            return nullptr;
        }
        if (magnitude > uint64_t{kMaxVariable}) {
            refuse("literal '" + quote(token, p) + "' is out of range");
            return nullptr;
        }
        if (magnitude == 0) {
            endClause();
            continue;
        }
        const uint32_t var = static_cast<uint32_t>(magnitude);
        if (var > f.nVars) {
            if (f.problemLine) {
                refuse("literal '" + quote(token, p) + "' exceeds the declared variable count " +
                       std::to_string(f.nVars));
                return nullptr;
            }
            if (!fits(var, begin, e)) return nullptr;
            f.nVars = var;
        }
        f.literals.push_back(negative ? -static_cast<int32_t>(var) : static_cast<int32_t>(var));
    }
}

bool LineReader::problem(const char* b, const char* e) {
    const char* t[6];
    const char* te[6];
    int n = 0;
    for (const char* p = skipBlanks(b, e); p != e && n < 6; p = skipBlanks(p, e)) {
        t[n] = p;
        te[n] = p = tokenEnd(p, e);
        ++n;
    }
    const std::string text = "'" + quote(b, e) + "'";
    if (n < 2 || std::string(t[1], te[1]) != "wcnf")
        return refuse("the problem line does not declare the format wcnf: " + text);
    if (n < 4 || n > 5 || te[0] - t[0] != 1)
        return refuse("expected 'p wcnf VARIABLES CLAUSES [TOP]', found " + text);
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
    if (w != Weight::OK)
        return refuse(std::string("bad ") + what + " in the problem line " + text +
                      (w == Weight::INVALID ? ": expected a decimal integer" : ": out of range"));
    if (!fits(vars, b, e)) return false;
    f.problemLine = true;
    f.nVars = static_cast<uint32_t>(vars);
    f.top = top;
    return true;
}

// Whether `vars` variables fit the memory allowed; else refuses the line at
// b (which ends at its line end or e).
bool LineReader::fits(uint64_t vars, const char* b, const char* e) {
    if (memoryLimit == 0 || vars * kBytesPerVariable <= memoryLimit) return true;
    return refuse("the " + std::to_string(vars) + " variables need about " +
                  std::to_string((vars * kBytesPerVariable) >> 20) + " MiB, more than the " +
                  std::to_string(memoryLimit >> 20) + " MiB available: '" +
                  quote(b, lineEnd(b, e)) + "'");
}

// The weight token [p, t) of a clause on the line at lineBegin.
bool LineReader::weightToken(const char* p, const char* t, const char* lineBegin, const char* e) {
    if (f.problemLine && declaredClauses == f.clauses())
        return refuse("more clauses than the " +
                      plural(declaredClauses, "declared clause", "declared clauses") + ": '" +
                      quote(lineBegin, lineEnd(lineBegin, e)) + "'");
    inClause = true;
    clauseLine = line;
    if (!f.problemLine && t - p == 1 && *p == 'h') {
        weight = kHard;
        return true;
    }
    const uint64_t max = f.problemLine ? UINT64_MAX : kMaxSoftWeight;
    const Weight w = parseWeight(p, t, max, weight);
    if (w == Weight::OK && weight != 0) {
        if (f.problemLine && f.top != 0 && weight >= f.top) weight = kHard;
        return true;
    }
    return refuse(
        "bad weight '" + quote(p, t) + "': " +
        (w == Weight::OUT_OF_RANGE
             ? "out of range (at most " + std::to_string(max) + ")"
             : std::string(f.problemLine ? "expected a positive decimal integer"
                                         : "expected 'h' or a positive decimal integer")));
}

// The clause's literals stand at the end of the formula's literals already.
void LineReader::endClause() {
    f.weight.push_back(weight);
    f.start.push_back(f.literals.size());
    inClause = false;
}

ReadResult LineReader::finish() {
    ReadResult r;
    if (!message.empty()) {
        r.message = message;
        return r;
    }
    if (inClause) {
        // The last clause may lack its 0, as in CNF's token stream.
        endClause();
        r.notes.push_back("c warning: the last clause does not end with 0 (line " +
                          std::to_string(clauseLine) + ")");
    }
    if (f.problemLine && f.clauses() < declaredClauses)
        r.notes.push_back("c warning: " + plural(f.clauses(), "clause", "clauses") + " for " +
                          plural(declaredClauses, "declared clause", "declared clauses"));
    r.ok = true;
    return r;
}

// ---- The text as it comes ---------------------------------------------------

TextFeeder::TextFeeder(const std::string& name, Formula& formula, uint64_t memoryLimit)
    : name(name),
      rules(name, formula, memoryLimit),
      windowLimit(memoryLimit != 0 ? memoryLimit : availableMemoryBytes()) {}

char* TextFeeder::room(size_t n) {
    if (window.capacity() - window.size() < n) {
        // The lines read are dropped; the partial one moves to the front.
        if (pos != 0) {
            const size_t left = window.size() - pos;
            std::memmove(window.data(), window.data() + pos, left);
            window.setSize(left);
            pos = 0;
        }
        if (window.capacity() - window.size() < n) {
            // The window grows for a line longer than it, within the
            // memory allowed.
            if (window.size() > windowLimit) throw std::bad_alloc();
            window.reserve(std::max({window.size() + n, 2 * window.capacity(), kWindow}));
        }
    }
    return window.data() + window.size();
}

bool TextFeeder::commit(size_t n, std::string& message) {
    const char* fresh = window.data() + window.size();
    const char* nul = static_cast<const char*>(std::memchr(fresh, '\0', n));
    if (nul != nullptr) {
        const uint64_t at = linesBefore + dimacs::countLineEnds(window.data() + pos, nul) + 1;
        message = nulByteMessage(name, at);
        return false;
    }
    window.setSize(window.size() + n);
    process(false);
    return true;
}

ReadResult TextFeeder::finish() {
    process(true);
    if (outOfMemory) {
        ReadResult r;
        r.message = name + ": out of memory while loading the formula";
        return r;
    }
    return rules.finish();
}

void TextFeeder::process(bool atEnd) {
    while (true) {
        const char* b = window.data() + pos;
        const char* e = window.data() + window.size();
        if (!active) {
            // The rules are done: only the line ends are counted. A carriage
            // return at the end waits for the next byte, which may be the
            // line feed of the same line end.
            const char* safe = !atEnd && e != b && e[-1] == '\r' ? e - 1 : e;
            linesBefore += dimacs::countLineEnds(b, safe);
            pos = static_cast<size_t>(safe - window.data());
            return;
        }
        if (skipping) {
            const char* k = lineEndFar(b, e);
            if (k == e || (*k == '\r' && k + 1 == e && !atEnd)) {
                pos = static_cast<size_t>(k - window.data());
                if (!atEnd) return;
            }
            pos = static_cast<size_t>(dimacs::pastLineEnd(k, e) - window.data());
            skipping = false;
            ++linesBefore;
            rules.skippedLine();
            checked = 0;
            if (k == e) return;
            continue;
        }
        const char* safe = atEnd ? e : afterLastLineEnd(b, e);
        if (safe != b) feed(b, safe);
        if (atEnd) return;
        if (!active) continue;  // count what is left
        checked = window.size() - pos;
        if (checked > kLongComment && window[pos] == 'c') {
            skipping = true;
            continue;
        }
        return;
    }
}

// Just past the last line end of [b, e) that the text after e cannot change
// (not a carriage return at e - 1, which a line feed may follow); b when
// there is none. The first `checked` bytes, but the last of them, were
// looked at before.
const char* TextFeeder::afterLastLineEnd(const char* b, const char* e) const {
    const char* low = b + (checked > 0 ? checked - 1 : 0);
    for (const char* k = e; k != low;) {
        --k;
        if (isLineEnd(*k) && !(*k == '\r' && k + 1 == e)) return k + 1;
    }
    return b;
}

void TextFeeder::feed(const char* b, const char* safe) {
    try {
        active = rules.feed(b, safe);
    } catch (const std::bad_alloc&) {
        active = false;
        outOfMemory = true;
    }
    if (active)
        linesBefore = rules.lineNumber();
    else
        linesBefore += dimacs::countLineEnds(b, safe);
    pos = static_cast<size_t>(safe - window.data());
    checked = 0;
}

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
                uint64_t memoryLimit) {
    formula = Formula{};
    if (const void* nul = std::memchr(data, '\0', size)) {
        ReadResult r;
        r.message = nulByteMessage(
            name, 1 + uint64_t{dimacs::countLineEnds(data, static_cast<const char*>(nul))});
        return r;
    }
    LineReader rules(name, formula, memoryLimit);
    rules.feed(data, data + size);
    return rules.finish();
}

ReadResult readFile(const char* filename, const std::string& name, Formula& formula,
                    uint64_t memoryLimit) {
    formula = Formula{};
    try {
        TextFeeder feeder(name, formula, memoryLimit);
        ReadResult r;
        std::vector<std::string> warnings;
        if (!readInputText(filename, name, ReadProgress(), feeder, r.message, warnings)) return r;
        r = feeder.finish();
        if (r.ok) r.notes.insert(r.notes.begin(), warnings.begin(), warnings.end());
        return r;
    } catch (const std::bad_alloc&) {
        ReadResult r;
        r.message = name + ": out of memory while loading the formula";
        return r;
    }
}

ReadResult readInBlocks(const char* data, size_t size, size_t block, const std::string& name,
                        Formula& formula, uint64_t memoryLimit) {
    formula = Formula{};
    block = std::max<size_t>(block, 1);
    TextFeeder feeder(name, formula, memoryLimit);
    ReadResult r;
    try {
        for (size_t at = 0; at < size; at += block) {
            const size_t n = std::min(block, size - at);
            std::memcpy(feeder.room(n), data + at, n);
            if (!feeder.commit(n, r.message)) return r;
        }
    } catch (const std::bad_alloc&) {
        r.message = name + ": out of memory while reading the file";
        return r;
    }
    return feeder.finish();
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
