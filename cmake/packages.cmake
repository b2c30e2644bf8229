# The packages, made by CPack from the install components of
# cmake/install.cmake (`cmake --build <folder> --target package`), in
# <folder>/packages:
#   Linux    Debian packages, one per component, declared below one block
#            each: libveltorix5 (the library), libveltorix-dev (header, link
#            files, CMake package, pkg-config file), zev, python3-veltorix
#            (the Python binding).
#   Windows  VELTORIX-<version>-<system>.zip (system: win32 or win64, the
#            preset): the installed tree, the bindings, LICENSE and README.txt
#            for integrators.
# Included by the top-level CMakeLists.txt when it is the top-level project.
set(VELTORIX_MAINTAINER "Equipe VELTORIX <equipe@veltorix.invalid>" CACHE STRING
    "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME veltorix)
set(CPACK_PACKAGE_VENDOR "Equipe VELTORIX")
set(CPACK_PACKAGE_CONTACT "${VELTORIX_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)
set(package_files "${PROJECT_BINARY_DIR}/package")
set(bindings "${PROJECT_SOURCE_DIR}/bindings")

if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(default_system win64)
        set(VELTORIX_MINGW_TRIPLE x86_64-w64-mingw32)
        set(VELTORIX_MSVC_PROMPT "x64 Native Tools Command Prompt")
    else()
        set(default_system win32)
        set(VELTORIX_MINGW_TRIPLE i686-w64-mingw32)
        set(VELTORIX_MSVC_PROMPT "x86 Native Tools Command Prompt")
    endif()
    set(VELTORIX_PACKAGE_SYSTEM "${default_system}" CACHE STRING
        "The system named in the ZIP package's name")
    math(EXPR VELTORIX_PACKAGE_BITS "8 * ${CMAKE_SIZEOF_VOID_P}")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/package/README.txt.in"
        "${package_files}/README.txt" @ONLY NEWLINE_STYLE CRLF)
    install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${package_files}/README.txt"
        DESTINATION . COMPONENT development)
    # The library holds xxHash's XXH3, whose licence goes with it.
    install(FILES "${PROJECT_SOURCE_DIR}/third_party/xxhash/LICENSE" DESTINATION .
        RENAME LICENSE.xxhash COMPONENT runtime)
    # The sample caller, which README.txt builds.
    install(FILES "${PROJECT_SOURCE_DIR}/examples/lookup.c" DESTINATION examples
        COMPONENT development)
    # The bindings, as they are in the sources, their tests left out.
    install(FILES "${bindings}/dotnet/Veltorix.cs" DESTINATION bindings/dotnet COMPONENT bindings)
    install(FILES "${bindings}/pascal/veltorix.pas" DESTINATION bindings/pascal COMPONENT bindings)
    install(FILES "${bindings}/vb/Veltorix.bas" DESTINATION bindings/vb COMPONENT bindings)
    install(FILES "${bindings}/python/pyproject.toml" "${bindings}/python/setup.py"
        DESTINATION bindings/python COMPONENT bindings)
    install(DIRECTORY "${bindings}/python/veltorix" DESTINATION bindings/python
        COMPONENT bindings PATTERN __pycache__ EXCLUDE)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "HLX dictionary of coded nomenclature tables")
    set(CPACK_PACKAGE_FILE_NAME "VELTORIX-${VELTORIX_VERSION_TEXT}-${VELTORIX_PACKAGE_SYSTEM}")
    # One archive of every component, the documents included.
    set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
    set(CPACK_COMPONENTS_ALL runtime development tools bindings)
    include(CPack)
    return()
endif()

# Debian: one package per component, named and laid out as Debian's own
# packages are; the library's package carries its SONAME's number. Each
# package's summary is the first line of its own description (no project-wide
# summary, which CPack would put before every one).
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL "")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELTORIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE veltorix)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(VELTORIX_DEB_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")

# Every package's copyright and changelog, where Debian keeps them; only the
# packages install them, not `cmake --install`.
configure_file("${PROJECT_SOURCE_DIR}/cmake/package/copyright.in"
    "${package_files}/copyright" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/cmake/package/changelog.in"
    "${package_files}/changelog.Debian" @ONLY)
find_program(VELTORIX_GZIP gzip REQUIRED)
execute_process(COMMAND "${VELTORIX_GZIP}" -9 -n -c "${package_files}/changelog.Debian"
    OUTPUT_FILE "${package_files}/changelog.Debian.gz" COMMAND_ERROR_IS_FATAL ANY)

# veltorix_deb_package(<component> NAME <package> SECTION <section>
#                      DESCRIPTION <text> [DEPENDS <list>] [ARCHITECTURE all]
#                      [CONTROL <files>])
# Makes <component> of the install rules the Debian package <package>.
# DESCRIPTION: the summary line, then the lines of the long description
# (CPack indents them as Debian wants). DEPENDS: the package's own
# dependencies, beside the libraries' that dpkg-shlibdeps finds. CONTROL:
# control files of the package (maintainer scripts, which must be
# executable; shlibs; triggers).
function(veltorix_deb_package component)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;SECTION;DESCRIPTION;ARCHITECTURE"
        "DEPENDS;CONTROL")
    string(TOUPPER "${component}" upper)
    set(prefix CPACK_DEBIAN_${upper}_PACKAGE)
    set(${prefix}_NAME "${arg_NAME}" PARENT_SCOPE)
    set(${prefix}_SECTION "${arg_SECTION}" PARENT_SCOPE)
    set(CPACK_COMPONENT_${upper}_DESCRIPTION "${arg_DESCRIPTION}" PARENT_SCOPE)
    if(arg_DEPENDS)
        list(JOIN arg_DEPENDS ", " depends)
        set(${prefix}_DEPENDS "${depends}" PARENT_SCOPE)
    endif()
    if(arg_ARCHITECTURE)
        set(${prefix}_ARCHITECTURE "${arg_ARCHITECTURE}" PARENT_SCOPE)
    endif()
    if(arg_CONTROL)
        set(${prefix}_CONTROL_EXTRA "${arg_CONTROL}" PARENT_SCOPE)
    endif()
    set(CPACK_COMPONENTS_ALL ${CPACK_COMPONENTS_ALL} ${component} PARENT_SCOPE)
    install(FILES "${package_files}/copyright" "${package_files}/changelog.Debian.gz"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${arg_NAME}"
        COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()

# libveltorix5: the library. Its control files: the shlibs entry that links
# other packages' programs to it, and ldconfig run by trigger, as Debian
# wants, rather than by scripts; its Depends found at packaging time (see
# cmake/package/runtime-depends.cmake).
set(runtime_package "libveltorix${PROJECT_VERSION_MAJOR}")
file(WRITE "${package_files}/runtime/shlibs"
    "libveltorix ${PROJECT_VERSION_MAJOR} ${runtime_package} (>= ${PROJECT_VERSION})\n")
file(WRITE "${package_files}/runtime/triggers" "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PROJECT_CONFIG_FILE "${package_files}/runtime/cpack-config.cmake")
file(GENERATE OUTPUT "${CPACK_PROJECT_CONFIG_FILE}" CONTENT
"set(library \"$<TARGET_FILE:veltorix>\")
set(work \"${package_files}/runtime/shlibdeps\")
include(\"${PROJECT_SOURCE_DIR}/cmake/package/runtime-depends.cmake\")
")
veltorix_deb_package(runtime NAME ${runtime_package} SECTION libs
    CONTROL "${package_files}/runtime/shlibs" "${package_files}/runtime/triggers"
    DESCRIPTION
"HLX dictionary of coded nomenclature tables - library
Read access to the dictionary of coded nomenclature tables of the HLX
health-professional smart-card scheme: a caller names a table and a code and
receives the label. The dictionary is read from the dictionary file when it
is present and sound, otherwise from the copy built into the library.")

# libveltorix-dev: what programs that use the library are built with.
veltorix_deb_package(development NAME libveltorix-dev SECTION libdevel
    DEPENDS "${runtime_package} (= ${VELTORIX_DEB_VERSION})"
    DESCRIPTION
"HLX dictionary of coded nomenclature tables - development files
The header veltorix.h, the link to the shared library, a CMake package
(find_package(veltorix), target veltorix::veltorix) and a pkg-config file
(veltorix) for programs that use the HLX dictionary library.")

# zev: the maintainers' command-line tool.
veltorix_deb_package(tools NAME zev SECTION utils
    DESCRIPTION
"HLX dictionary of coded nomenclature tables - command-line tool
zev shows what the dictionary answers (labels, records, tables, the version
and the file in use) and checks, seals, exports and imports dictionary
files.")

# python3-veltorix: the Python binding (pure Python over ctypes, which loads
# libveltorix.so.5), in Debian's module folder; byte-compiled on installation
# and cleaned on removal by Debian's own tools, as every Python package is.
set(python_package python3-veltorix)
install(DIRECTORY "${bindings}/python/veltorix" DESTINATION lib/python3/dist-packages
    COMPONENT python EXCLUDE_FROM_ALL PATTERN __pycache__ EXCLUDE)
foreach(script postinst prerm)
    configure_file("${PROJECT_SOURCE_DIR}/cmake/package/python3-${script}.in"
        "${package_files}/python/${script}" @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                         WORLD_READ WORLD_EXECUTE)
endforeach()
veltorix_deb_package(python NAME ${python_package} SECTION python ARCHITECTURE all
    DEPENDS "python3:any (>= 3.9)" "${runtime_package} (>= ${VELTORIX_DEB_VERSION})"
    CONTROL "${package_files}/python/postinst" "${package_files}/python/prerm"
    DESCRIPTION
"HLX dictionary of coded nomenclature tables - Python 3 binding
The Python module veltorix: the labels, records, tables and version of the
HLX dictionary of coded nomenclature tables, as str, through the library
libveltorix.so.5.")

# veltorix-fhir: the FHIR terminology service, with its systemd unit and
# manual page; the unit is enabled and started as Debian's own services are.
if(TARGET veltorix-fhir)
    foreach(script postinst prerm postrm)
        configure_file("${PROJECT_SOURCE_DIR}/server/package/${script}"
            "${package_files}/server/${script}" COPYONLY
            FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                             WORLD_READ WORLD_EXECUTE)
        list(APPEND server_control "${package_files}/server/${script}")
    endforeach()
    veltorix_deb_package(server NAME veltorix-fhir SECTION net CONTROL ${server_control}
        DESCRIPTION
"HLX dictionary of coded nomenclature tables - FHIR terminology service
veltorix-fhir answers HL7 FHIR R4 terminology requests (CodeSystem read and
search, $lookup, $validate-code, ValueSet $expand) from the HLX dictionary
as the library loads it, and takes a new edition of the dictionary file
without a restart. It runs as a systemd service with its own user.")
endif()

include(CPack)
