// Test main for the tests without a window: GoogleTest's own, but one whose every test skipped
// is reported as skipped.

#include "support/TestMain.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const RunStateHome records;
    return TestRunExitCode(RUN_ALL_TESTS());
}
