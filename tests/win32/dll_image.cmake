# Checks the image of VELTORIX.dll with the mingw-w64 binutils:
#   cmake -DDLL=VELTORIX.dll -DIMPORT_LIBRARY=libveltorix.dll.a -DOBJDUMP=... -DNM=...
#         -DOBJCOPY=... -DVERSION=05.05 -DPOINTER_SIZE=4|8 [-DMSVC_IMPORT_LIBRARY=VELTORIX.lib -DLLVM_NM=...]
#         -P dll_image.cmake
#
# - a 32-bit x86 DLL that Windows XP accepts (OS and subsystem version 5.1
#   at most), or a 64-bit x86-64 one that the first 64-bit Windows accept
#   (5.2), as POINTER_SIZE says;
# - exports: exactly the five names, undecorated, with ordinals 1 to 5, no
#   forwarders;
# - imports: KERNEL32.dll and msvcrt.dll only, each function one that
#   Windows XP has (none of GetTickCount64 and the like), no delay-loaded
#   imports;
# - nothing runs at load or unload: the entry point returns TRUE at once,
#   there are no TLS callbacks, and the constructor and destructor lists are
#   empty;
# - the version resource is there, in language 040C; the three marker
#   strings are in the image's read-only data;
# - the import library binds the decorated names of the __stdcall prototypes
#   (_ZEVTAB_LectureLibelle@28) and nothing else; on 64-bit, the plain names;
#   so does VELTORIX.lib, MSVC's form, each entry importing the undecorated
#   name.
cmake_minimum_required(VERSION 3.25)

foreach(var DLL IMPORT_LIBRARY OBJDUMP NM OBJCOPY VERSION POINTER_SIZE)
    if(NOT ${var})
        message(FATAL_ERROR "dll_image.cmake: ${var} is not set")
    endif()
endforeach()

set(failures "")
macro(fail text)
    string(APPEND failures "  ${text}\n")
endmacro()

execute_process(COMMAND "${OBJDUMP}" -p "${DLL}" OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()
# One list item per line; semicolons and brackets, which CMake's lists treat
# specially, are changed first.
string(REPLACE ";" "," headers "${headers}")
string(REPLACE "[" "<" lines "${headers}")
string(REPLACE "]" ">" lines "${lines}")
string(REPLACE "\n" ";" lines "${lines}")

# ---------------------------------------------------------------------------
# The file: 32-bit x86 or x86-64 as the binutils' target, a DLL, versions
# that XP accepts.
if(POINTER_SIZE EQUAL 8)
    set(x64 TRUE)
    set(format pei-x86-64)
    set(oldest 5.2)
else()
    set(x64 FALSE)
    set(format pei-i386)
    set(oldest 5.1)
endif()
if(NOT headers MATCHES "file format ${format}\n")
    fail("not a ${format} image")
endif()
if(NOT headers MATCHES "Characteristics 0x[0-9a-f]+\n([^\n]*\n)*[ \t]+DLL\n")
    fail("the DLL flag is not set")
endif()
foreach(what OSystem Subsystem)
    string(REGEX MATCH "Major${what}Version[ \t]+([0-9]+)" _ "${headers}")
    set(major "${CMAKE_MATCH_1}")
    string(REGEX MATCH "Minor${what}Version[ \t]+([0-9]+)" _ "${headers}")
    set(minor "${CMAKE_MATCH_1}")
    if(major STREQUAL "" OR minor STREQUAL "")
        fail("no ${what} version in the header")
    elseif("${major}.${minor}" VERSION_GREATER oldest)
        fail("${what} version ${major}.${minor}: Windows XP (${oldest}) refuses the image")
    endif()
endforeach()

# ---------------------------------------------------------------------------
# Exports: the name table lists "[ordinal - base] name".
set(expected_exports
    1:ZEVTAB_VersionTables 2:ZEVTAB_InfosSurTable 3:ZEVTAB_LectureLibelle
    4:ZEVTAB_LectureEnregistrement 5:ZEVTAB_ISO8859EnEditable)
if(NOT headers MATCHES "\nName[ \t]+[0-9a-f]+ VELTORIX\\.dll\n")
    fail("the export directory does not name VELTORIX.dll")
endif()
string(REGEX MATCH "Ordinal Base[ \t]+([0-9]+)" _ "${headers}")
set(base "${CMAKE_MATCH_1}")
string(REGEX MATCH "Export Address Table[ \t]+([0-9a-f]+)\n" _ "${headers}")
set(address_count "${CMAKE_MATCH_1}")
if(NOT base STREQUAL "1")
    fail("ordinal base '${base}', not 1")
endif()
if(NOT address_count MATCHES "^0*5$")
    fail("export address table of '${address_count}' entries, not 5")
endif()
if(headers MATCHES "Forwarder RVA")
    fail("an export is forwarded to another DLL")
endif()
set(exports "")
set(in_names FALSE)
foreach(line IN LISTS lines)
    if(line MATCHES "^<Ordinal/Name Pointer> Table")
        set(in_names TRUE)
    elseif(in_names AND line MATCHES "^[ \t]+< *([0-9]+)> (.+)$")
        math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
        list(APPEND exports "${ordinal}:${CMAKE_MATCH_2}")
    elseif(in_names AND NOT line STREQUAL "")
        set(in_names FALSE)
    endif()
endforeach()
list(SORT exports COMPARE NATURAL)
if(NOT exports STREQUAL expected_exports)
    fail("exports (ordinal:name): ${exports}\n    expected: ${expected_exports}")
endif()

# ---------------------------------------------------------------------------
# Imports: "DLL Name: X" then one line per function, "\tvma\t hint  name".
#
# Every function the DLL may import, all present in Windows XP's
# KERNEL32.dll and msvcrt.dll. A new import fails this test until it is
# checked against Windows XP and added here.
set(xp_kernel32
    CloseHandle CreateFileA DeleteCriticalSection EnterCriticalSection FindClose
    FindFirstFileA FreeLibrary GetCurrentProcess GetCurrentProcessId GetCurrentThreadId
    GetFileType GetLastError
    GetModuleHandleA GetModuleHandleW GetProcAddress GetSystemTimeAsFileTime GetTickCount
    GetVersion InitializeCriticalSection IsDBCSLeadByteEx LeaveCriticalSection LoadLibraryA
    MultiByteToWideChar QueryPerformanceCounter SetLastError Sleep TlsAlloc TlsFree
    TlsGetValue TlsSetValue VirtualProtect VirtualQuery WideCharToMultiByte)
set(xp_msvcrt
    __mb_cur_max _close _errno _fdopen _iob _lock _open_osfhandle _unlock abort atoi calloc
    fclose feof ferror
    fprintf fputc fputs fread free fwrite getc getenv localeconv malloc memchr memcmp
    memcpy memmove memset realloc setlocale strchr strcmp strerror strlen strncmp vfprintf
    wcslen)
if(x64)
    # The 64-bit runtime reads the locale's globals through accessors, which
    # the msvcrt.dll of every 64-bit Windows exports.
    list(APPEND xp_msvcrt ___lc_codepage_func ___mb_cur_max_func)
endif()
# Imports known to be missing from Windows XP, named in the failure so that
# the cause is plain: Vista's synchronisation and timing calls, fibre-local
# storage, and the runtime's bounds-checked functions.
set(post_xp_kernel32
    GetTickCount64 GetSystemTimePreciseAsFileTime
    InitializeSRWLock AcquireSRWLockExclusive AcquireSRWLockShared ReleaseSRWLockExclusive
    ReleaseSRWLockShared TryAcquireSRWLockExclusive TryAcquireSRWLockShared
    InitializeConditionVariable SleepConditionVariableCS SleepConditionVariableSRW
    WakeConditionVariable WakeAllConditionVariable
    InitOnceBeginInitialize InitOnceComplete InitOnceExecuteOnce InitOnceInitialize
    FlsAlloc FlsFree FlsGetValue FlsSetValue
    CreateEventExA CreateEventExW CreateMutexExA CreateMutexExW CreateSemaphoreExA
    CreateSemaphoreExW GetFinalPathNameByHandleA GetFinalPathNameByHandleW
    GetFileInformationByHandleEx SetFileInformationByHandle CreateSymbolicLinkA
    CreateSymbolicLinkW QueryFullProcessImageNameA QueryFullProcessImageNameW
    GetCurrentProcessorNumber CompareStringEx LCMapStringEx GetLocaleInfoEx
    WaitOnAddress WakeByAddressSingle WakeByAddressAll)

set(import_dlls "")
set(current_dll "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*DLL Name: (.+)$")
        set(current_dll "${CMAKE_MATCH_1}")
        list(APPEND import_dlls "${current_dll}")
    elseif(line MATCHES "^There is an export table" OR line MATCHES "^The Export Tables")
        set(current_dll "")
    elseif(NOT current_dll STREQUAL "" AND line MATCHES "^[ \t]+[0-9a-f]+[ \t]+[0-9]+[ \t]+([^ \t]+)$")
        set(function "${CMAKE_MATCH_1}")
        string(TOLOWER "${current_dll}" dll_lower)
        if(dll_lower STREQUAL "kernel32.dll")
            set(allowed xp_kernel32)
        elseif(dll_lower STREQUAL "msvcrt.dll")
            set(allowed xp_msvcrt)
        else()
            continue()
        endif()
        if(function IN_LIST post_xp_kernel32 OR function MATCHES "_s$")
            fail("${current_dll}!${function}: not in Windows XP")
        elseif(NOT function IN_LIST ${allowed})
            fail("${current_dll}!${function}: not in the list of functions checked against Windows XP")
        endif()
    elseif(NOT current_dll STREQUAL "" AND line MATCHES "^[ \t]+[0-9a-f]+[ \t]+<none>")
        fail("${current_dll}: an import by ordinal")
    endif()
endforeach()
set(import_dlls_lower "")
foreach(dll IN LISTS import_dlls)
    string(TOLOWER "${dll}" dll)
    list(APPEND import_dlls_lower "${dll}")
endforeach()
list(SORT import_dlls_lower)
if(NOT import_dlls_lower STREQUAL "kernel32.dll;msvcrt.dll")
    fail("imports from: ${import_dlls} (expected KERNEL32.dll and msvcrt.dll only)")
endif()
if(NOT headers MATCHES "Entry d 0+ 0+ Delay Import Directory")
    fail("the DLL has delay-loaded imports")
endif()

# ---------------------------------------------------------------------------
# Nothing runs at load or unload.
if(NOT headers MATCHES "Entry 9 0+ 0+ Thread Storage Directory")
    fail("the DLL has a TLS directory (its callbacks run as threads start and end)")
endif()
string(REGEX MATCH "AddressOfEntryPoint[ \t]+([0-9a-f]+)" _ "${headers}")
set(entry "${CMAKE_MATCH_1}")
string(REGEX MATCH "ImageBase[ \t]+([0-9a-f]+)" _ "${headers}")
set(image_base "${CMAKE_MATCH_1}")
if(entry STREQUAL "" OR entry MATCHES "^0+$")
    fail("no entry point")
else()
    math(EXPR entry_start "0x${image_base} + 0x${entry}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR entry_stop "${entry_start} + 8" OUTPUT_FORMAT HEXADECIMAL)
    execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "--start-address=${entry_start}"
                            "--stop-address=${entry_stop}" "${DLL}"
                    OUTPUT_VARIABLE entry_code)
    # mov $0x1,%eax ; ret $0xc -- return TRUE, remove the three arguments
    # (on 64-bit, the caller removes them: ret).
    if(x64)
        set(entry_return "ret *\n")
    else()
        set(entry_return "ret +\\$0xc")
    endif()
    if(NOT entry_code MATCHES "mov +\\$0x1,%eax\n[^\n]*${entry_return}")
        fail("the entry point does more than return TRUE:\n${entry_code}")
    endif()
endif()

execute_process(COMMAND "${NM}" "${DLL}" OUTPUT_VARIABLE symbols ERROR_QUIET RESULT_VARIABLE rc)
if(rc EQUAL 0 AND symbols MATCHES "([0-9a-f]+) [A-Za-z] ___CTOR_LIST__\n")
    # The linker script lays out -1, the constructors, 0, then -1, the
    # destructors, 0, each a pointer: both empty is ffffffff 00000000
    # ffffffff 00000000 (on 64-bit, each word twice as long).
    set(ctor_list "${CMAKE_MATCH_1}")
    if(x64)
        set(empty_lists " ffffffff ffffffff 00000000 00000000 [^\n]*\n *[0-9a-f]+ ffffffff ffffffff 00000000 00000000 ")
        math(EXPR ctor_stop "0x${ctor_list} + 32" OUTPUT_FORMAT HEXADECIMAL)
    else()
        set(empty_lists " ffffffff 00000000 ffffffff 00000000 ")
        math(EXPR ctor_stop "0x${ctor_list} + 16" OUTPUT_FORMAT HEXADECIMAL)
    endif()
    execute_process(COMMAND "${OBJDUMP}" -s "--start-address=0x${ctor_list}"
                            "--stop-address=${ctor_stop}" "${DLL}"
                    OUTPUT_VARIABLE ctor_dump)
    if(NOT ctor_dump MATCHES "${empty_lists}")
        fail("static constructors or destructors in the DLL (they would not run):\n${ctor_dump}")
    endif()
    if(symbols MATCHES "_GLOBAL__sub_[ID]_")
        fail("a static object with a dynamic initialiser or a destructor")
    endif()
else()
    message(STATUS "no symbol table in ${DLL}: constructor lists not checked")
endif()

# ---------------------------------------------------------------------------
# Identification: the version resource (type 16, name 1, language 040C),
# and the marker strings in the read-only data.
if(NOT headers MATCHES "Entry: ID: 0x0*10, Value: [^\n]*\n[^\n]*Name Table[^\n]*\n[^\n]*Entry: ID: 0x0*1, Value: [^\n]*\n[^\n]*Language Table[^\n]*\n[^\n]*Entry: ID: 0x0*40c, Value:")
    fail("no version resource in language 040C")
endif()
get_filename_component(rdata "${DLL}" NAME)
set(rdata "${CMAKE_CURRENT_BINARY_DIR}/${rdata}.rdata")
execute_process(COMMAND "${OBJCOPY}" -O binary --only-section=.rdata "${DLL}" "${rdata}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    fail("cannot extract .rdata")
else()
    file(STRINGS "${rdata}" markers REGEX "^##\\[")
    file(REMOVE "${rdata}")
    foreach(marker "##[Comments    Dictionnaire HLX WIN 32 (RELEASE) "
                   "##[ProductVersion  ${VERSION}" "##[ProductName VELTORIX")
        # Searched in the text of the list: the markers' brackets would
        # confuse CMake's list commands.
        string(FIND ";${markers};" ";${marker};" at)
        if(at EQUAL -1)
            fail("marker '${marker}' missing from .rdata (found: ${markers})")
        endif()
    endforeach()
endif()

# ---------------------------------------------------------------------------
# The import libraries: each function under the name that the header's
# prototypes make the compiler use (the call and the __imp_ pointer), and no
# other name, such as an undecorated one that would only link through the
# linker's stdcall fix-up.
set(functions ZEVTAB_VersionTables@16 ZEVTAB_InfosSurTable@24 ZEVTAB_LectureLibelle@28
              ZEVTAB_LectureEnregistrement@32 ZEVTAB_ISO8859EnEditable@12)
set(callee_names "")
foreach(function IN LISTS functions)
    if(x64)
        string(REGEX REPLACE "@.*" "" function "${function}")
        list(APPEND callee_names "${function}")
    else()
        list(APPEND callee_names "_${function}")
    endif()
endforeach()
# The symbols of `library` as `nm` lists them, each "TYPE NAME", against the
# expected ones, "call type" and "pointer type" for each name.
function(check_import_symbols library nm call_type pointer_type)
    execute_process(COMMAND "${nm}" "${library}" OUTPUT_VARIABLE lib_symbols RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        fail("${nm} ${library} failed")
    endif()
    string(REGEX MATCHALL "[A-Za-z] [^ \n]*ZEVTAB_[^ \n]*" lib_names "${lib_symbols}")
    list(SORT lib_names)
    set(expected "")
    foreach(name IN LISTS callee_names)
        list(APPEND expected "${call_type} ${name}" "${pointer_type} __imp_${name}")
    endforeach()
    list(SORT expected)
    if(NOT lib_names STREQUAL expected)
        fail("${library} symbols: ${lib_names}\n    expected: ${expected}")
    endif()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()
check_import_symbols("${IMPORT_LIBRARY}" "${NM}" T I)

if(MSVC_IMPORT_LIBRARY)
    if(NOT LLVM_NM)
        fail("no llvm-nm to read ${MSVC_IMPORT_LIBRARY}")
    else()
        check_import_symbols("${MSVC_IMPORT_LIBRARY}" "${LLVM_NM}" T T)
        # Each import entry names the DLL's export: on 32-bit the symbol's
        # name undecorated (no leading underscore, no @N), on 64-bit the
        # name as it is.
        get_filename_component(llvm_bin "${LLVM_NM}" DIRECTORY)
        get_filename_component(nm_name "${LLVM_NM}" NAME)
        string(REPLACE "llvm-nm" "llvm-readobj" readobj_name "${nm_name}")
        find_program(LLVM_READOBJ "${readobj_name}" HINTS "${llvm_bin}")
        execute_process(COMMAND "${LLVM_READOBJ}" "${MSVC_IMPORT_LIBRARY}"
                        OUTPUT_VARIABLE entries RESULT_VARIABLE rc)
        if(x64)
            set(name_type name)
        else()
            set(name_type undecorate)
        endif()
        string(REGEX MATCHALL "Name type: [a-z]+" name_types "${entries}")
        list(LENGTH name_types entry_count)
        list(REMOVE_DUPLICATES name_types)
        if(NOT rc EQUAL 0 OR NOT entry_count EQUAL 5 OR NOT name_types STREQUAL "Name type: ${name_type}")
            fail("${MSVC_IMPORT_LIBRARY}: ${entry_count} import entries of ${name_types}, expected 5 of 'Name type: ${name_type}'")
        endif()
    endif()
endif()

if(NOT failures STREQUAL "")
    message(FATAL_ERROR "${DLL}:\n${failures}")
endif()
message(STATUS "${DLL}: exports, imports, entry point and identification as expected")
