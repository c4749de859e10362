/*
 * Turns an assignment into wrapped text lines. The four-argument form does the work in the
 * caller's string; the other two run it without a stop, so neither can end early, and one of them
 * writes the result to a stream.
 */
#include "Witness.h"

namespace {

constexpr size_t kLineLimit = 78;
// Variables written between two polls of the stop.
constexpr uint32_t kPolledVariables = 1u << 16;

}  // namespace

std::string formatWitness(const bool* assignment, uint32_t nVars) {
    std::string out;
    formatWitness(assignment, nVars, out, nullptr);
    return out;
}

bool formatWitness(const bool* assignment, uint32_t nVars, std::string& out,
                   const std::function<bool()>& stop) {
    out.clear();
    out.reserve(static_cast<size_t>(nVars) * 8 + 16);
    size_t lineStart = 0;
    out += "v";
    auto add = [&](const char* token, size_t n) {
        // The 1 is the space before the token: a line of 75 characters takes "-7" and reaches 78,
        // one of 76 wraps first.
        if (out.size() - lineStart + 1 + n > kLineLimit) {
            out += "\nv";
            lineStart = out.size() - 1;
        }
        out += ' ';
        out.append(token, n);
    };
    char digits[16];
    for (uint32_t v = 1; v < nVars; ++v) {
        // First reached at v = 65536, so `stop` is not asked at all when nVars is 65536 or less.
        if (stop && v % kPolledVariables == 0 && stop()) {
            out.clear();
            return false;
        }
        // The literal's decimal digits, right to left.
        char* end = digits + sizeof digits;
        char* p = end;
        for (uint32_t n = v; n != 0; n /= 10) *--p = static_cast<char>('0' + n % 10);
        if (!assignment[v]) *--p = '-';
        add(p, static_cast<size_t>(end - p));
    }
    add("0", 1);
    out += '\n';
    return true;
}

void printWitness(std::FILE* out, const bool* assignment, uint32_t nVars) {
    std::string text = formatWitness(assignment, nVars);
    std::fwrite(text.data(), 1, text.size(), out);
}
