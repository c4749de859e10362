// The flip choices. Which random draw happens when, and when none happens at
// all, is part of the behaviour: a seeded run replays exactly. Every draw
// comes from the formula's own engine.
#include <array>
#include <climits>
#include <cmath>
#include <limits>

#include "CFormula.h"

namespace {

// Single-precision e^k for integer k >= 1; from 89 on it is infinite.
constexpr int kExpCap = 89;
const std::array<float, kExpCap + 1>& exponentials() {
    static const std::array<float, kExpCap + 1> table = [] {
        std::array<float, kExpCap + 1> t{};
        for (int k = 0; k <= kExpCap; ++k) t[k] = std::exp(static_cast<float>(k));
        return t;
    }();
    return table;
}

inline uint32_t variableOf(Literal l) {
    return static_cast<uint32_t>(l < 0 ? -l : l);
}

}  // namespace

FillMethod CFormula::getRandomMethod() {
    return static_cast<FillMethod>(rndMethod(rndEngine));
}

HeuristicMethod CFormula::getRandomHeuristic() {
    return static_cast<HeuristicMethod>(rndHeuristic(rndEngine));
}

bool CFormula::takeBestChoice() {
    return rndReal(rndEngine) <= greedyFactor;
}

bool CFormula::takeGW() {
    return rndReal(rndEngine) <= gwFactor;
}

uint32_t CFormula::drawPosition(uint32_t count) {
    float r = rndReal(rndEngine);
    // Past 2^24 the single-precision product can round up to count itself.
    uint32_t position = static_cast<uint32_t>(static_cast<float>(count) * r);
    return position < count ? position : count - 1;
}

void CFormula::evalMove(int& min, int& max) {
    min = INT_MAX;
    max = 0;
    if (nVars < 2) return;
    state.require(SearchState::MAKE);
    if (evalArray.size() != nVars) evalArray.resize(nVars);
    for (uint32_t v = 1; v < nVars; ++v) {
        int score = state.scoreOf(v);
        evalArray[v] = score;
        if (score > max) max = score;
        if (score < min) min = score;
    }
}

std::vector<int> CFormula::evalUnsatClause(int clIndex, int& min, int& max) {
    min = INT_MAX;
    max = 0;
    std::vector<int> scores;
    state.require(SearchState::MAKE);
    for (Literal l : problem->cFormula[static_cast<uint32_t>(clIndex)]) {
        int score = state.scoreOf(variableOf(l));
        scores.push_back(score);
        if (score > max) max = score;
        if (score < min) min = score;
    }
    return scores;
}

// GSAT: the variables of best score, the lowest one or one drawn uniformly.
int CFormula::getBestChoice(bool retFirst) {
    state.require(SearchState::BEST);
    if (state.scansForBest()) return scanBestChoice(retFirst);
    const BestTracker& best = state.bestVariables();
    const uint32_t count = best.count();
    if (count == 0) return 0;
    if (retFirst || count == 1) return static_cast<int>(best.select(0));
    return static_cast<int>(best.select(drawPosition(count)));
}

// The same choice by scanning every gain: the best, how many reach it, then
// the chosen one of them in increasing index.
int CFormula::scanBestChoice(bool retFirst) {
    if (nVars < 2) return 0;
    const int* gain = state.gains();
    int top = INT_MIN;
    for (uint32_t v = 1; v < nVars; ++v) top = gain[v] > top ? gain[v] : top;
    uint32_t count = 0;
    for (uint32_t v = 1; v < nVars; ++v) count += gain[v] == top;
    uint32_t chosen = retFirst || count == 1 ? 0 : drawPosition(count);
    for (uint32_t v = 1;; ++v)
        if (gain[v] == top && chosen-- == 0) return static_cast<int>(v);
}

// A variable drawn with probability proportional to its weight, e^(score -
// min + 1) (or score - min + 1), by a cumulative pass in single precision in
// increasing variable order; the rounding of that pass is part of the
// behaviour. Weights depend only on the integer score - min + 1, so the
// weights and their quotients by the normaliser come from small tables.
int CFormula::getRndBest(bool exponential) {
    state.require(SearchState::MAKE);
    const float r = rndReal(rndEngine);
    if (nVars <= 1) return 0;
    const int* gain = state.gains();
    int minGain = INT_MAX, maxGain = INT_MIN;
    for (uint32_t v = 1; v < nVars; ++v) {
        minGain = gain[v] < minGain ? gain[v] : minGain;
        maxGain = gain[v] > maxGain ? gain[v] : maxGain;
    }
    const int base = 1 - minGain;  // weight index of variable v: gain[v] + base >= 1
    if (!exponential) {
        float normalizer = 0.0f;
        for (uint32_t v = 1; v < nVars; ++v) normalizer += static_cast<float>(gain[v] + base);
        float cum = 0.0f;
        for (uint32_t v = 1; v < nVars; ++v) {
            cum += static_cast<float>(gain[v] + base) / normalizer;
            if (r < cum) return static_cast<int>(v);
        }
        return 0;
    }
    // e^89 is not representable: the normaliser overflows, no variable qualifies.
    if (static_cast<int64_t>(maxGain) + base >= kExpCap) return 0;
    const std::array<float, kExpCap + 1>& weight = exponentials();
    float normalizer = 0.0f;
    for (uint32_t v = 1; v < nVars; ++v) normalizer += weight[gain[v] + base];
    if (!(normalizer <= std::numeric_limits<float>::max())) return 0;
    std::array<float, kExpCap + 1> quotient;
    const int top = maxGain + base;
    for (int k = 1; k <= top; ++k) quotient[k] = weight[k] / normalizer;
    float cum = 0.0f;
    for (uint32_t v = 1; v < nVars; ++v) {
        cum += quotient[gain[v] + base];
        if (r < cum) return static_cast<int>(v);
    }
    return 0;
}

int CFormula::getUnsatClause(bool retFirst) {
    state.require(SearchState::FALSE_SET);
    const FalseClauseSet& falseClauses = state.falseClauses();
    const uint32_t count = falseClauses.size();
    if (count == 0) return -1;
    if (retFirst || count == 1) return static_cast<int>(falseClauses.select(0));
    return static_cast<int>(falseClauses.select(drawPosition(count)));
}

int CFormula::randomFalseClause() {
    if ((state.tracked() & SearchState::FALSE_LIST) == 0) return getUnsatClause(false);
    const uint32_t count = state.nbFalse();
    if (count == 0) return -1;
    return static_cast<int>(state.falseClauseAt(count == 1 ? 0 : drawPosition(count)));
}

// WalkSAT: within a false clause, the literal position of best score.
int CFormula::walkSatChoice(bool retFirst) {
    const int c = getUnsatClause(retFirst);
    if (c < 0) return 0;
    const Clause clause = problem->cFormula[static_cast<uint32_t>(c)];
    if (clause.empty()) return 0;
    state.require(SearchState::MAKE);
    int bestScore = 0;
    uint32_t ties = 0;
    for (Literal l : clause) {
        int score = state.scoreOf(variableOf(l));
        if (score > bestScore) {
            bestScore = score;
            ties = 1;
        } else if (score == bestScore) {
            ++ties;
        }
    }
    uint32_t chosen = retFirst || ties == 1 ? 0 : drawPosition(ties);
    for (Literal l : clause)
        if (state.scoreOf(variableOf(l)) == bestScore && chosen-- == 0)
            return static_cast<int>(variableOf(l));
    return 0;
}

int CFormula::randomChoice() {
    float r = rndReal(rndEngine);
    uint32_t index = static_cast<uint32_t>(r * static_cast<float>(nVars));
    return static_cast<int>(index < nVars ? index : nVars - 1);
}

double CFormula::probSatWeight(int breaks) const {
    if (static_cast<size_t>(breaks) < probSatWeights.size()) return probSatWeights[breaks];
    return probSatPolynomial ? std::pow(probSat.eps + breaks, -probSatBase)
                             : std::pow(probSatBase, -double(breaks));
}

// probSAT (Balint and Schoening 2012): in a false clause, a variable drawn
// with probability proportional to f(break).
int CFormula::probSatChoice() {
    const int c = randomFalseClause();
    if (c < 0) return 0;
    const Clause clause = problem->distinctLiterals(static_cast<uint32_t>(c));
    if (clause.empty()) return 0;
    state.require(SearchState::BREAK);
    double sum = 0.0;
    for (Literal l : clause) sum += probSatWeight(state.breakOf(variableOf(l)));
    double r = static_cast<double>(rndReal(rndEngine)) * sum;
    for (Literal l : clause) {
        r -= probSatWeight(state.breakOf(variableOf(l)));
        if (r < 0.0) return static_cast<int>(variableOf(l));
    }
    return static_cast<int>(variableOf(clause[clause.size() - 1]));
}

// WalkSAT/SKC (Selman, Kautz and Cohen 1994): a free flip (break 0) if the
// false clause has one; otherwise a random variable of it with probability
// noise, else one of least break. Ties are drawn uniformly.
int CFormula::walkSatSkcChoice() {
    const int c = randomFalseClause();
    if (c < 0) return 0;
    const Clause clause = problem->distinctLiterals(static_cast<uint32_t>(c));
    if (clause.empty()) return 0;
    state.require(SearchState::BREAK);
    int least = INT_MAX;
    uint32_t ties = 0;
    for (Literal l : clause) {
        int b = state.breakOf(variableOf(l));
        if (b < least) {
            least = b;
            ties = 1;
        } else if (b == least) {
            ++ties;
        }
    }
    if (least > 0 && rndReal(rndEngine) < skcNoise) {
        uint32_t n = clause.size();
        return static_cast<int>(variableOf(clause[n == 1 ? 0 : drawPosition(n)]));
    }
    uint32_t chosen = ties == 1 ? 0 : drawPosition(ties);
    for (Literal l : clause)
        if (state.breakOf(variableOf(l)) == least && chosen-- == 0)
            return static_cast<int>(variableOf(l));
    return 0;
}

int CFormula::chooseFlip(int heuristic) {
    switch (heuristic) {
        case FIRST_BEST:
            return getBestChoice(true);
        case RND_BEST:
            return getBestChoice(false);
        case RND_DIST:
            return getRndBest(true);
        case RND:
            return randomChoice();
        case RND_GREEDY:
            return takeBestChoice() ? getBestChoice(false) : getRndBest(true);
        case WALK_SAT:
            return walkSatChoice(false);
        case GSAT_WSAT:
            return takeGW() ? getBestChoice(false) : walkSatChoice(false);
        case PROB_SAT:
            return probSatChoice();
        case WALK_SAT_SKC:
            return walkSatSkcChoice();
        case NOVELTY_PLUS:
            return noveltyPlusChoice();
        case WALK_SAT_LM:
            return walkSatLmChoice();
        default:       // CC_SWT chooses in its own loop (configurationCheckingTry)
            return 0;  // unknown heuristic: a lost step
    }
}
