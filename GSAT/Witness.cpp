#include "Witness.h"

namespace {
constexpr size_t kLineLimit = 78;
}

std::string formatWitness(const bool* assignment, uint32_t nVars) {
    std::string out;
    out.reserve(static_cast<size_t>(nVars) * 8 + 16);
    size_t lineStart = 0;
    out += "v";
    auto add = [&](const std::string& token) {
        if (out.size() - lineStart + 1 + token.size() > kLineLimit) {
            out += "\nv";
            lineStart = out.size() - 1;
        }
        out += ' ';
        out += token;
    };
    std::string token;
    for (uint32_t v = 1; v < nVars; ++v) {
        token = assignment[v] ? std::to_string(v) : "-" + std::to_string(v);
        add(token);
    }
    add("0");
    out += '\n';
    return out;
}

void printWitness(std::FILE* out, const bool* assignment, uint32_t nVars) {
    std::string text = formatWitness(assignment, nVars);
    std::fwrite(text.data(), 1, text.size(), out);
}
