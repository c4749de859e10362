#ifndef GSAT_TESTS_LITERAL_FORMULA_H
#define GSAT_TESTS_LITERAL_FORMULA_H

// The search written the plain way: full rescans, one loop per rule, every
// random draw taken where the algorithm takes it. It is slow on purpose; the
// tests hold the incremental engine to it choice for choice and draw for draw,
// so nothing here may be reordered, merged or cached.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace reference {

// Overwrites a boolean array in place by one of six fill methods:
// 0 all false, 1 all true, 2 draw < 0.5, 3 draw < currStep (which ramps by
// stepSize per call and wraps to 0 past 1), 4 draw < tRate, 5 draw < pArray[i].
class LiteralFiller {
  public:
    // bArray is not owned; when it is null the filler allocates its own array.
    LiteralFiller(bool* bArray, unsigned arrSize, uint32_t seed);

    bool* getArray() { return bArray; }
    void setPortionArray(const float* portions);
    void setPortionRate(float rate);
    bool* fillArray(int method);

    std::unique_ptr<bool[]> ownArray;
    bool* bArray;
    uint32_t arrSize;
    float stepSize = 0.05f;
    float currStep = 0.05f;
    float tRate = 0.0f;
    const float* pArray = nullptr;
    std::uniform_real_distribution<float> rndReal{0.0f, 1.0f};
    std::default_random_engine rndEngine;
};

// One formula and the state of the search on it. Variable-indexed arrays have
// nVars entries (declared count + 1; entry 0 is no variable), clause-indexed
// arrays nClauses entries (the declared count).
class LiteralFormula {
  public:
    explicit LiteralFormula(uint32_t seed);

    // DIMACS reader, one line at a time. False on input the arrays cannot
    // hold (literal beyond the declared variables, more clause lines than
    // declared, a second problem line, "%" before the problem line, fewer
    // than three fields or a negative count on the problem line). Number
    // conversion failures propagate as std::stoi's exceptions.
    bool loadFromString(const std::string& text);
    bool loadFromFile(const char* path);

    // Evaluation.
    bool literalTrue(int lit) const;
    void scanClause(std::size_t clIndex);
    bool evalFormula(int& clNum);
    bool evalFormulaQ(unsigned varIndex, int& clNum);
    void evalMove(int& min, int& max);
    std::vector<int> evalUnsatClause(int clIndex, int& min, int& max);

    // Flip choice.
    int getRandomMethod();
    int getRandomHeuristic();
    bool takeBestChoice();
    bool takeGW();
    int pickAmong(const std::vector<int>& candidates);
    int getBestChoice(bool retFirst);
    int getRndBest(bool exponential);
    int getUnsatClause(bool retFirst);
    int walkSatChoice(bool retFirst);
    int chooseFlip(int heuristic);

    // Restart loop.
    bool startGSAT(int iterations, int maxTry, int fillMethod, int hMethod);

    uint32_t seed;

    std::string fType, fComments;
    uint32_t nVars = 0, nClauses = 0;
    struct {
        uint32_t nPosLits, nNegLits, nLits;
    } fStats{0, 0, 0};
    std::unique_ptr<bool[]> fVars;
    std::unique_ptr<float[]> fPortions;
    float tPortion = 0.0f;
    std::unique_ptr<int[]> nLit, evalArray;
    std::unique_ptr<bool[]> evalClause;
    std::vector<std::vector<int>> varMap;
    uint32_t clCounter = 0;
    float greedyFactor = 0.8f, gwFactor = 0.5f;
    std::vector<std::vector<int>> cFormula;
    std::unique_ptr<LiteralFiller> arrayFiller;
    std::default_random_engine rndEngine;
    std::uniform_real_distribution<float> rndReal{0.0f, 1.0f};
    std::uniform_int_distribution<int> rndMethod{2, 5}, rndHeuristic{0, 6};
    uint32_t nbSatisfiedClausesFill = 0, nbSatisfiedClausesSolve = 0, lastFillMethod = 0,
             lastHeuristic = 0, ite = 0;
};

}  // namespace reference

#endif
