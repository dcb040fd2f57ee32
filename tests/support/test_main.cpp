// The main of every test program: the test environment is set here, in the process, so that
// it holds however the program is started (ctest, by hand, under wine).
#include <gtest/gtest.h>

#include "engine/os/executor.h"
#include "support/environment.h"

int main(int argc, char** argv) {
    tallyport::fixture::set_test_environment();
    testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    tallyport::end_executor_threads();
    return failed;
}
