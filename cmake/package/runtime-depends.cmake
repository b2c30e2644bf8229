# Read by cpack (CPACK_PROJECT_CONFIG_FILE, written by cmake/packages.cmake,
# which sets `library` and `work`): the Depends of the library's package,
# found by dpkg-shlibdeps as CPack's own step finds those of the others. That
# step is left off for the library's package because CPack adds to it
# maintainer scripts that call ldconfig, which the package's ldconfig trigger
# does instead.
if(CPACK_GENERATOR STREQUAL "DEB")
    file(REMOVE_RECURSE "${work}")
    file(WRITE "${work}/debian/control" "")
    execute_process(COMMAND dpkg-shlibdeps -O "${library}"
        WORKING_DIRECTORY "${work}"
        OUTPUT_VARIABLE depends ERROR_VARIABLE errors RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT depends MATCHES "shlibs:Depends=([^\n]+)")
        message(FATAL_ERROR "dpkg-shlibdeps ${library}: ${errors}")
    endif()
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
endif()
