#ifndef GSAT_SOLVERDEFAULTS_H
#define GSAT_SOLVERDEFAULTS_H

// The defaults of the tuning parameters that the search core holds itself;
// the options table (GSAT.cpp) gives them to the command line.
namespace defaults {
constexpr float kGreedyFactor = 0.8f;  // chance of heuristic 4's greedy choice
constexpr float kGwFactor = 0.5f;      // chance of heuristic 6's GSAT choice
constexpr float kNoise = 0.567f;       // WalkSAT/SKC noise
constexpr float kCb = 0.0f;            // probSAT cb; 0: by the longest clause
constexpr float kEps = 0.9f;           // probSAT eps
}  // namespace defaults

#endif
