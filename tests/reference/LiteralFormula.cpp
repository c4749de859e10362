/*
 * Parses DIMACS text into clauses and searches for a satisfying assignment by filling the
 * variables and then flipping one index at a time. Loading builds the clause list, the
 * per-variable occurrence lists and a filler that writes straight into the assignment array. A
 * restart fills that array, evaluates the whole formula, then lets a heuristic pick what to flip.
 * Stored clause values link these steps: a fill needs a full evaluation, while a flip rescans just
 * the clauses listing that variable. Fills and choices draw from two engines with one seed, so the
 * number and order of draws decide whether a run replays.
 */
#include "LiteralFormula.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace reference {

namespace {

// strtok over a modifiable copy of the text: a run of spaces is one separator,
// leading and trailing spaces give no token, a tab is an ordinary character.
std::vector<std::string> tokenize(const std::string& text) {
    // strtok overwrites separators with terminators, so it needs a private, writable,
    // null-terminated copy. It also keeps its position in hidden static state, so one line must be
    // split completely before another is started.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    std::vector<std::string> tokens;
    for (char* token = std::strtok(buffer.data(), " "); token != nullptr;
         token = std::strtok(nullptr, " ")) {
        tokens.emplace_back(token);
    }
    return tokens;
}

// Variable number of a literal, without overflow on the most negative int.
uint32_t variableOf(int lit) {
    // Unsigned subtraction wraps, so -2 gives 2 and INT_MIN gives 2147483648, where negating the
    // int would overflow. The reader's range check then rejects that value like any other large
    // number.
    return lit < 0 ? 0u - static_cast<uint32_t>(lit) : static_cast<uint32_t>(lit);
}

}  // namespace

// ---------------------------------------------------------------- filler

LiteralFiller::LiteralFiller(bool* array, unsigned size, uint32_t seed)
    : bArray(array), arrSize(size), rndEngine(seed) {
    if (bArray == nullptr) {
        ownArray = std::make_unique<bool[]>(arrSize);
        bArray = ownArray.get();
    }
}

void LiteralFiller::setPortionArray(const float* portions) {
    // The pointer is kept, not the values: the array must outlive its use here and hold arrSize
    // entries.
    pArray = portions;
}

void LiteralFiller::setPortionRate(float rate) {
    tRate = rate;
}

// Methods 2 to 5 take one draw per entry in index order, entry 0 included; the constant fills and
// unknown methods take none. Skipping entry 0 would shift the draws of all later entries.
bool* LiteralFiller::fillArray(int method) {
    switch (method) {
        case 0:  // all false
            for (uint32_t i = 0; i < arrSize; ++i) bArray[i] = false;
            break;
        case 1:  // all true
            for (uint32_t i = 0; i < arrSize; ++i) bArray[i] = true;
            break;
        case 2:  // fair coin per entry
            for (uint32_t i = 0; i < arrSize; ++i) {
                float draw = rndReal(rndEngine);
                bArray[i] = 0.5f > draw;
            }
            break;
        case 3: {  // probability ramping up by stepSize per call
            for (uint32_t i = 0; i < arrSize; ++i) {
                float draw = rndReal(rndEngine);
                bArray[i] = currStep > draw;
            }
            // The step is taken after the fill, so a call uses the value left by the one before.
            // Landing exactly on 1 is kept: a step of 0.25 gives 0.25, 0.5, 0.75, 1, 0, and the
            // call at 0 clears the array.
            float next = currStep + stepSize;
            if (next > 1.0f) {
                currStep = 0.0f;
            } else {
                currStep = next;
            }
            break;
        }
        case 4:  // the formula's share of positive literals
            for (uint32_t i = 0; i < arrSize; ++i) {
                float draw = rndReal(rndEngine);
                bArray[i] = tRate > draw;
            }
            break;
        case 5:  // each variable's own share of positive occurrences
            // Without portions nothing is written or drawn, so the previous assignment stays. This
            // is the state after loading text that has no "%" line.
            if (pArray == nullptr || arrSize == 0) break;
            for (uint32_t i = 0; i < arrSize; ++i) {
                float draw = rndReal(rndEngine);
                // A NaN portion compares false, so a variable that never occurs is set to false,
                // yet its draw is still consumed.
                bArray[i] = pArray[i] > draw;
            }
            break;
        default:  // unknown method: leave the array as it is
            break;
    }
    return bArray;
}

// ---------------------------------------------------------------- formula

LiteralFormula::LiteralFormula(uint32_t engineSeed) : seed(engineSeed), rndEngine(engineSeed) {}

bool LiteralFormula::loadFromFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    return loadFromString(content.str());
}

bool LiteralFormula::loadFromString(const std::string& text) {
    fStats.nPosLits = 0;
    fStats.nNegLits = 0;
    fStats.nLits = 0;
    clCounter = 0;
    bool fReached = false;

    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // An empty line has no first character to test. The '\0' sends it to the clause branch
        // once the problem line has been seen, where it becomes an empty clause with its own
        // index.
        char kind = line.empty() ? '\0' : line[0];
        if (kind == 'c') {
            fComments += line.substr(1);
            fComments += '\n';
        } else if (kind == 'p') {
            if (fReached) return false;
            std::vector<std::string> tokens = tokenize(line.substr(1));
            if (tokens.size() < 3) return false;
            int declaredVars = std::stoi(tokens[1]);
            int declaredClauses = std::stoi(tokens[2]);
            if (declaredVars < 0 || declaredClauses < 0) return false;
            fType = tokens[0];
            // The extra entry lets a variable number serve directly as an index: "p cnf 3 2" gives
            // nVars 4 and valid variables 1 to 3.
            nVars = static_cast<uint32_t>(declaredVars) + 1u;
            nClauses = static_cast<uint32_t>(declaredClauses);

            // make_unique value-initialises: every entry starts zero / false.
            fVars = std::make_unique<bool[]>(nVars);
            fPortions = std::make_unique<float[]>(nVars);
            nLit = std::make_unique<int[]>(nVars);
            evalArray = std::make_unique<int[]>(nVars);
            evalClause = std::make_unique<bool[]>(nClauses);
            varMap.assign(nVars, std::vector<int>());
            // The filler holds a raw pointer into fVars, so replacing that array requires a new
            // filler. Its engine is separate from rndEngine, so fills do not shift the draws used
            // for flip choices.
            arrayFiller = std::make_unique<LiteralFiller>(fVars.get(), nVars, seed);
            fReached = true;
        } else if (kind == '%') {
            if (!fReached) return false;
            tPortion = static_cast<float>(fStats.nPosLits) / static_cast<float>(fStats.nLits);
            for (uint32_t v = 1; v < nVars; ++v) {
                // Until here the entry is a count of positive occurrences. Two positives out of
                // three become 2/3; an unused variable becomes 0/0, which is NaN.
                fPortions[v] = fPortions[v] / static_cast<float>(nLit[v]);
            }
            arrayFiller->setPortionRate(tPortion);
            // The portions must be handed over before the fill below, because method 5 does
            // nothing while the pointer is null.
            arrayFiller->setPortionArray(fPortions.get());
            arrayFiller->fillArray(5);
            return true;
        } else if (fReached) {
            // clCounter is the index the next clause will get, and evalClause has nClauses
            // entries, so the check comes before the line is parsed.
            if (clCounter >= nClauses) return false;
            std::vector<int> clause;
            for (const std::string& token : tokenize(line)) {
                int lit = std::stoi(token);
                // A zero is skipped and does not end the clause: "1 0 2" reads as the single
                // clause {1, 2}.
                if (lit == 0) continue;
                uint32_t v = variableOf(lit);
                if (v >= nVars) return false;
                // One entry is added per occurrence, so the line "3 3 0" read as clause 0 puts 0
                // twice in the list of variable 3.
                varMap[v].push_back(static_cast<int>(clCounter));
                if (lit > 0) {
                    fStats.nPosLits += 1;
                    fPortions[v] += 1.0f;
                } else {
                    fStats.nNegLits += 1;
                }
                fStats.nLits += 1;
                nLit[v] += 1;
                clause.push_back(lit);
            }
            clCounter += 1;
            cFormula.push_back(clause);
        }
        // Any other line before the problem line is ignored.
    }
    return true;
}

bool LiteralFormula::literalTrue(int lit) const {
    // The inequality acts as an exclusive or: with variable 2 false, literal -2 compares false
    // with true and is therefore true.
    return fVars[variableOf(lit)] != (lit < 0);
}

// Stores each literal's truth value in turn and stops at the first true one,
// so the stored value ends as the clause's value. An empty clause stores nothing.
void LiteralFormula::scanClause(std::size_t clIndex) {
    for (int lit : cFormula[clIndex]) {
        bool value = literalTrue(lit);
        evalClause[clIndex] = value;
        if (value) break;
    }
}

bool LiteralFormula::evalFormula(int& clNum) {
    clNum = 0;
    bool result = true;
    for (std::size_t i = 0; i < cFormula.size(); ++i) {
        // An empty clause can never be true, so it fails the formula without being scanned or
        // counted.
        if (cFormula[i].empty()) {
            result = false;
            continue;
        }
        scanClause(i);
        if (evalClause[i]) {
            clNum += 1;
        } else {
            result = false;
        }
    }
    return result;
}

// Relies on evalClause being right for the assignment before varIndex alone changed; if other
// variables changed too, their clauses keep old values. The count still runs over all clauses.
// Index 0 has no occurrences, so it only recounts.
bool LiteralFormula::evalFormulaQ(unsigned varIndex, int& clNum) {
    clNum = 0;
    for (int c : varMap[varIndex]) {
        scanClause(static_cast<std::size_t>(c));
    }
    bool result = true;
    for (std::size_t i = 0; i < cFormula.size(); ++i) {
        if (evalClause[i]) {
            clNum += 1;
        } else {
            result = false;
        }
    }
    return result;
}

void LiteralFormula::evalMove(int& min, int& max) {
    min = INT_MAX;
    max = 0;
    for (uint32_t v = 1; v < nVars; ++v) {
        int score = 0, ignored = 0;
        fVars[v] = !fVars[v];
        evalFormulaQ(v, score);
        fVars[v] = !fVars[v];
        // Undoing the flip restores the variable but not the clause values, so the same clauses
        // are scanned again. Without this, the next variable would be scored against leftovers of
        // this trial.
        evalFormulaQ(v, ignored);
        evalArray[v] = score;
        if (score > max) max = score;
        if (score < min) min = score;
    }
}

// Gives one score per literal position, so a variable listed twice is scored twice. Each trial is
// undone as in evalMove, but evalArray is not touched.
std::vector<int> LiteralFormula::evalUnsatClause(int clIndex, int& min, int& max) {
    min = INT_MAX;
    max = 0;
    std::vector<int> scores;
    for (int lit : cFormula[static_cast<std::size_t>(clIndex)]) {
        uint32_t v = variableOf(lit);
        int score = 0, ignored = 0;
        fVars[v] = !fVars[v];
        evalFormulaQ(v, score);
        fVars[v] = !fVars[v];
        evalFormulaQ(v, ignored);
        scores.push_back(score);
        if (score > max) max = score;
        if (score < min) min = score;
    }
    return scores;
}

int LiteralFormula::getRandomMethod() {
    return rndMethod(rndEngine);
}

int LiteralFormula::getRandomHeuristic() {
    return rndHeuristic(rndEngine);
}

bool LiteralFormula::takeBestChoice() {
    float r = rndReal(rndEngine);
    // The coin is drawn whatever the factor is, so changing greedyFactor does not change the
    // number of draws made here.
    return r <= greedyFactor;
}

bool LiteralFormula::takeGW() {
    float r = rndReal(rndEngine);
    return r <= gwFactor;
}

// A single candidate is taken without a draw; otherwise one draw r picks the
// entry at int(count * r), in single precision, never past the last entry.
// The caller makes sure the list is not empty.
int LiteralFormula::pickAmong(const std::vector<int>& candidates) {
    uint32_t count = static_cast<uint32_t>(candidates.size());
    if (count == 1) return candidates[0];
    float r = rndReal(rndEngine);
    uint32_t rndIndex = static_cast<uint32_t>(static_cast<float>(count) * r);
    // The product can round up to count itself when r is close to 1. Normally 4 candidates and r =
    // 0.6 give 2.4, hence entry 2.
    if (rndIndex > count - 1) rndIndex = count - 1;
    return candidates[rndIndex];
}

int LiteralFormula::getBestChoice(bool retFirst) {
    int min = 0, max = 0;
    evalMove(min, max);
    std::vector<int> bestArray;
    uint32_t bestCount = 0;
    for (uint32_t v = 1; v < nVars; ++v) {
        if (evalArray[v] == max) {
            if (retFirst) return static_cast<int>(v);
            bestArray.push_back(static_cast<int>(v));
            bestCount += 1;
        }
    }
    if (bestCount == 0) return 0;  // no variable to choose from
    return pickAmong(bestArray);
}

int LiteralFormula::getRndBest(bool exponential) {
    int min = 0, max = 0;
    evalMove(min, max);
    // Drawn before the check for variables, so a call advances the engine by one step even when
    // there is nothing to choose.
    float rnd = rndReal(rndEngine);
    if (nVars <= 1) return 0;

    std::vector<float> probs(nVars, 0.0f);
    float normalizer = 0.0f;
    for (uint32_t v = 1; v < nVars; ++v) {
        // Adding 1 keeps the lowest score selectable. Scores 1 and 2 become 1 and 2, then e and
        // e^2, so variable 1 is taken for draws below about 0.27.
        float w = static_cast<float>(evalArray[v] - min + 1);
        if (exponential) w = std::exp(w);
        probs[v] = w;
        normalizer = normalizer + w;
    }
    float cum = 0.0f;
    for (uint32_t v = 1; v < nVars; ++v) {
        cum = cum + probs[v] / normalizer;
        if (rnd < cum) return static_cast<int>(v);
    }
    return 0;  // rounding (or an infinite normaliser) left no variable
}

// -1 when every clause read is true.
int LiteralFormula::getUnsatClause(bool retFirst) {
    std::vector<int> clArray;
    uint32_t clCount = 0;
    // Bounded by the clauses read, not by nClauses: declared clauses that never appeared still
    // hold false and would be reported as unsatisfied.
    for (std::size_t i = 0; i < cFormula.size(); ++i) {
        if (!evalClause[i]) {
            if (retFirst) return static_cast<int>(i);
            clArray.push_back(static_cast<int>(i));
            clCount += 1;
        }
    }
    if (clCount == 0) return -1;
    return pickAmong(clArray);
}

int LiteralFormula::walkSatChoice(bool retFirst) {
    int c = getUnsatClause(retFirst);
    if (c < 0) return 0;  // nothing false: no choice
    int min = 0, max = 0;
    std::vector<int> scores = evalUnsatClause(c, min, max);
    std::vector<int> positions;
    for (std::size_t p = 0; p < scores.size(); ++p) {
        // Positions within the clause are collected, not variables. For clause {3, 4} with scores
        // 1 and 2, only position 1 qualifies, and it is mapped back to variable 4.
        if (scores[p] == max) positions.push_back(static_cast<int>(p));
    }
    if (positions.empty()) return 0;  // empty clause: no literal to flip
    int chosen = retFirst ? positions[0] : pickAmong(positions);
    return static_cast<int>(
        variableOf(cFormula[static_cast<std::size_t>(c)][static_cast<std::size_t>(chosen)]));
}

int LiteralFormula::chooseFlip(int heuristic) {
    switch (heuristic) {
        case 0:  // first best
            return getBestChoice(true);
        case 1:  // random among the best
            return getBestChoice(false);
        case 2:  // weighted by score
            return getRndBest(true);
        case 3: {  // any index, 0 included
            float r = rndReal(rndEngine);
            uint32_t index = static_cast<uint32_t>(r * static_cast<float>(nVars));
            if (nVars > 0 && index > nVars - 1) index = nVars - 1;
            return static_cast<int>(index);
        }
        case 4:  // mostly greedy
            // The coin comes first, and the chosen branch then makes its own draws, so the total
            // depends on the branch and on ties.
            return takeBestChoice() ? getBestChoice(false) : getRndBest(true);
        case 5:  // best variable of a false clause
            return walkSatChoice(false);
        case 6:  // greedy or WalkSAT
            return takeGW() ? getBestChoice(false) : walkSatChoice(false);
        default:  // index 0: flips no variable
            return 0;
    }
}

bool LiteralFormula::startGSAT(int iterations, int maxTry, int fillMethod, int hMethod) {
    if (!arrayFiller) return false;  // nothing loaded: no assignment to search with
    for (int i = 0; i < iterations; ++i) {
        int clNum = 0;
        int fMethod = fillMethod == -1 ? getRandomMethod() : fillMethod;
        ite += 1;
        lastFillMethod = static_cast<uint32_t>(fMethod);
        // Drawn after the fill method, and only when -1 is passed; a fixed argument consumes
        // nothing.
        int heuristic = hMethod == -1 ? getRandomHeuristic() : hMethod;
        lastHeuristic = static_cast<uint32_t>(heuristic);

        arrayFiller->fillArray(fMethod);
        // The fill may have changed any variable, so the clause values must be rebuilt in full
        // before evalFormulaQ can build on them.
        bool satisfied = evalFormula(clNum);
        nbSatisfiedClausesFill = static_cast<uint32_t>(clNum);
        if (satisfied) return true;

        for (int j = 0; j < maxTry; ++j) {
            int choice = chooseFlip(heuristic);
            // Index 0 toggles an entry that no clause reads, so such a choice uses up a try and
            // leaves the count unchanged.
            fVars[choice] = !fVars[choice];
            if (evalFormulaQ(static_cast<unsigned>(choice), clNum)) {
                nbSatisfiedClausesSolve = static_cast<uint32_t>(clNum);
                return true;
            }
        }
        // With maxTry at 0 or below this is still the fill's count; otherwise it is the count
        // after the last flip, not the best one reached.
        nbSatisfiedClausesSolve = static_cast<uint32_t>(clNum);
    }
    return false;
}

}  // namespace reference
