#ifndef TESTS_SUPPORT_CFORMULATESTACCESS_H
#define TESTS_SUPPORT_CFORMULATESTACCESS_H

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CFormula.h"
#include "DimacsReader.h"

// The private steps of a formula's search, opened to the tests.
struct CFormulaTestAccess {
    static int chooseFlip(CFormula& f, int heuristic) { return f.chooseFlip(heuristic); }
    static int getBestChoice(CFormula& f, bool retFirst) { return f.getBestChoice(retFirst); }
    static int getRndBest(CFormula& f, bool exponential) { return f.getRndBest(exponential); }
    static int getUnsatClause(CFormula& f, bool retFirst) { return f.getUnsatClause(retFirst); }
    static int walkSatChoice(CFormula& f, bool retFirst) { return f.walkSatChoice(retFirst); }
    static int probSatChoice(CFormula& f) { return f.probSatChoice(); }
    static int walkSatSkcChoice(CFormula& f) { return f.walkSatSkcChoice(); }
    static int noveltyPlusChoice(CFormula& f) { return f.noveltyPlusChoice(); }
    static int walkSatLmChoice(CFormula& f) { return f.walkSatLmChoice(); }
    // What startGSAT does before the first flip of a try of these heuristics.
    static void prepareTry(CFormula& f, int heuristic) { f.prepareTry(heuristic); }
    static float tryNoise(const CFormula& f) { return f.tryNoise; }
    // Makes v the most recently flipped variable.
    static void makeYoungest(CFormula& f, uint32_t v) { f.stampFlip(v); }
    // Brings the flip stamps to the edge of their range.
    static void setStampStep(CFormula& f, uint32_t step) { f.stampStep = step; }
    static uint32_t stampOf(const CFormula& f, uint32_t v) { return f.flipStamp[v]; }
    static bool takeBestChoice(CFormula& f) { return f.takeBestChoice(); }
    static bool takeGW(CFormula& f) { return f.takeGW(); }
    static int getRandomMethod(CFormula& f) { return f.getRandomMethod(); }
    static int getRandomHeuristic(CFormula& f) { return f.getRandomHeuristic(); }
    static void evalMove(CFormula& f, int& min, int& max) { f.evalMove(min, max); }
    static std::vector<int> evalUnsatClause(CFormula& f, int c, int& min, int& max) {
        return f.evalUnsatClause(c, min, max);
    }
    static SearchState& state(CFormula& f) { return f.state; }
    // Makes the GSAT choices use the best-gain tree (limit 0) or the scan.
    static void setBestScanLimit(CFormula& f, uint32_t limit) { f.state.setBestScanLimit(limit); }
    // One flip as the restart loop makes it.
    static void flip(CFormula& f, int v) { f.state.flip(static_cast<uint32_t>(v)); }
};

// A seeded formula over DIMACS text, loaded without printing anything.
inline std::unique_ptr<CFormula> formulaFromText(const std::string& text, uint32_t seed) {
    ReadOptions options;
    options.name = "test.cnf";
    ReadResult r = readDimacs(text.data(), text.size(), options);
    if (!r.ok) throw std::runtime_error(r.message);
    auto f = std::make_unique<CFormula>(seed);
    if (!f->initFormula(r.problem)) throw std::runtime_error("cannot attach");
    return f;
}

#endif
