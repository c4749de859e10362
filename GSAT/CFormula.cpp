/*
 * Prepares one search on a shared problem and evaluates its assignment. initFormula sizes fVars,
 * then ties the filler and the search state to that array, so both work on the same entries.
 * Settings that depend on clause lengths are worked out again once the problem is known.
 * evalFormula counts everything afresh, while evalFormulaQ updates the counts of an earlier
 * evaluation by one flip.
 */
#include "CFormula.h"

#include <algorithm>
#include <cmath>
#include <new>

CFormula::CFormula() : CFormula(SeedSource::clock()) {}

CFormula::CFormula(uint32_t seed) : CFormula(SeedSource::explicitSeed(seed)) {}

CFormula::CFormula(const SeedSource& seed) : rndEngine(seed.resolve()), fillerSeed(seed) {}

CFormula::~CFormula() = default;

bool CFormula::initFormula(std::shared_ptr<const Problem> loadedProblem, std::string* failure) {
    auto fail = [failure](const std::string& message) {
        if (failure != nullptr) *failure = message;
        return false;
    };
    if (problem != nullptr) return fail("a formula is already loaded");
    problem = std::move(loadedProblem);
    nVars = problem->nVars;
    nClauses = problem->nClauses;
    // Without a problem line this succeeds with nothing allocated; isSearchable then answers
    // false.
    if (!problem->hasProblemLine) return true;
    try {
        fVars.resize(nVars);
        // The filler exists once the problem line is known, and is seeded then.
        arrayFiller = std::make_unique<ArrayFiller>(fVars.data(), nVars, fillerSeed.resolve());
        state.attach(*problem, fVars.data());
        setProbSatParameters(probSat);
        resolveSkcNoise();
    } catch (const std::bad_alloc&) {
        problem = nullptr;
        return fail("out of memory while allocating the search state of " +
                    std::to_string(nVars - 1) + " variables");
    }
    // The first assignment is drawn here from the per-variable portions, at a cost of nVars draws
    // from the filler's engine.
    if (problem->hasEndLine) {
        arrayFiller->setPortionRate(problem->tPortion);
        arrayFiller->setPortionArray(problem->fPortions.data());
        arrayFiller->fillArray(PORTION_EL_FILL);
    }
    return true;
}

void CFormula::lowerStamps() {
    // At the limit stampStep goes from 4294967295 to 2147483647; a stamp of 2147483649 becomes 1,
    // and one of 2147483648 or less becomes 0.
    constexpr uint32_t kHalf = uint32_t{1} << 31;
    for (uint32_t& stamp : flipStamp) stamp = stamp > kHalf ? stamp - kHalf : 0;
    stampStep -= kHalf;
}

uint64_t CFormula::searchBytes() const {
    return state.allocatedBytes() + fVars.capacity() + (best ? best->allocatedBytes() : 0) +
           flipStamp.capacity() * sizeof(flipStamp[0]) + evalArray.capacity() * sizeof(int) +
           probSatWeights.capacity() * sizeof(double) + (checking ? checking->allocatedBytes() : 0);
}

void CFormula::setProbSatParameters(const ProbSatParameters& parameters) {
    probSat = parameters;
    // Before a problem is loaded the values are only stored; initFormula calls again to build the
    // table.
    if (problem == nullptr || !problem->hasProblemLine) return;
    // Balint and Schoening's defaults: polynomial in the break count for
    // 3-SAT and shorter clauses, exponential with a base by clause length above.
    const uint32_t k = problem->maxClauseLength;
    const bool polynomial = k <= 3;
    double cb = probSat.cb;
    if (cb <= 0) cb = polynomial ? 2.06 : k == 4 ? 3.0 : k == 5 ? 3.7 : k == 6 ? 5.1 : 5.4;
    // A flip cannot break more clauses than the variable occurs in, so the table stops there, or
    // at 1024 entries. With k = 5 the base is 3.7 and a break count of 2 weighs 1/13.69.
    const uint32_t n = std::min<uint32_t>(problem->maxVarOccurrences, 1023) + 1;
    probSatWeights.assign(n, 0.0);
    for (uint32_t b = 0; b < n; ++b)
        probSatWeights[b] = polynomial ? std::pow(probSat.eps + b, -cb) : std::pow(cb, -double(b));
    probSatPolynomial = polynomial;
    probSatBase = cb;
}

bool CFormula::evalFormula(int& clNum) {
    state.evaluate(SearchState::MAKE | SearchState::FALSE_SET);
    clNum = static_cast<int>(state.nbSatisfied());
    return state.nbFalse() == 0;
}

bool CFormula::evalFormulaQ(unsigned int varIndex, int& clNum) {
    // The caller negated the variable; let the state make that flip itself.
    fVars[varIndex] = !fVars[varIndex];
    state.flip(varIndex);
    clNum = static_cast<int>(state.nbSatisfied());
    return state.nbFalse() == 0;
}
