# Tests run by Wine: the cross builds for Windows, whose programs ctest starts
# through CMAKE_CROSSCOMPILING_EMULATOR (cmake/mingw-w64.cmake), 32-bit ones in
# a 32-bit prefix, 64-bit ones in a 64-bit prefix.
# Included by tests/CMakeLists.txt.
#
# - Test cases are listed when ctest runs (DISCOVERY_MODE PRE_TEST), so that
#   building never starts Wine.
# - Before the first listing, ctest warms the prefix (wine_warm.cmake): a
#   listing that had to boot Wine could outlast its timeout, and Wine's
#   services, started under a listing, would keep its output pipe open.
# - The test `wine_warm` does the same as the fixture `wine`, which every Wine
#   test requires, for a ctest run that selects only some tests; `wine_stop`
#   ends the fixture by stopping the wineserver.
# - Files the tests read from the source tree are reached through Wine's Z:
#   drive, which maps the build machine's root.

set(wine_warm_args "-DWINEPREFIX=${VELTORIX_WINEPREFIX}" "-DWINEARCH=${VELTORIX_WINEARCH}"
    "-DWARM_SCRIPT=${PROJECT_SOURCE_DIR}/tools/wine-warm.sh")
file(GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/wine_warm_at_start.cmake" CONTENT
"set(WINEPREFIX [==[${VELTORIX_WINEPREFIX}]==])
set(WINEARCH [==[${VELTORIX_WINEARCH}]==])
set(WARM_SCRIPT [==[${PROJECT_SOURCE_DIR}/tools/wine-warm.sh]==])
include([==[${CMAKE_CURRENT_LIST_DIR}/wine_warm.cmake]==])
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
    "${CMAKE_CURRENT_BINARY_DIR}/wine_warm_at_start.cmake")

add_test(NAME wine_warm
    COMMAND "${CMAKE_COMMAND}" ${wine_warm_args} -P "${CMAKE_CURRENT_LIST_DIR}/wine_warm.cmake")
set_tests_properties(wine_warm PROPERTIES FIXTURES_SETUP wine)
add_test(NAME wine_stop
    COMMAND "${CMAKE_COMMAND}" ${wine_warm_args} -DSTOP=ON -P "${CMAKE_CURRENT_LIST_DIR}/wine_warm.cmake")
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)

set(gtest_options DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30
    PROPERTIES FIXTURES_REQUIRED wine)

set(fixtures_folder "Z:${fixtures_folder}")
set(builtin_file "Z:${builtin_file}")
