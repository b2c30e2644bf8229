# The packages, made by CPack from the install components of
# cmake/install.cmake (`cmake --build <folder> --target package`), in
# <folder>/packages:
#   Linux    Debian packages: libveltorix5 (the library), libveltorix-dev
#            (header, link files, CMake package, pkg-config file), zev.
#   Windows  VELTORIX-<version>-<system>.zip (system: win32 or win64, the
#            preset): the installed tree, LICENSE and README.txt for
#            integrators.
# Included by the top-level CMakeLists.txt when it is the top-level project.
set(VELTORIX_MAINTAINER "Equipe VELTORIX <equipe@veltorix.invalid>" CACHE STRING
    "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME veltorix)
set(CPACK_PACKAGE_VENDOR "Equipe VELTORIX")
set(CPACK_PACKAGE_CONTACT "${VELTORIX_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "HLX dictionary of coded nomenclature tables")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)
set(package_files "${PROJECT_BINARY_DIR}/package")

if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(default_system win64)
    else()
        set(default_system win32)
    endif()
    set(VELTORIX_PACKAGE_SYSTEM "${default_system}" CACHE STRING
        "The system named in the ZIP package's name")
    math(EXPR VELTORIX_PACKAGE_BITS "8 * ${CMAKE_SIZEOF_VOID_P}")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/package/README.txt.in"
        "${package_files}/README.txt" @ONLY NEWLINE_STYLE CRLF)
    install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${package_files}/README.txt"
        DESTINATION . COMPONENT development)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME "VELTORIX-${VELTORIX_VERSION_TEXT}-${VELTORIX_PACKAGE_SYSTEM}")
    # One archive of every component, the documents included.
    set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
    set(CPACK_COMPONENTS_ALL runtime development tools)
    include(CPack)
    return()
endif()

# Debian: one package per component, named and laid out as Debian's own
# library packages are; the library's package carries its SONAME's number.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development tools)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELTORIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE veltorix)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(VELTORIX_DEB_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")

set(runtime_package "libveltorix${PROJECT_VERSION_MAJOR}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "${runtime_package}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# Its control files: the shlibs entry that links other packages' programs to
# it, and ldconfig run by trigger, as Debian wants, rather than by scripts.
file(WRITE "${package_files}/runtime/shlibs"
    "libveltorix ${PROJECT_VERSION_MAJOR} ${runtime_package} (>= ${PROJECT_VERSION})\n")
file(WRITE "${package_files}/runtime/triggers" "activate-noawait ldconfig\n")
file(WRITE "${package_files}/runtime/postinst" "#!/bin/sh\nset -e\n")
file(WRITE "${package_files}/runtime/postrm" "#!/bin/sh\nset -e\n")
file(CHMOD "${package_files}/runtime/postinst" "${package_files}/runtime/postrm"
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    "${package_files}/runtime/shlibs;${package_files}/runtime/triggers;${package_files}/runtime/postinst;${package_files}/runtime/postrm")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"HLX dictionary of coded nomenclature tables - library
 Read access to the dictionary of coded nomenclature tables of the HLX
 health-professional smart-card scheme: a caller names a table and a code and
 receives the label. The dictionary is read from the dictionary file when it
 is present and sound, otherwise from the copy built into the library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libveltorix-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${runtime_package} (= ${VELTORIX_DEB_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"HLX dictionary of coded nomenclature tables - development files
 The header veltorix.h, the link to the shared library, a CMake package
 (find_package(veltorix), target veltorix::veltorix) and a pkg-config file
 (veltorix) for programs that use the HLX dictionary library.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME zev)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
"HLX dictionary of coded nomenclature tables - command-line tool
 zev shows what the dictionary answers (labels, records, tables, the version
 and the file in use) and checks, seals, exports and imports dictionary
 files.")

# veltorix-fhir: the FHIR terminology service, with its systemd unit and
# manual page; the unit is enabled and started as Debian's own services are.
if(TARGET veltorix-fhir)
    list(APPEND CPACK_COMPONENTS_ALL server)
    set(CPACK_DEBIAN_SERVER_PACKAGE_NAME veltorix-fhir)
    set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
    foreach(script postinst prerm postrm)
        configure_file("${PROJECT_SOURCE_DIR}/server/package/${script}"
            "${package_files}/server/${script}" COPYONLY
            FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                             WORLD_READ WORLD_EXECUTE)
        list(APPEND server_control "${package_files}/server/${script}")
    endforeach()
    set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA "${server_control}")
    set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    set(CPACK_COMPONENT_SERVER_DESCRIPTION
"HLX dictionary of coded nomenclature tables - FHIR terminology service
 veltorix-fhir answers HL7 FHIR R4 terminology requests (CodeSystem read and
 search, $lookup, $validate-code, ValueSet $expand) from the HLX dictionary
 as the library loads it, and takes a new edition of the dictionary file
 without a restart. It runs as a systemd service with its own user.")
endif()

# Each package's copyright and changelog, where Debian keeps them; only the
# packages install them, not `cmake --install`.
configure_file("${PROJECT_SOURCE_DIR}/cmake/package/copyright.in"
    "${package_files}/copyright" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/cmake/package/changelog.in"
    "${package_files}/changelog.Debian" @ONLY)
find_program(VELTORIX_GZIP gzip)
if(VELTORIX_GZIP)
    execute_process(COMMAND "${VELTORIX_GZIP}" -9 -n -c "${package_files}/changelog.Debian"
        OUTPUT_FILE "${package_files}/changelog.Debian.gz" RESULT_VARIABLE gzip_result)
endif()
foreach(component ${CPACK_COMPONENTS_ALL})
    string(TOUPPER "${component}" upper)
    set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
    install(FILES "${package_files}/copyright" "${package_files}/changelog.Debian.gz"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}"
        COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
