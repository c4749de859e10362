#ifndef GSAT_DIMACSTEXT_H
#define GSAT_DIMACSTEXT_H

// The characters, numbers and lines of DIMACS text, as both reading rules see
// them (see DimacsRules.h), and the quoting of text in messages.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace dimacs {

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

// The acceptance rule of std::stoi on one token [b, e): leading blanks, then
// a number; whatever follows its digits is ignored.
inline Conversion convertLeading(const char* b, const char* e, int& value) {
    while (b < e && isBlank(*b)) ++b;
    return parseNumber(b, e, value);
}

// At most kQuoteCap characters of [b, e), control and non-ASCII bytes escaped.
std::string quote(const char* b, const char* e);

// "1 clause", "2 clauses".
std::string plural(uint64_t n, const char* one, const char* many);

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

}  // namespace dimacs

#endif
