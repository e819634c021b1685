#pragma once
// The tables and the map page give local times: a test that reads them
// includes this to read them in UTC, wherever it runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace trk7700::testing {

class InUtc : public ::testing::Environment {
public:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};
inline const auto *const kInUtc = ::testing::AddGlobalTestEnvironment(new InUtc);

}  // namespace trk7700::testing
