#ifndef TESTS_SUPPORT_WITNESSASSERTION_H
#define TESTS_SUPPORT_WITNESSASSERTION_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace testsupport {

// The "v " lines a program printed satisfy the file, by the independent reader
// and checker: only "v " lines, one literal per variable in order, a final 0.
inline ::testing::AssertionResult witnessSatisfies(const std::string& witness,
                                                   const std::string& file) {
    int nVars = 0;
    ClauseList clauses = readCnf(readFile(file), &nVars);
    for (const std::string& line : lines(witness))
        if (line.rfind("v ", 0) != 0)
            return ::testing::AssertionFailure() << "not a 'v' line: '" << line << "'";
    std::vector<bool> assignment;
    if (!parseWitness(witness, nVars, assignment))
        return ::testing::AssertionFailure() << "malformed assignment:\n" << witness;
    if (!satisfies(clauses, assignment))
        return ::testing::AssertionFailure() << "the assignment leaves a clause false:\n"
                                             << witness;
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport

#endif
