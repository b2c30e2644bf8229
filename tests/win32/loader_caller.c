/* A C caller that loads VELTORIX.dll at run time, as an application that does
 * not link it would.
 *
 * - Loading the DLL runs nothing: the shell, which the first dictionary
 *   query reaches to find the dictionary file, is not loaded by LoadLibraryA
 *   nor by the conversion, only by that query.
 * - GetProcAddress finds each function under its undecorated name and its
 *   ordinal (1 to 5), both giving the same address; decorated names and
 *   other ordinals find nothing.
 * - Each function is called from assembly (measured_call below), with its
 *   arguments pushed as 32-bit slots: the callee must remove exactly its
 *   16, 24, 28, 32 or 12 bytes of arguments and keep EBX, ESI, EDI and EBP.
 *   Position and length slots carry junk in their upper 16 bits, which must
 *   not count; 16-bit outputs must be written as 16 bits.
 *
 * Exits 0 when everything holds; prints each failure.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "veltorix.h"

/* What one call did. */
struct call_record {
    DWORD eax;
    DWORD esp_before; /* ESP at the call instruction, arguments pushed */
    DWORD esp_after;  /* ESP once the callee returned */
    DWORD ebx, esi, edi;
    DWORD ebp_before, ebp_after;
};

/* Calls `function` with `count` 32-bit arguments, args[0] first, pushed
 * right to left; EBX, ESI and EDI hold known values across the call. A
 * __cdecl function of this file, written in assembly so that the compiler
 * has no part in the call or in the stack pointer around it. */
void __cdecl measured_call(FARPROC function, const DWORD *args, unsigned count,
                           struct call_record *record);

#define SENTINEL_EBX 0x0B0B0B0Bu
#define SENTINEL_ESI 0x05050505u
#define SENTINEL_EDI 0x0D0D0D0Du

__asm__(
    ".text\n"
    ".globl _measured_call\n"
    "_measured_call:\n"
    "    pushl %ebp\n"
    "    movl  %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl  20(%ebp), %eax\n"          /* record */
    "    movl  %ebp, 24(%eax)\n"          /* ebp_before */
    "    movl  16(%ebp), %ecx\n"          /* count */
    "    movl  12(%ebp), %edx\n"          /* args */
    "1:  testl %ecx, %ecx\n"
    "    jz    2f\n"
    "    pushl -4(%edx,%ecx,4)\n"         /* args[count - 1] first */
    "    decl  %ecx\n"
    "    jmp   1b\n"
    "2:  movl  20(%ebp), %eax\n"
    "    movl  %esp, 4(%eax)\n"           /* esp_before */
    "    movl  8(%ebp), %eax\n"           /* function */
    "    movl  $0x0B0B0B0B, %ebx\n"
    "    movl  $0x05050505, %esi\n"
    "    movl  $0x0D0D0D0D, %edi\n"
    "    call  *%eax\n"
    "    movl  20(%ebp), %ecx\n"
    "    movl  %eax, 0(%ecx)\n"
    "    movl  %esp, 8(%ecx)\n"
    "    movl  %ebx, 12(%ecx)\n"
    "    movl  %esi, 16(%ecx)\n"
    "    movl  %edi, 20(%ecx)\n"
    "    movl  %ebp, 28(%ecx)\n"
    "    leal  -12(%ebp), %esp\n"
    "    popl  %edi\n"
    "    popl  %esi\n"
    "    popl  %ebx\n"
    "    popl  %ebp\n"
    "    ret\n");

static int failures = 0;

static void check(int ok, const char *what)
{
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

static void check_string(const char *got, const char *expected, const char *what)
{
    if (strcmp(got, expected) != 0) {
        printf("FAILED: %s: \"%s\", expected \"%s\"\n", what, got, expected);
        ++failures;
    }
}

static DWORD slot(const void *pointer)
{
    return (DWORD)(UINT_PTR)pointer;
}

/* Calls `function` with the arguments, checks the stack and the registers,
 * and returns the 16-bit result. */
static unsigned short call(const char *name, FARPROC function, const DWORD *args,
                           unsigned count)
{
    struct call_record r;
    char what[160];
    memset(&r, 0, sizeof r);
    measured_call(function, args, count, &r);
    if (r.esp_after - r.esp_before != 4 * count) {
        printf("FAILED: %s removed %ld bytes of arguments, expected %u\n", name,
               (long)(r.esp_after - r.esp_before), 4 * count);
        ++failures;
    }
    snprintf(what, sizeof what, "%s keeps EBX, ESI, EDI and EBP", name);
    check(r.ebx == SENTINEL_EBX && r.esi == SENTINEL_ESI && r.edi == SENTINEL_EDI &&
              r.ebp_before == r.ebp_after,
          what);
    return (unsigned short)(r.eax & 0xFFFFu);
}

static const char *const names[5] = {
    "ZEVTAB_VersionTables", "ZEVTAB_InfosSurTable", "ZEVTAB_LectureLibelle",
    "ZEVTAB_LectureEnregistrement", "ZEVTAB_ISO8859EnEditable",
};
static const char *const decorated[5] = {
    "ZEVTAB_VersionTables@16", "ZEVTAB_InfosSurTable@24", "ZEVTAB_LectureLibelle@28",
    "ZEVTAB_LectureEnregistrement@32", "ZEVTAB_ISO8859EnEditable@12",
};

/* A 16-bit output followed by a guard that must stay as it is. */
struct out16 {
    unsigned short value;
    unsigned short guard;
};
#define GUARD 0xA5A5u

int main(void)
{
    HMODULE dll;
    FARPROC fn[5];
    int i;
    char what[160];

    check(GetModuleHandleA("shell32.dll") == NULL, "the shell is not loaded before the DLL");
    dll = LoadLibraryA("VELTORIX.dll");
    if (dll == NULL) {
        printf("FAILED: LoadLibraryA(\"VELTORIX.dll\"): error %lu\n", GetLastError());
        return 1;
    }
    check(GetModuleHandleA("shell32.dll") == NULL, "loading the DLL does not load the shell");

    for (i = 0; i < 5; ++i) {
        FARPROC by_ordinal = GetProcAddress(dll, MAKEINTRESOURCEA(i + 1));
        fn[i] = GetProcAddress(dll, names[i]);
        snprintf(what, sizeof what, "%s found by name and by ordinal %d, at one address",
                 names[i], i + 1);
        check(fn[i] != NULL && by_ordinal == fn[i], what);
        snprintf(what, sizeof what, "no export named %s", decorated[i]);
        check(GetProcAddress(dll, decorated[i]) == NULL, what);
        if (fn[i] == NULL) {
            printf("cannot go on without %s\n", names[i]);
            return 1;
        }
    }
    check(GetProcAddress(dll, MAKEINTRESOURCEA(6)) == NULL, "no ordinal 6");
    check(GetProcAddress(dll, "DllMain") == NULL, "DllMain is not exported");

    /* 5: ISO8859EnEditable(source, length, destination). The length slot
     * 0x10005 converts 5 bytes; 0x10000 is a length of 0. */
    {
        char source[8] = "Paris", destination[8];
        unsigned char accents[4] = {0xD9, 0xDA, 0xDB, 0xDC}, converted[8];
        DWORD args[3];
        memset(destination, 'z', sizeof destination);
        args[0] = slot(source);
        args[1] = 0x00010005u;
        args[2] = slot(destination);
        check(call(names[4], fn[4], args, 3) == ZEVTAB_OK, "conversion of \"Paris\" gives 0");
        check(memcmp(destination, "Paris\0zz", 8) == 0, "\"Paris\", a NUL, nothing more");

        args[0] = slot(accents);
        args[1] = 0xFFFF0004u;
        args[2] = slot(converted);
        /* 0xFFFF0004: the low 16 bits, 4, count; the upper ones would be a
         * length of 32,768 or more. */
        check(call(names[4], fn[4], args, 3) == ZEVTAB_OK, "conversion of four accents gives 0");
        check(converted[0] == 0xDA && converted[1] == 0xDB && converted[2] == 0xDC &&
                  converted[3] == 0xDC && converted[4] == 0,
              "0xD9 0xDA 0xDB 0xDC become 0xDA 0xDB 0xDC 0xDC");

        args[1] = 0x00010000u;
        check(call(names[4], fn[4], args, 3) == ZEVTAB_NO_RECORD, "a length slot of 0x10000 gives 255");
    }
    check(GetModuleHandleA("shell32.dll") == NULL, "the conversion loads no dictionary");

    /* 1: VersionTables(status, version, checksum, table count): the first
     * dictionary query, which loads the built-in text (no dictionary file
     * where the tests run: status 2). */
    {
        struct out16 status = {0xBEEF, GUARD}, count = {0xBEEF, GUARD};
        char version[VELTORIX_STRING_MAX], checksum[VELTORIX_STRING_MAX];
        DWORD args[4];
        args[0] = slot(&status);
        args[1] = slot(version);
        args[2] = slot(checksum);
        args[3] = slot(&count);
        check(call(names[0], fn[0], args, 4) == ZEVTAB_OK, "VersionTables gives 0");
        check(status.value == ZEVTAB_FILE_NOT_OPENED && status.guard == GUARD,
              "VersionTables: status 2, written as 16 bits");
        check(count.value == 29 && count.guard == GUARD, "VersionTables: 29 tables, as 16 bits");
        check_string(version, "Version : 01.07 - 06/11/2001", "VersionTables: version");
        check(strncmp(checksum, "SHA-1 : ", 8) == 0 && strlen(checksum) == 48,
              "VersionTables: checksum label");
    }
    check(GetModuleHandleA("shell32.dll") != NULL,
          "the first query looks for the dictionary file through the shell");

    /* 2: InfosSurTable(status, table, description, field, count, largest). */
    {
        struct out16 status = {0xBEEF, GUARD}, count = {0xBEEF, GUARD}, largest = {0xBEEF, GUARD};
        char table[8] = "G09  ", description[VELTORIX_STRING_MAX], field[VELTORIX_STRING_MAX];
        DWORD args[6];
        args[0] = slot(&status);
        args[1] = slot(table);
        args[2] = slot(description);
        args[3] = slot(field);
        args[4] = slot(&count);
        args[5] = slot(&largest);
        check(call(names[1], fn[1], args, 6) == ZEVTAB_OK, "InfosSurTable G09 gives 0");
        check(status.value == ZEVTAB_FILE_NOT_OPENED && status.guard == GUARD, "InfosSurTable: status");
        check_string(table, "G09", "InfosSurTable: the name trimmed in place");
        check_string(description, "Codes d\xE9partements", "InfosSurTable: description");
        check_string(field, "D\xE9partement", "InfosSurTable: field");
        check(count.value == 118 && count.guard == GUARD, "InfosSurTable: 118 records");
        check(largest.value == 44 && largest.guard == GUARD, "InfosSurTable: largest record 44");
    }

    /* 3: LectureLibelle(status, table, code, q1, q2, length, label). */
    {
        struct out16 status = {0xBEEF, GUARD}, length = {0xBEEF, GUARD};
        char table[8] = "G09", code[8] = "75 ", q1[4] = "", q2[4] = "", label[VELTORIX_STRING_MAX];
        char other[8] = "G10";
        DWORD args[7];
        args[0] = slot(&status);
        args[1] = slot(table);
        args[2] = slot(code);
        args[3] = slot(q1);
        args[4] = slot(q2);
        args[5] = slot(&length);
        args[6] = slot(label);
        check(call(names[2], fn[2], args, 7) == ZEVTAB_OK, "LectureLibelle G09 75 gives 0");
        check(status.value == ZEVTAB_FILE_NOT_OPENED && status.guard == GUARD, "LectureLibelle: status");
        check_string(label, "Paris (75)", "LectureLibelle: label");
        check(length.value == 10 && length.guard == GUARD, "LectureLibelle: length 10, as 16 bits");

        args[1] = slot(other);
        check(call(names[2], fn[2], args, 7) == ZEVTAB_TABLE_NOT_FOUND, "LectureLibelle G10 gives 12");
        args[1] = slot(NULL);
        check(call(names[2], fn[2], args, 7) == ZEVTAB_BAD_ARGUMENT, "LectureLibelle with a null gives 15");
    }

    /* 4: LectureEnregistrement(status, table, position, code, q1, q2,
     * length, label). Only the low 16 bits of the position count. */
    {
        struct out16 status = {0xBEEF, GUARD}, length = {0xBEEF, GUARD};
        char table[8] = "G09", code[VELTORIX_STRING_MAX], q1[VELTORIX_STRING_MAX],
             q2[VELTORIX_STRING_MAX], label[VELTORIX_STRING_MAX];
        DWORD args[8];
        args[0] = slot(&status);
        args[1] = slot(table);
        args[2] = 0xABCD0002u;
        args[3] = slot(code);
        args[4] = slot(q1);
        args[5] = slot(q2);
        args[6] = slot(&length);
        args[7] = slot(label);
        check(call(names[3], fn[3], args, 8) == ZEVTAB_OK, "LectureEnregistrement G09 0xABCD0002 gives 0");
        check_string(code, "01", "LectureEnregistrement: position 2's code");
        check_string(label, "Ain (01)", "LectureEnregistrement: position 2's label");
        check(q1[0] == '\0' && q2[0] == '\0', "LectureEnregistrement: no qualifiers");
        check(length.value == 8 && length.guard == GUARD, "LectureEnregistrement: length 8, as 16 bits");
        check(status.value == ZEVTAB_FILE_NOT_OPENED && status.guard == GUARD,
              "LectureEnregistrement: status");

        args[2] = 0x00010000u;
        check(call(names[3], fn[3], args, 8) == ZEVTAB_NO_RECORD,
              "LectureEnregistrement with position slot 0x10000 gives 255");
        check(length.value == 0 && label[0] == '\0', "LectureEnregistrement: outputs cleared");
    }

    check(FreeLibrary(dll) != 0, "FreeLibrary");
    check(GetModuleHandleA("VELTORIX.dll") == NULL, "the DLL is unloaded");

    if (failures != 0) {
        printf("%d check(s) failed\n", failures);
        return 1;
    }
    printf("loader_caller: every check passed\n");
    return 0;
}
