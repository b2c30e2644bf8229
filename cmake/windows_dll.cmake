# VELTORIX.dll: the 32-bit Windows library, included by the top-level
# CMakeLists.txt after the `veltorix` target is declared.
#
# What comes out, in the top of the build tree:
#   VELTORIX.dll        the DLL: the five exports of api/veltorix.def,
#                       undecorated, with their ordinals; __stdcall; imports
#                       from KERNEL32.dll and msvcrt.dll only (the shell is
#                       reached at run time; what it uses of libgcc and
#                       libstdc++ is linked in, and nothing of winpthread);
#                       the version resource of api/veltorix.rc; runs on
#                       Windows XP and later. tests/win32/dll_image.cmake
#                       checks all of this on the built image.
#   libveltorix.dll.a   the import library for mingw callers: the decorated
#                       names that the header's __stdcall prototypes produce
#                       (_ZEVTAB_LectureLibelle@28) bound to the undecorated
#                       names of the DLL.
#   VELTORIX.def        the export list, for other toolchains' import tools.
#
# Every executable of the build is written beside the DLL, the only place
# where Windows (and Wine) finds it without help.

set(veltorix_def "${CMAKE_SOURCE_DIR}/api/veltorix.def")
set(veltorix_rc "${CMAKE_SOURCE_DIR}/api/veltorix.rc")

enable_language(RC)
target_sources(veltorix PRIVATE "${veltorix_rc}" "${CMAKE_SOURCE_DIR}/api/dll_main.cpp")

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")

set_target_properties(veltorix PROPERTIES
    OUTPUT_NAME VELTORIX
    PREFIX ""
    SUFFIX ".dll"
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}"
    ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}"
    ARCHIVE_OUTPUT_NAME veltorix
    LINK_DEPENDS "${veltorix_def};${CMAKE_BINARY_DIR}/veltorix-decorated.def")

# The library's code, the engine's included, is built without exceptions:
# it throws none, and the C++ runtime's exception support would bring in its
# threads layer, which needs Windows Vista, and would need the start-up code
# left out below to register its unwind tables.
target_compile_options(veltorix_core PRIVATE -fno-exceptions)
target_compile_options(veltorix PRIVATE -fno-exceptions)

# - The exports are those of api/veltorix.def, and nothing else.
# - The entry point is api/dll_main.cpp's DllMain, which returns at once; the
#   C runtime's DLL start-up code (dllcrt2.o, crtbegin.o, crtend.o) is left
#   out, and with it its static constructors and destructors, its exit
#   list, its TLS callbacks and its pseudo-relocation pass. The library needs
#   none of them: no static object has a constructor or destructor (the
#   image test checks that the constructor list is empty), and data from
#   other DLLs is reached only through __declspec(dllimport), never by the
#   linker's auto-import, which would need that pass.
# - Windows XP loads only images that ask for subsystem and OS version 5.1
#   or less; stated here so that a change of the linker's default cannot
#   raise them unseen.
target_link_options(veltorix PRIVATE
    "${veltorix_def}"
    -nostartfiles -Wl,--entry,_DllMain@12
    -Wl,--disable-auto-import -Wl,--disable-runtime-pseudo-reloc
    -Wl,--no-undefined
    -Wl,--major-os-version,5 -Wl,--minor-os-version,1
    -Wl,--major-subsystem-version,5 -Wl,--minor-subsystem-version,1)

# The import library. The linker's own (--out-implib) names each function as
# the .def exports it, _ZEVTAB_LectureLibelle, which a caller compiled with
# the __stdcall prototypes (_ZEVTAB_LectureLibelle@28) reaches only through
# the linker's fuzzy "stdcall fixup". dlltool --kill-at writes one whose
# symbols keep their decoration while the import entries name the DLL's
# undecorated exports. Its input is the same export list, decorated:
# "NAME = NAME@N @k" becomes "NAME@N @k".
file(STRINGS "${veltorix_def}" def_lines)
set(decorated_def "; Generated from api/veltorix.def: the decorated names, for dlltool --kill-at.\n")
foreach(def_line IN LISTS def_lines)
    if(def_line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)[ \t]*=[ \t]*([A-Za-z_][A-Za-z0-9_]*@[0-9]+)[ \t]+(@[0-9]+)")
        set(export_name "${CMAKE_MATCH_1}")
        set(decorated_name "${CMAKE_MATCH_2}")
        set(ordinal "${CMAKE_MATCH_3}")
        if(NOT decorated_name MATCHES "^${export_name}@")
            message(FATAL_ERROR "api/veltorix.def: ${def_line}: the export is not its own function")
        endif()
        string(APPEND decorated_def "    ${decorated_name} ${ordinal}\n")
    elseif(def_line MATCHES "^[ \t]*(LIBRARY|EXPORTS)")
        string(APPEND decorated_def "${def_line}\n")
    endif()
endforeach()
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${veltorix_def}")
set(veltorix_decorated_def "${CMAKE_BINARY_DIR}/veltorix-decorated.def")
file(GENERATE OUTPUT "${veltorix_decorated_def}" CONTENT "${decorated_def}")

if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "dlltool of the mingw-w64 binutils not found (CMAKE_DLLTOOL)")
endif()

# Written over the linker's import library, in the same build step, so that
# every target of the build that links `veltorix` takes this one.
add_custom_command(TARGET veltorix POST_BUILD
    COMMAND "${CMAKE_DLLTOOL}" --kill-at --machine i386
            --input-def "${veltorix_decorated_def}"
            --dllname VELTORIX.dll
            --output-lib "$<TARGET_LINKER_FILE_NAME:veltorix>"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${veltorix_def}"
            "${CMAKE_BINARY_DIR}/VELTORIX.def"
    WORKING_DIRECTORY "$<TARGET_LINKER_FILE_DIR:veltorix>"
    COMMENT "Import library libveltorix.dll.a and VELTORIX.def"
    VERBATIM)
