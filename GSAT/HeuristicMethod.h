#ifndef GSAT_HEURISTICMETHOD_H
#define GSAT_HEURISTICMETHOD_H

// How the next variable to flip is chosen. Values 0..6 are drawn at random per
// try and printed as integers; 7 and above are only ever selected explicitly.
// Any other value chooses index 0, which belongs to no variable (a lost step).
enum HeuristicMethod : int {
    FIRST_BEST = 0,    // GSAT: lowest-numbered variable with the best flip score
    RND_BEST = 1,      // GSAT: uniformly random among the best
    RND_DIST = 2,      // random, weighted by e^(score - min + 1)
    RND = 3,           // uniformly random index
    RND_GREEDY = 4,    // RND_BEST with probability greedyFactor, else RND_DIST
    WALK_SAT = 5,      // best variable of a random false clause
    GSAT_WSAT = 6,     // RND_BEST with probability gwFactor, else WALK_SAT
    PROB_SAT = 7,      // probSAT (Balint and Schoening 2012)
    WALK_SAT_SKC = 8,  // WalkSAT/SKC (Selman, Kautz and Cohen 1994)
    NOVELTY_PLUS = 9,  // Novelty+ with adaptive noise (Hoos 1999, 2002)
    WALK_SAT_LM = 10,  // WalkSAT with linear-make tie-breaking (Cai, Luo and Su 2015)
    CC_SWT = 11,       // configuration checking with aspiration and SWT clause weights
};

// Number of heuristics drawn at random at the start of a try (0..6).
constexpr int kDrawnHeuristics = 7;
// Largest value an explicit heuristic option may take.
constexpr int kLastHeuristic = CC_SWT;

// The names by which gsat and the library take the heuristics, indexed by
// value.
constexpr const char* kHeuristicNames[kLastHeuristic + 1] = {
    "first-best",   "random-best", "distribution", "random",   "greedy-mix", "walksat",
    "gsat-walksat", "probsat",     "walksat-skc",  "novelty+", "walksatlm",  "ccswt",
};

#endif
