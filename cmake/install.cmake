# What `cmake --install` puts where, by GNUInstallDirs; included by the
# top-level CMakeLists.txt. Components: `runtime` (the library), `development`
# (header, link files, CMake package, pkg-config file), `tools` (zev); the
# packages of cmake/packages.cmake are made of them.
#
# Linux, in <libdir> (lib, or on Debian the multiarch lib/x86_64-linux-gnu):
# libveltorix.so.5.5.0 with its SONAME link libveltorix.so.5 (runtime) and
# libveltorix.so (development), cmake/veltorix/ (find_package(veltorix) gives
# veltorix::veltorix, with a version file) and pkgconfig/veltorix.pc; and
# include/veltorix.h, bin/zev.
#
# Windows: bin/VELTORIX.dll, bin/zev.exe, include/veltorix.h, lib/VELTORIX.def,
# lib/libveltorix.dll.a (mingw) and lib/VELTORIX.lib (MSVC, lld-link).
include(GNUInstallDirs)

install(TARGETS veltorix EXPORT veltorix-targets
    RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT runtime
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT runtime
            NAMELINK_COMPONENT development
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development)
install(FILES "${PROJECT_SOURCE_DIR}/include/veltorix.h"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT development)
if(TARGET zev)
    install(TARGETS zev RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT tools)
    # Its manual page (zev/CMakeLists.txt makes it), where Linux keeps them.
    get_property(zev_man_page GLOBAL PROPERTY VELTORIX_ZEV_MAN_PAGE)
    if(zev_man_page AND NOT WIN32)
        install(FILES "${zev_man_page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT tools)
    endif()
endif()
# The FHIR service (component `server`): bin/veltorix-fhir, its systemd unit
# in lib/systemd/system and its manual page in share/man/man8.
if(TARGET veltorix-fhir)
    install(TARGETS veltorix-fhir RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT server)
    install(FILES "${PROJECT_SOURCE_DIR}/server/veltorix-fhir.service"
        DESTINATION lib/systemd/system COMPONENT server)
    if(VELTORIX_FHIR_MANUAL)
        install(FILES "${VELTORIX_FHIR_MANUAL}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man8"
            COMPONENT server)
    endif()
endif()

if(WIN32)
    install(FILES "${PROJECT_BINARY_DIR}/VELTORIX.def" ${VELTORIX_MSVC_IMPORT_LIBRARY}
        DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development)
    return()
endif()

# The CMake package: find_package(veltorix) gives veltorix::veltorix; any 5.x
# is accepted for a request of 5.y with y at most x.
include(CMakePackageConfigHelpers)
set(veltorix_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/veltorix")
install(EXPORT veltorix-targets NAMESPACE veltorix:: FILE veltorix-targets.cmake
    DESTINATION "${veltorix_cmake_dir}" COMPONENT development)
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/veltorix-config.cmake.in"
    "${PROJECT_BINARY_DIR}/package/veltorix-config.cmake"
    INSTALL_DESTINATION "${veltorix_cmake_dir}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/package/veltorix-config-version.cmake"
    VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/package/veltorix-config.cmake"
              "${PROJECT_BINARY_DIR}/package/veltorix-config-version.cmake"
    DESTINATION "${veltorix_cmake_dir}" COMPONENT development)

# pkg-config: the prefix is found from the file's own folder (${pcfiledir},
# <prefix>/<libdir>/pkgconfig), so that the file is right wherever the tree
# is installed, packaged or unpacked.
file(RELATIVE_PATH VELTORIX_PC_UP "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" VELTORIX_PC_UP "${VELTORIX_PC_UP}")
configure_file("${PROJECT_SOURCE_DIR}/cmake/veltorix.pc.in" "${PROJECT_BINARY_DIR}/package/veltorix.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/package/veltorix.pc"
    DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT development)
