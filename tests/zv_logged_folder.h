// The tests' fixture of a log of their own: each test runs in a fresh
// temporary folder, where the library's log file is written and read back.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/library_state.h"
#include "core/log.h"
#include "zv_test_support.h"

namespace zvtest {

class LoggedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        g_Library.persistent.startupDirOnDisk = dir_.path();
        LogFileInitialize();
    }
    std::string Log() { return ReadWholeFile(dir_.path() + "/Log.txt"); }

    ScopedTempDir dir_;
};

}  // namespace zvtest
