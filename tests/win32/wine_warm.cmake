# Warms the Wine prefix that the tests run in (tools/wine-warm.sh: creates it
# when needed, starts a persistent wineserver), and removes what a test that
# was cut short may have left of the dictionary files in it: the suite folder
# C:\ProgramData\korvelle and C:\windows\DICO-FR.ZEV. Without them, every
# process that loads the dictionary reads the built-in text (status 2).
#
#   cmake -DWINEPREFIX=<prefix> -DWINEARCH=<win32|win64> -DWARM_SCRIPT=<tools/wine-warm.sh>
#         [-DSTOP=ON] -P wine_warm.cmake
#
# With STOP, stops the prefix's wineserver instead (the end of the `wine`
# fixture): a server left running would hold the prefix, and whatever output
# it inherited, after ctest ends.
#
# Also included by ctest before it lists the test cases; there a failure is
# only a warning, and the tests that need Wine report it.
if(CMAKE_SCRIPT_MODE_FILE)
    set(failure FATAL_ERROR)
else()
    set(failure WARNING)
endif()

if(NOT WINEARCH)
    set(WINEARCH win32)
endif()
if(STOP)
    execute_process(COMMAND env "WINEPREFIX=${WINEPREFIX}" "WINEARCH=${WINEARCH}"
                            sh "${WARM_SCRIPT}" --stop
                    OUTPUT_QUIET ERROR_QUIET TIMEOUT 60)
    return()
endif()

execute_process(COMMAND env "WINEPREFIX=${WINEPREFIX}" "WINEARCH=${WINEARCH}" sh "${WARM_SCRIPT}"
    RESULT_VARIABLE warm_result OUTPUT_QUIET ERROR_VARIABLE warm_errors
    TIMEOUT 180)
if(NOT warm_result EQUAL 0)
    message(${failure} "Wine prefix ${WINEPREFIX} not ready (${warm_result}): ${warm_errors}")
    return()
endif()

file(REMOVE_RECURSE "${WINEPREFIX}/drive_c/ProgramData/korvelle"
                    "${WINEPREFIX}/drive_c/windows/DICO-FR.ZEV")
