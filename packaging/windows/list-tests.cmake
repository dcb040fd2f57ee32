# Makes the test listing of one test program as ctest would at its start, so that the listings
# can be made side by side: cmake -DINCLUDE_FILE=<program>[1]_include.cmake -P list-tests.cmake
# The include file lists the program's tests only when its listing is older than the program;
# the listing then declares the tests, which matters to ctest alone.
function(add_test)
endfunction()
function(set_tests_properties)
endfunction()
# GoogleTest's listing script, included in script mode, would otherwise run itself once more
# with no arguments.
unset(CMAKE_SCRIPT_MODE_FILE)
include("${INCLUDE_FILE}")
