#ifndef GSAT_WITNESS_H
#define GSAT_WITNESS_H

#include <cstdint>
#include <cstdio>
#include <string>

// The satisfying assignment in the competition form: "v " lines holding the
// literals of variables 1 .. nVars-1 (v when true, -v when false), ended by 0,
// no line longer than 78 characters.
std::string formatWitness(const bool* assignment, uint32_t nVars);
void printWitness(std::FILE* out, const bool* assignment, uint32_t nVars);

#endif
