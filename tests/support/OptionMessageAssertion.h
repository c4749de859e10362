#ifndef TESTS_SUPPORT_OPTIONMESSAGEASSERTION_H
#define TESTS_SUPPORT_OPTIONMESSAGEASSERTION_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace testsupport {

// A refused option value: status 2 and exactly one line on the standard
// output, a "STD Error" message that names the option and, when there is one,
// quotes the value.
inline void expectOneOptionMessage(const RunResult& r, const char* option, const char* value) {
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 2);
    std::vector<std::string> ls = lines(r.out);
    ASSERT_EQ(ls.size(), 1u) << r.out;
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(ls[0].rfind("STD Error", 0), 0u) << ls[0];
    EXPECT_NE(ls[0].find(option), std::string::npos) << ls[0];
    if (value != nullptr) {
        EXPECT_NE(ls[0].find(std::string("'") + value + "'"), std::string::npos) << ls[0];
    }
}

}  // namespace testsupport

#endif
