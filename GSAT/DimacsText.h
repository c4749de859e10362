#ifndef GSAT_DIMACSTEXT_H
#define GSAT_DIMACSTEXT_H

// The characters, numbers and lines of DIMACS text, as both reading rules see
// them (see DimacsRules.h), and the quoting of text in messages.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace dimacs {

inline bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}
inline uint64_t magnitudeOf(int value) {
    return value < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(value))
                     : static_cast<uint64_t>(value);
}

// Blanks separate tokens within a line: space, tab, form feed and vertical
// tab. A line ends at a carriage return, a line feed, or both in that order.
inline bool isLineBlank(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}
inline bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

enum class Conversion { OK, INVALID, OUT_OF_RANGE };

// The one number parser: an optional sign and at least one decimal digit,
// from p on, with a value within int. Leaves p just past the digits (past
// every digit, also when out of range); on INVALID p is left as it was.
inline Conversion parseNumber(const char*& p, const char* e, int& value) {
    const char* q = p;
    bool negative = false;
    if (q < e && (*q == '+' || *q == '-')) negative = *q++ == '-';
    if (q == e || !isDigit(*q)) return Conversion::INVALID;
    uint64_t magnitude = 0;
    for (; q < e && isDigit(*q); ++q)
        if (magnitude <= 2147483648u) magnitude = magnitude * 10 + static_cast<unsigned>(*q - '0');
    p = q;
    if (magnitude > (negative ? 2147483648u : 2147483647u)) return Conversion::OUT_OF_RANGE;
    value =
        negative ? static_cast<int>(-static_cast<int64_t>(magnitude)) : static_cast<int>(magnitude);
    return Conversion::OK;
}

// Reads the token at p (not a blank), which ends at the next blank or line
// end, as a whole decimal integer; te is set to the token's end.
inline Conversion readInteger(const char* p, const char* stop, const char*& te, int& value) {
    const char* q = p;
    const Conversion r = parseNumber(q, stop, value);
    if (q != stop && !isLineBlank(*q) && !isLineEnd(*q)) {
        while (q != stop && !isLineBlank(*q) && !isLineEnd(*q)) ++q;
        te = q;
        return Conversion::INVALID;
    }
    te = q;
    return r;
}

// At most kQuoteCap characters of [b, e), control and non-ASCII bytes escaped.
std::string quote(const char* b, const char* e);

// "1 clause", "2 clauses".
std::string plural(uint64_t n, const char* one, const char* many);

struct Line {
    const char* begin;
    const char* end;  // the line end (a carriage return, a line feed, or the text's end)
    uint32_t number;
};

// The position just past the line end at p (a carriage return, a line feed,
// or both in that order); p itself at the text's end.
inline const char* pastLineEnd(const char* p, const char* stop) {
    if (p == stop) return p;
    if (*p == '\r' && p + 1 != stop && p[1] == '\n') return p + 2;
    return p + 1;
}

// The line ends in [b, e), a carriage return and line feed counting once.
inline uint32_t countLineEnds(const char* b, const char* e) {
    uint32_t n = 0;
    for (const char* p = b; p != e; ++p) n += *p == '\n' ? (p == b || p[-1] != '\r') : *p == '\r';
    return n;
}

// Walks the text line by line; a line ends at a carriage return, a line
// feed, or both in that order, which it excludes.
class LineCursor {
  public:
    LineCursor(const char* data, const char* stop, uint32_t number = 0)
        : pos(data), stop(stop), number(number) {}
    uint32_t lineNumber() const { return number; }
    bool next(Line& line) {
        if (pos >= stop) return false;
        const char* e = pos;
        while (e != stop && !isLineEnd(*e)) ++e;
        line = {pos, e, ++number};
        pos = pastLineEnd(e, stop);
        return true;
    }

  private:
    const char* pos;
    const char* stop;
    uint32_t number;
};

}  // namespace dimacs

#endif
