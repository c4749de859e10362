#ifndef TESTS_SUPPORT_SHAREDBENCH_H
#define TESTS_SUPPORT_SHAREDBENCH_H

// Tests that need a published family read it from the shared benchmark set
// beside the project (testsupport::sharedInstance); a checkout without it
// still builds, and these tests are skipped with the folder named.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"

// Skips the calling test (from its body or its SetUp) when `path`, a file of
// the shared set, is not there; any other path or word passes.
#define SKIP_WITHOUT_SHARED(path)                                                 \
    if (const std::string gsatMissingShared = ::testsupport::missingShared(path); \
        gsatMissingShared.empty()) {                                              \
    } else                                                                        \
        GTEST_SKIP() << gsatMissingShared

#endif
