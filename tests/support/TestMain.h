#pragma once

#include <string>

// What the test mains share: a run in which every test skipped itself (the machine could not
// give what they need) ends with kAllSkippedExitCode, which CTest reports as skipped
// (SKIP_RETURN_CODE in tests/CMakeLists.txt) instead of passed.

#include <gtest/gtest.h>

constexpr int kAllSkippedExitCode = 77;

// The exit status for the result of RUN_ALL_TESTS.
inline int TestRunExitCode(int result)
{
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    const bool allSkipped = unit.test_to_run_count() > 0 &&
                            unit.skipped_test_count() == unit.test_to_run_count();
    return result == 0 && allSkipped ? kAllSkippedExitCode : result;
}

// The records of operations that tests run go to a folder of the run's own, never the user's:
// XDG_STATE_HOME for the process and the programs it starts, removed when the run ends. A test
// that points it elsewhere restores it.
class RunStateHome
{
public:
    RunStateHome();
    ~RunStateHome();
    RunStateHome(const RunStateHome&) = delete;
    RunStateHome& operator=(const RunStateHome&) = delete;

private:
    std::string m_path;
};
