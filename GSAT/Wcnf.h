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
//
// The text is read as it comes, whole lines at a time, as the CNF reader
// reads it: a file is never held whole, a comment line too long to be kept
// is skipped as it comes, and any other line is held until its end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PodVector.h"
#include "ReaderInput.h"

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
};

// Reads WCNF text held in memory; `name` is how messages name the input;
// `memoryLimit` bounds the variables a file without a problem line may make
// the search allocate (0: none).
ReadResult read(const char* data, size_t size, const std::string& name, Formula& formula,
                uint64_t memoryLimit = 0);

// The reading rules over lines as they come.
class LineReader {
  public:
    LineReader(const std::string& name, Formula& formula, uint64_t memoryLimit);
    // Reads the lines of [b, e): each ends with its line end but the text's
    // last line, which may end at e. Returns whether more text is wanted:
    // false once a line is refused or the end line '%' has come.
    bool feed(const char* b, const char* e);
    // A comment line the caller skipped, too long to be kept.
    void skippedLine() { ++line; }
    // The lines read so far.
    uint64_t lineNumber() const { return line; }
    // At the text's end: the result, with the formula complete when ok.
    ReadResult finish();

  private:
    const char* readLine(const char* p, const char* e);
    bool problem(const char* b, const char* e);
    bool fits(uint64_t vars, const char* b, const char* e);
    bool weightToken(const char* p, const char* t, const char* lineBegin, const char* e);
    bool refuse(std::string text);
    void endClause();
    std::string where() const;

    std::string name;
    Formula& f;
    uint64_t memoryLimit;
    uint64_t line = 0;
    uint64_t declaredClauses = 0;
    uint64_t clauseLine = 0;
    uint64_t weight = 0;
    bool started = false;  // a clause line or the problem line was seen
    bool inClause = false;
    bool done = false;
    std::string message;  // the refusal, once done with one
};

// The text of an input, block by block as it is read or decoded, through the
// reading rules: whole lines go to the rules as they come, the last partial
// line waits for the rest (within the memory allowed: beyond it, the sink's
// room throws std::bad_alloc). Once the rules need no more text, the rest is
// still taken, its line ends counted for the message a NUL byte gets.
class TextFeeder : public TextSink {
  public:
    // `memoryLimit` as for read(); it bounds the line held too (0: the
    // machine's memory).
    TextFeeder(const std::string& name, Formula& formula, uint64_t memoryLimit);
    char* room(size_t n) override;
    bool commit(size_t n, std::string& message) override;
    // At the text's end (its last line need not end with a line end), once
    // every block is committed: the result.
    ReadResult finish();

  private:
    void process(bool atEnd);
    void feed(const char* b, const char* safe);
    const char* afterLastLineEnd(const char* b, const char* e) const;

    std::string name;
    LineReader rules;
    uint64_t windowLimit;
    PodVector<char> window;
    size_t pos = 0;            // the first byte not yet read by the rules
    size_t checked = 0;        // bytes of the partial line looked at for a line end
    uint64_t linesBefore = 0;  // the line ends before pos
    bool active = true;        // the rules still read
    bool skipping = false;     // inside a comment line too long to keep
    bool outOfMemory = false;
};

// Reads a file (or pipe or device; "-" is the standard input) to its end,
// decompressing it when it is compressed, as TextFeeder reads it.
ReadResult readFile(const char* filename, const std::string& name, Formula& formula,
                    uint64_t memoryLimit = 0);

// Reads text held in memory as readFile reads a file: handed on in blocks of
// `block` bytes. The result is read()'s, whatever the block size.
ReadResult readInBlocks(const char* data, size_t size, size_t block, const std::string& name,
                        Formula& formula, uint64_t memoryLimit = 0);

// The cost of an assignment (indexed by variable, entry 0 unused): the
// weights of the soft clauses it falsifies; `hardFalse` counts the hard
// clauses it falsifies.
Cost costOf(const Formula& formula, const std::vector<bool>& model, uint64_t& hardFalse);

}  // namespace wcnf

#endif
