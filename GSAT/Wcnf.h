#ifndef GSAT_WCNF_H
#define GSAT_WCNF_H

// Weighted partial MaxSAT formulas (WCNF) and their reader.
//
// Two forms are read, told apart by their content:
// - with a problem line `p wcnf VARIABLES CLAUSES [TOP]`: every clause starts
//   with its weight, a weight of TOP or more marks a hard clause (without TOP
//   every clause is soft);
// - without a problem line: a hard clause starts with `h`, a soft one with
//   its weight, from 1 to 2^63 - 1; the variables are those that occur.
// A clause ends at its 0 wherever the lines end (a clause may span lines, and
// a line may hold several). Lines starting with `c` are comments; a line `%`
// ends the text. A weight is a whole positive decimal integer. Costs are sums
// of weights and are kept exactly, in 128 bits.
//
// Messages follow the CNF reader's: a failure names the input and the line,
// and quotes the offending text; notes and warnings are whole "c ..." lines.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "StopPoll.h"

namespace wcnf {

__extension__ typedef unsigned __int128 Cost;

// The decimal digits of a cost.
std::string costText(Cost cost);

// Weight 0 marks a hard clause.
constexpr uint64_t kHard = 0;

struct Formula {
    uint32_t nVars = 0;
    std::vector<int32_t> literals;  // the clauses' literals, one clause after another
    std::vector<uint64_t> start =
        std::vector<uint64_t>(1, 0);  // clause c: [start[c], start[c + 1])
    std::vector<uint64_t> weight;     // kHard, or the soft clause's weight
    bool problemLine = false;         // the form with `p wcnf`
    uint64_t top = 0;                 // its TOP (0: none given)

    uint64_t clauses() const { return weight.size(); }
    void addClause(uint64_t w, const int32_t* lits, size_t n);
};

// Whether text in memory is WCNF: a `p wcnf` line before anything but
// comments, or no problem line and a first clause line that starts with `h`
// or with a weight followed by a blank (a CNF clause line without a problem
// line is refused by the CNF reader, so nothing it reads changes).
bool looksLikeWcnf(const char* data, size_t size);

struct ReadResult {
    bool ok = false;
    std::string message;             // when !ok
    std::vector<std::string> notes;  // "c warning: ..." lines
    bool stopped = false;            // `stop` said stop (not ok, no message)
};

// Reads WCNF text; `name` is how messages name the input; `memoryLimit`
// bounds the variables a file without a problem line may make the search
// allocate (0: none). `stop`, when set, is asked as the lines are read
// (Stage::PARSING).
ReadResult read(const char* data, size_t size, const std::string& name, Formula& formula,
                uint64_t memoryLimit = 0, const StagePoll& stop = StagePoll());

// The cost of an assignment (indexed by variable, entry 0 unused): the
// weights of the soft clauses it falsifies; `hardFalse` counts the hard
// clauses it falsifies.
Cost costOf(const Formula& formula, const std::vector<bool>& model, uint64_t& hardFalse);

}  // namespace wcnf

#endif
