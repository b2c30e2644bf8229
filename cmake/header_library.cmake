# veltorix_header_library(VARIABLE HEADER PACKAGE DESTINATION WHAT): sets
# VARIABLE to the folder that holds HEADER (such as CLI/CLI.hpp) and copies
# HEADER's top folder (CLI) to DESTINATION in the current build folder;
# VARIABLE is false, with a warning that WHAT is not built and naming
# PACKAGE, when the header is missing.
#
# Header-only libraries are taken from the build machine (Debian's packages
# put them in /usr/include) and copied into the build tree, so that a cross
# build sees them without the build machine's other headers.
function(veltorix_header_library variable header package destination what)
    find_path(${variable} ${header}
        PATHS /usr/include /usr/local/include
        NO_CMAKE_FIND_ROOT_PATH
        DOC "Folder that holds ${header} (${package})")
    if(NOT ${variable})
        message(WARNING "${header} not found: ${what} is not built. "
                        "Install it with: apt-get install -y ${package}")
        return()
    endif()
    string(REGEX REPLACE "/.*" "" top "${header}")
    file(COPY "${${variable}}/${top}" DESTINATION "${CMAKE_CURRENT_BINARY_DIR}/${destination}")
endfunction()
