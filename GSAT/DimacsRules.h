#ifndef GSAT_DIMACSRULES_H
#define GSAT_DIMACSRULES_H

// The reading rules of DIMACS CNF text, and their messages.
//
// Two rules read the clauses. The line rule, applied first, is the one this
// solver has always used: a line is classified by its first character (c
// comment, p problem line, % end line, anything else a clause line once the
// problem line was seen); every clause line is exactly one clause, its tokens
// split on runs of spaces and converted like std::stoi (leading blanks, sign,
// digits, the rest of the token ignored); a 0 is skipped and does not end the
// clause. The token-stream rule is the standard DIMACS reading: clauses end at
// 0 and any blank separates tokens, whatever the lines; comment lines and
// everything from the end line on are skipped. It applies when the line rule's
// clause-line count does not match the declared clause count (a clause written
// over several lines, or several clauses on one line), and its clauses are
// kept when it yields exactly the declared count, with a note saying so.
//
// Messages are returned, not printed: a failure message has no trailing line
// feed (the caller ends the line); notes and warnings are whole lines without
// their line feed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DimacsReader.h"
#include "Problem.h"

// Reads the text's problem line and clauses into `problem` (its counts,
// comments, clauses and end-line flag; the builder does the rest). False
// with `message` set when the text cannot be modelled.
bool readDimacsRules(const char* data, size_t size, const ReadOptions& options, Problem& problem,
                     std::string& message, std::vector<std::string>& notes);

// The memory the problem and `workers` search states need, in bytes.
uint64_t loadedBytes(uint64_t nVars, uint64_t nClauses, uint64_t nLiterals, unsigned workers);

#endif
