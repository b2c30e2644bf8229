# Who may use whom: the library (api/, dictionary/, include/) uses none of
# the programs' code; what the programs share (programs/) uses only the
# engine; the FHIR library (fhir/) and the service (server/) use the shared
# folder, never zev's own files.
#
#   cmake -DSOURCE=project-folder -P program_boundaries.cmake
cmake_policy(SET CMP0057 NEW)
set(rules
    "api|programs|fhir|server|zev|signing"
    "dictionary|programs|fhir|server|zev|signing"
    "include|programs|fhir|server|zev|signing"
    "programs|fhir|server|zev|signing"
    "fhir|server|zev"
    "signing|fhir|server|zev"
    "server|zev")
set(faults "")
foreach(rule IN LISTS rules)
    string(REPLACE "|" ";" folders "${rule}")
    list(POP_FRONT folders folder)
    list(JOIN folders "|" forbidden)
    file(GLOB_RECURSE sources "${SOURCE}/${folder}/*.cpp" "${SOURCE}/${folder}/*.h"
                              "${SOURCE}/${folder}/*.c")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" lines REGEX "^#[ ]*include \"(${forbidden})/")
        foreach(line IN LISTS lines)
            string(APPEND faults "\n  ${source}: ${line}")
        endforeach()
    endforeach()
    file(GLOB_RECURSE lists "${SOURCE}/${folder}/CMakeLists.txt" "${SOURCE}/${folder}/*.cmake")
    foreach(list_file IN LISTS lists)
        file(STRINGS "${list_file}" lines REGEX "(^|[^#]*[/}])(${forbidden})/[A-Za-z_]")
        foreach(line IN LISTS lines)
            string(REGEX MATCH "^[ ]*#" comment "${line}")
            if(NOT comment)
                string(APPEND faults "\n  ${list_file}: ${line}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "files that reach into another program's folder:${faults}")
endif()
