// Arbitrary bytes through the WCNF reader: read whole, block by block as a
// file is read, and handed on by the CNF file entry once its first line looks
// like WCNF, which must all give the same result. Whatever loads must hold
// exactly the clauses of a plain reading of the two forms (computed here
// without the reader's code); the formula is then searched for a few flips,
// and the search's kept costs must match a recount.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DimacsReader.h"
#include "MaxSatSearch.h"
#include "ReaderInput.h"
#include "Wcnf.h"

namespace {

struct PlainClause {
    bool hard;
    uint64_t weight;
    std::vector<long> literals;
    bool operator==(const PlainClause& o) const {
        return hard == o.hard && weight == o.weight && literals == o.literals;
    }
};

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

// The plain reading of an accepted text: lines end at CR or LF; comment lines
// and the problem line are skipped, whose fifth token is TOP; reading stops at
// a line that starts with %; each clause is a weight (or h) and literals up to
// a 0, over as many lines as it takes; a last clause may lack its 0.
std::vector<PlainClause> plainReading(const char* p, const char* e) {
    std::vector<PlainClause> clauses;
    uint64_t top = 0;
    bool open = false;
    PlainClause clause{};
    while (p < e) {
        const char* le = p;
        while (le < e && *le != '\n' && *le != '\r') ++le;
        const std::string line(p, le);
        p = le + 1;
        if (!line.empty() && line[0] == '%') break;
        if (!line.empty() && line[0] == 'c') continue;
        if (!line.empty() && line[0] == 'p') {
            std::vector<std::string> tokens;
            for (size_t i = 0; i < line.size();) {
                while (i < line.size() && blank(line[i])) ++i;
                size_t j = i;
                while (j < line.size() && !blank(line[j])) ++j;
                if (j > i) tokens.push_back(line.substr(i, j - i));
                i = j;
            }
            if (tokens.size() == 5) top = std::strtoull(tokens[4].c_str(), nullptr, 10);
            continue;
        }
        const char* q = line.c_str();
        while (true) {
            while (blank(*q)) ++q;
            if (*q == '\0') break;
            char* end = nullptr;
            if (!open) {
                open = true;
                clause = PlainClause{};
                if (*q == 'h') {
                    clause.hard = true;
                    ++q;
                    continue;
                }
                clause.weight = std::strtoull(q, &end, 10);
                clause.hard = top != 0 && clause.weight >= top;
                if (clause.hard) clause.weight = 0;
                q = end;
                continue;
            }
            const long v = std::strtol(q, &end, 10);
            q = end;
            if (v != 0) {
                clause.literals.push_back(v);
                continue;
            }
            clauses.push_back(clause);
            open = false;
        }
    }
    if (open) clauses.push_back(clause);
    return clauses;
}

bool sameFormula(const wcnf::Formula& a, const wcnf::Formula& b) {
    return a.nVars == b.nVars && a.problemLine == b.problemLine && a.top == b.top &&
           a.literals == b.literals && a.start == b.start && a.weight == b.weight;
}

bool sameResult(const wcnf::ReadResult& a, const wcnf::ReadResult& b) {
    return a.ok == b.ok && a.message == b.message && a.notes == b.notes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const uint64_t limit = 2u << 20;  // keeps the variables, and so each try, small
    wcnf::Formula whole;
    const wcnf::ReadResult r = wcnf::read(text, size, "fuzz.wcnf", whole, limit);
    if (!r.ok && r.message.empty()) std::abort();  // a failure always says why

    // Block by block, as a file is read.
    wcnf::Formula blocks;
    const wcnf::ReadResult b =
        wcnf::readInBlocks(text, size, 1 + size % 13, "fuzz.wcnf", blocks, limit);
    if (!sameResult(b, r) || (r.ok && !sameFormula(blocks, whole))) std::abort();

    // Through the CNF file entry, which hands the text on once it looks like
    // WCNF (a NUL byte may end the reading before that is told).
    if (wcnf::looksLikeWcnf(text, size)) {
        wcnf::Formula handed;
        std::unique_ptr<wcnf::TextFeeder> feeder;
        ReadOptions options;
        options.name = "fuzz.wcnf";
        options.divertLooks = wcnf::looksLikeWcnf;
        options.divertStream = [&]() -> TextSink* {
            feeder = std::make_unique<wcnf::TextFeeder>("fuzz.wcnf", handed, limit);
            return feeder.get();
        };
        const ReadResult cnf = readDimacsInBlocks(text, size, 1 + size % 7, options);
        if (!cnf.ok) {
            if (r.ok || cnf.message != r.message) std::abort();
        } else {
            if (!cnf.diverted || feeder == nullptr) std::abort();
            const wcnf::ReadResult h = feeder->finish();
            if (!sameResult(h, r) || (r.ok && !sameFormula(handed, whole))) std::abort();
        }
    }
    if (!r.ok) return 0;

    // The clauses of the plain reading.
    const std::vector<PlainClause> plain = plainReading(text, text + size);
    if (plain.size() != whole.clauses() || whole.start.size() != whole.clauses() + 1 ||
        whole.start.back() != whole.literals.size())
        std::abort();
    for (uint64_t c = 0; c < whole.clauses(); ++c) {
        PlainClause read{whole.weight[c] == wcnf::kHard, whole.weight[c], {}};
        for (uint64_t i = whole.start[c]; i < whole.start[c + 1]; ++i) {
            const long l = whole.literals[i];
            if (l == 0 || static_cast<uint64_t>(l < 0 ? -l : l) > whole.nVars) std::abort();
            read.literals.push_back(l);
        }
        if (!(read == plain[c])) std::abort();
    }

    // A few flips of the weighted search: its kept costs against a recount.
    if (whole.nVars > 5000 || whole.literals.size() > 20000) return 0;
    const maxsat::Instance instance(whole);
    maxsat::Settings settings;
    settings.seed = 1 + size;
    settings.flipLimit = 200;
    maxsat::Search search(instance, settings);
    search.run();
    if (!search.consistent()) std::abort();
    if (search.found()) {
        uint64_t hardFalse = 0;
        if (wcnf::costOf(whole, search.best(), hardFalse) != search.bestCost() || hardFalse != 0)
            std::abort();
    }
    return 0;
}
