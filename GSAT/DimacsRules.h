#ifndef GSAT_DIMACSRULES_H
#define GSAT_DIMACSRULES_H

// The reading rules of DIMACS CNF text, and their messages.
//
// Both rules see the same lines and tokens. A line ends at a carriage
// return, a line feed, or both in that order; space, tab, form feed and
// vertical tab are blanks, which separate tokens. A line is classified by its
// first character: c a comment, p the problem line (`p cnf VARIABLES
// CLAUSES`), % the end line (everything after it is ignored), a line of
// blanks is nothing, anything else holds clause tokens, each a whole decimal
// integer with an optional sign. Before the problem line only comments and
// blank lines may stand.
//
// The line rule, the one this solver has always used, reads every clause
// line as exactly one clause: its literals are the line's non-zero tokens,
// a 0 being skipped wherever it stands. The token-stream rule is the standard
// DIMACS reading: clauses end at 0, whatever the lines, a last clause may
// lack its 0, and a 0 right after another is an empty clause.
//
// For every well-formed file (each clause on one line, ended by its 0) the two
// give the same clauses, and the text is read once. Otherwise it is read by
// both, and the clauses are compared: where they are the same, the line
// rule's reading stands (with its warnings); where they differ, the token
// stream's is kept when it yields exactly the declared clause count (with a
// note saying so), and the file is refused otherwise, naming the first line
// where the two readings part.
//
// Messages are returned, not printed: a failure message has no trailing line
// feed (the caller ends the line); notes and warnings are whole lines without
// their line feed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DimacsReader.h"
#include "Problem.h"

// Comment text is kept but never read by the solver; past this size it is
// dropped, so that a file of huge comment lines cannot exhaust memory. A
// comment line longer than this is never kept.
constexpr size_t kKeptCommentBytes = size_t{1} << 20;

// A part of the text read apart from the rest, on a thread of its own, as
// clause lines of the one-clause-per-line form: each a list of literals
// ended by a single 0, or a blank line. Where the part holds anything else,
// it is not regular, and the reader reads it in sequence.
struct RegularPart {
    Formulae clauses;
    bool regular = true;
    uint32_t lines = 0;           // the lines of the part
    uint32_t lastClauseLine = 0;  // within the part (from 1), 0: none
    uint32_t emptyClauses = 0;    // lines holding a 0 alone
    uint32_t firstEmptyLine = 0;  // within the part
};

// Reads the whole lines of [b, e) into `part`, for literals below nVars.
// Throws std::bad_alloc.
// With a pacer, it is told of each line: when it says stop, the part ends
// there (the pacer's stopped(); the part is not to be taken).
void readRegularPart(const char* b, const char* e, uint32_t nVars, RegularPart& part,
                     StagePacer* pacer = nullptr);

// Both rules reading the text as it comes, whole lines at a time, in one
// pass: the token stream is read alongside the line rule from the first line
// where the two may part, so the text need not be kept.
class DimacsLineReader {
  public:
    DimacsLineReader(const ReadOptions& options, Problem& problem);
    ~DimacsLineReader();
    DimacsLineReader(const DimacsLineReader&) = delete;
    DimacsLineReader& operator=(const DimacsLineReader&) = delete;

    // The bytes of text known to follow the lines given next (0 when not
    // known): room for the clauses is reserved from it.
    void setTextAfter(uint64_t bytes);
    // Reads the lines of [b, e), which ends just past a line end or at the
    // text's end. False once no further text can change the reading (the
    // reading failed, or both rules have read their last line); the caller
    // may then stop giving lines. Throws std::bad_alloc.
    bool feed(const char* b, const char* e);
    // A comment line longer than kKeptCommentBytes, which the caller skipped.
    bool longComment();
    // Whether the next lines, were they regular clause lines, could be read
    // apart (the problem line read, every clause line so far regular, room
    // for more clauses), and the bound of their literals.
    bool takesRegularLines() const;
    uint32_t variableBound() const;
    // Takes a regular part read apart, as if its lines had been read in turn;
    // false (and nothing taken) when the reading in turn could differ (more
    // clauses than declared, the memory limit reached): the caller then feeds
    // the part's text.
    bool takeRegularPart(const RegularPart& part);
    // The lines read so far.
    uint32_t lineNumber() const;
    // At the text's end: false with `message` set when the text cannot be
    // modelled. Throws std::bad_alloc.
    bool finish(std::string& message, std::vector<std::string>& notes);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// "NAME:LINE: NUL byte: not a text file".
std::string nulByteMessage(const std::string& name, uint64_t line);

// Reads the text's problem line and clauses into `problem` (its counts,
// comments, clauses and end-line flag; the builder does the rest). False
// with `message` set when the text cannot be modelled.
bool readDimacsRules(const char* data, size_t size, const ReadOptions& options, Problem& problem,
                     std::string& message, std::vector<std::string>& notes);

// The memory the problem and `workers` search states need, in bytes.
uint64_t loadedBytes(uint64_t nVars, uint64_t nClauses, uint64_t nLiterals, unsigned workers);

#endif
