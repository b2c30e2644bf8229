# veltorix_pkg_config(PREFIX WHY MODULE...): finds the pkg-config modules
# MODULE... as the imported target PkgConfig::PREFIX and sets PREFIX_FOUND;
# when they are missing, warns with WHY (what is not built, and how to
# install them).
function(veltorix_pkg_config prefix why)
    find_package(PkgConfig)
    if(PkgConfig_FOUND)
        pkg_check_modules(${prefix} IMPORTED_TARGET ${ARGN})
    endif()
    if(NOT ${prefix}_FOUND)
        message(WARNING "${why}")
    endif()
    set(${prefix}_FOUND "${${prefix}_FOUND}" PARENT_SCOPE)
endfunction()
