// The verbose portfolio programs leave out their colour codes when NO_COLOR
// is set and not empty, and print the same bytes otherwise.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "TestSupport.h"

#ifndef GSAT_PARALLEL_BIN
#error "GSAT_PARALLEL_BIN must name the gsat-parallel binary"
#endif
#ifndef GSAT_SOURCE_DIR
#error "GSAT_SOURCE_DIR must name the source tree"
#endif

namespace {

const std::string kExample = std::string(GSAT_SOURCE_DIR) + "/examples/planted3-50-218.cnf";

std::string runWithNoColor(const char* value) {
    if (value == nullptr)
        unsetenv("NO_COLOR");
    else
        setenv("NO_COLOR", value, 1);
    const testsupport::RunResult r = testsupport::runProgram(
        {GSAT_PARALLEL_BIN, "-i", kExample, "-t", "1", "-r", "5", "-w"}, 60);
    unsetenv("NO_COLOR");
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// The output without colour codes, and with the time figure blanked.
std::string plain(const std::string& out) {
    const std::string noCodes = std::regex_replace(out, std::regex("\033\\[[0-9]+m"), "");
    return std::regex_replace(noCodes, std::regex("[0-9]+\\.[0-9]{4} seconds"), "T seconds");
}

TEST(NoColor, SetAndNotEmptyLeavesTheCodesOut) {
    struct Case {
        const char* value;  // null: unset
        bool coloured;
    } cases[] = {{nullptr, true}, {"", true}, {"1", false}, {"yes", false}};
    const std::string reference = plain(runWithNoColor(nullptr));
    ASSERT_NE(reference.find("s SATISFIABLE\n"), std::string::npos) << reference;
    for (const Case& c : cases) {
        const std::string out = runWithNoColor(c.value);
        const std::string shown = c.value == nullptr ? "(unset)" : c.value;
        EXPECT_EQ(out.find('\033') != std::string::npos, c.coloured) << shown << "\n" << out;
        // Nothing else changes: the seeded run's text is the same.
        EXPECT_EQ(plain(out), reference) << shown;
    }
}

}  // namespace
