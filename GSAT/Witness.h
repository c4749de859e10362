#ifndef GSAT_WITNESS_H
#define GSAT_WITNESS_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// The satisfying assignment in the competition form: "v " lines holding the
// literals of variables 1 .. nVars-1 (v when true, -v when false), ended by 0,
// no line longer than 78 characters.
std::string formatWitness(const bool* assignment, uint32_t nVars);
// The same into `out`, `stop` (when set) asked every so many variables:
// false, `out` empty, when it said stop.
bool formatWitness(const bool* assignment, uint32_t nVars, std::string& out,
                   const std::function<bool()>& stop);
void printWitness(std::FILE* out, const bool* assignment, uint32_t nVars);

#endif
