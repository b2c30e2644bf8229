# VELTORIX.dll: the Windows library, 32-bit (i686) or 64-bit (x86-64),
# included by the top-level CMakeLists.txt after the `veltorix` target is
# declared.
#
# What comes out, in the top of the project's binary folder:
#   VELTORIX.dll        the DLL: the five exports of api/veltorix.def,
#                       undecorated, with their ordinals; __stdcall on
#                       32-bit, the one x64 convention on 64-bit; imports
#                       from KERNEL32.dll and msvcrt.dll only (the shell is
#                       reached at run time; what it uses of libgcc and
#                       libstdc++ is linked in, and nothing of winpthread);
#                       the version resource of api/veltorix.rc; the 32-bit
#                       one runs on Windows XP and later. tests/win32/
#                       dll_image.cmake checks all of this on the built image.
#   libveltorix.dll.a   the import library for mingw callers. On 32-bit: the
#                       decorated names that the header's __stdcall
#                       prototypes produce (_ZEVTAB_LectureLibelle@28) bound
#                       to the undecorated names of the DLL.
#   VELTORIX.lib        the same in MSVC's format (made by llvm-dlltool, when
#                       found).
#   VELTORIX.def        the export list, for other toolchains' import tools.
#
# Every program of the build that loads the DLL is written beside it (each
# target says so), the only place where Windows (and Wine) finds it without
# help.

set(veltorix_def "${PROJECT_SOURCE_DIR}/api/veltorix.def")
set(veltorix_rc "${PROJECT_SOURCE_DIR}/api/veltorix.rc")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(veltorix_x86 TRUE)
    set(dlltool_machine i386)
else()
    set(veltorix_x86 FALSE)
    set(dlltool_machine i386:x86-64)
endif()

enable_language(RC)
target_sources(veltorix PRIVATE "${veltorix_rc}" "${PROJECT_SOURCE_DIR}/api/dll_main.cpp")

set_target_properties(veltorix PROPERTIES
    OUTPUT_NAME VELTORIX
    PREFIX ""
    SUFFIX ".dll"
    ARCHIVE_OUTPUT_NAME veltorix)

# The library's code, the engine's included, is built without exceptions
# (see the top-level CMakeLists.txt): the C++ runtime's exception support
# would bring in its threads layer, which needs Windows Vista, and would need
# the start-up code left out below to register its unwind tables.

# The export list, read once. Each line is "NAME = NAME@N @k": the export, the
# __stdcall function that the 32-bit compiler names NAME@N, its ordinal. The
# 64-bit compiler decorates nothing, so there the list is "NAME @k".
file(STRINGS "${veltorix_def}" def_lines)
set(decorated_def "; Generated from api/veltorix.def: the decorated names, for dlltool --kill-at.\n")
set(plain_def "; Generated from api/veltorix.def: the exports of the 64-bit DLL.\n")
foreach(def_line IN LISTS def_lines)
    if(def_line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)[ \t]*=[ \t]*([A-Za-z_][A-Za-z0-9_]*@[0-9]+)[ \t]+(@[0-9]+)")
        set(export_name "${CMAKE_MATCH_1}")
        set(decorated_name "${CMAKE_MATCH_2}")
        set(ordinal "${CMAKE_MATCH_3}")
        if(NOT decorated_name MATCHES "^${export_name}@")
            message(FATAL_ERROR "api/veltorix.def: ${def_line}: the export is not its own function")
        endif()
        string(APPEND decorated_def "    ${decorated_name} ${ordinal}\n")
        string(APPEND plain_def "    ${export_name} ${ordinal}\n")
    elseif(def_line MATCHES "^[ \t]*(LIBRARY|EXPORTS)")
        string(APPEND decorated_def "${def_line}\n")
        string(APPEND plain_def "${def_line}\n")
    endif()
endforeach()
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${veltorix_def}")

if(veltorix_x86)
    # The DLL is linked with the list itself; the import libraries are made
    # from the decorated one; integrators get the list as it is.
    set(link_def "${veltorix_def}")
    set(import_def "${PROJECT_BINARY_DIR}/veltorix-decorated.def")
    file(GENERATE OUTPUT "${import_def}" CONTENT "${decorated_def}")
    set(shipped_def "${veltorix_def}")
    set(dlltool_kill_at --kill-at)
    set(llvm_dlltool_kill_at -k)
    set(entry _DllMain@12)
    # Windows XP loads only images that ask for subsystem and OS version 5.1
    # or less.
    set(os_version 5 1)
else()
    set(link_def "${PROJECT_BINARY_DIR}/veltorix-plain.def")
    file(GENERATE OUTPUT "${link_def}" CONTENT "${plain_def}")
    set(import_def "${link_def}")
    set(shipped_def "${link_def}")
    set(dlltool_kill_at)
    set(llvm_dlltool_kill_at)
    set(entry DllMain)
    # The first 64-bit Windows, XP x64 and Server 2003, are 5.2.
    set(os_version 5 2)
endif()
list(GET os_version 0 os_major)
list(GET os_version 1 os_minor)
set_target_properties(veltorix PROPERTIES LINK_DEPENDS "${veltorix_def};${import_def}")

# - The exports are those of the list, and nothing else.
# - The entry point is api/dll_main.cpp's DllMain, which returns at once; the
#   C runtime's DLL start-up code (dllcrt2.o, crtbegin.o, crtend.o) is left
#   out, and with it its static constructors and destructors, its exit
#   list, its TLS callbacks and its pseudo-relocation pass. The library needs
#   none of them: no static object has a constructor or destructor (the
#   image test checks that the constructor list is empty), and data from
#   other DLLs is reached only through __declspec(dllimport), never by the
#   linker's auto-import, which would need that pass.
# - The oldest system versions that the image asks for are stated here, so
#   that a change of the linker's default cannot raise them unseen.
target_link_options(veltorix PRIVATE
    "${link_def}"
    -nostartfiles -Wl,--entry,${entry}
    -Wl,--disable-auto-import -Wl,--disable-runtime-pseudo-reloc
    -Wl,--no-undefined
    -Wl,--major-os-version,${os_major} -Wl,--minor-os-version,${os_minor}
    -Wl,--major-subsystem-version,${os_major} -Wl,--minor-subsystem-version,${os_minor})

if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "dlltool of the mingw-w64 binutils not found (CMAKE_DLLTOOL)")
endif()

# The import library. On 32-bit, the linker's own (--out-implib) names each
# function as the .def exports it, _ZEVTAB_LectureLibelle, which a caller
# compiled with the __stdcall prototypes (_ZEVTAB_LectureLibelle@28) reaches
# only through the linker's fuzzy "stdcall fixup". dlltool --kill-at writes
# one whose symbols keep their decoration while the import entries name the
# DLL's undecorated exports. It is written over the linker's, in the same
# build step, so that every target of the build that links `veltorix` takes
# this one; the 64-bit build makes its own the same way for one rule.
set(import_commands
    COMMAND "${CMAKE_DLLTOOL}" ${dlltool_kill_at} --machine ${dlltool_machine}
            --input-def "${import_def}" --dllname VELTORIX.dll
            --output-lib "$<TARGET_LINKER_FILE_NAME:veltorix>"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${shipped_def}"
            "${PROJECT_BINARY_DIR}/VELTORIX.def")

# VELTORIX.lib, for MSVC's linker and LLVM's lld-link: llvm-dlltool writes
# import libraries in that format; -k binds the decorated names to the
# undecorated exports as dlltool --kill-at does.
find_program(VELTORIX_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool
    DOC "llvm-dlltool, which makes VELTORIX.lib")
find_program(VELTORIX_LLVM_NM NAMES llvm-nm-14 llvm-nm DOC "llvm-nm, to check VELTORIX.lib")
if(VELTORIX_LLVM_DLLTOOL)
    set(VELTORIX_MSVC_IMPORT_LIBRARY "${PROJECT_BINARY_DIR}/VELTORIX.lib")
    list(APPEND import_commands
        COMMAND "${VELTORIX_LLVM_DLLTOOL}" -m ${dlltool_machine} ${llvm_dlltool_kill_at}
                -d "${import_def}" -D VELTORIX.dll -l "${VELTORIX_MSVC_IMPORT_LIBRARY}")
else()
    set(VELTORIX_MSVC_IMPORT_LIBRARY "")
    message(WARNING "llvm-dlltool not found: VELTORIX.lib (for MSVC callers) is not made")
endif()

add_custom_command(TARGET veltorix POST_BUILD
    ${import_commands}
    WORKING_DIRECTORY "$<TARGET_LINKER_FILE_DIR:veltorix>"
    COMMENT "Import libraries and VELTORIX.def"
    VERBATIM)
