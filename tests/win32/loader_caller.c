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
 *   arguments in the slots of the build's calling convention. 32-bit:
 *   pushed as 32-bit slots, the callee must remove exactly its 16, 24, 28,
 *   32 or 12 bytes of arguments and keep EBX, ESI, EDI and EBP. 64-bit:
 *   64-bit slots, the first four in RCX, RDX, R8 and R9 and the rest above
 *   the 32-byte home area, the caller removing them; the callee must keep
 *   RBX, RBP, RSI, RDI and R12 to R15. Position and length slots carry junk
 *   in all their bits above the low 16 (on 64-bit, in the upper 32 bits as
 *   well), which must not count; 16-bit outputs must be written as 16 bits.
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

/* One argument slot: 32 or 64 bits, as the build's pointers. */
typedef UINT_PTR slot_t;

/* What one call did. */
struct call_record {
    slot_t result;     /* EAX or RAX */
    slot_t sp_before;  /* the stack pointer at the call instruction, arguments in place */
    slot_t sp_after;   /* the stack pointer once the callee returned */
    slot_t bp_before, bp_after;
    slot_t kept[7];    /* the callee-saved registers after the call, set to sentinels[i] before */
};

/* Calls `function` with `count` arguments, args[0] first (args holds at
 * least 8 slots), the callee-saved registers holding known values across
 * the call. A function of this file, written in assembly so that the
 * compiler has no part in the call or in the stack pointer around it. */
void measured_call(FARPROC function, const slot_t *args, unsigned count,
                   struct call_record *record);

#if defined(_WIN64)
/* RBX, RSI, RDI, R12, R13, R14, R15, as the assembly sets them. */
#define KEPT_REGISTERS 7
static const slot_t sentinels[KEPT_REGISTERS] = {
    0x0A0B0C0D11111111ull, 0x0A0B0C0D22222222ull, 0x0A0B0C0D33333333ull, 0x0A0B0C0D44444444ull,
    0x0A0B0C0D55555555ull, 0x0A0B0C0D66666666ull, 0x0A0B0C0D77777777ull,
};
/* The bits of a 64-bit slot above the 32 of the parameter's type. */
#define SLOT_JUNK ((slot_t)0x5A5A5A5Aull << 32)
/* The caller removes the arguments. */
#define ARGUMENT_BYTES(count) 0u

__asm__(
    ".text\n"
    ".globl measured_call\n"
    "measured_call:\n"
    "    pushq %rbp\n"
    "    movq  %rsp, %rbp\n"
    "    pushq %rbx\n"
    "    pushq %rsi\n"
    "    pushq %rdi\n"
    "    pushq %r12\n"
    "    pushq %r13\n"
    "    pushq %r14\n"
    "    pushq %r15\n"                   /* RSP = RBP - 56 */
    "    movq  %rcx, 16(%rbp)\n"          /* function, args, count, record */
    "    movq  %rdx, 24(%rbp)\n"          /* in the home area of this frame */
    "    movq  %r8, 32(%rbp)\n"
    "    movq  %r9, 40(%rbp)\n"
    "    movq  %rbp, 24(%r9)\n"           /* bp_before */
    "    subq  $8, %rsp\n"                /* 16-byte aligned */
    "    movl  %r8d, %eax\n"              /* stack slots: 4 home, count - 4 more */
    "    subl  $4, %eax\n"
    "    jge   1f\n"
    "    xorl  %eax, %eax\n"
    "1:  leaq  47(,%rax,8), %rax\n"       /* (32 + 8 * n + 15) & ~15 */
    "    andq  $-16, %rax\n"
    "    subq  %rax, %rsp\n"
    "    movl  $4, %ecx\n"
    "2:  cmpl  %r8d, %ecx\n"
    "    jae   3f\n"
    "    movq  (%rdx,%rcx,8), %rax\n"     /* args[i] at 32 + 8 * (i - 4) */
    "    movq  %rax, (%rsp,%rcx,8)\n"
    "    incl  %ecx\n"
    "    jmp   2b\n"
    "3:  movq  %rsp, 8(%r9)\n"            /* sp_before */
    "    movq  %rdx, %r10\n"
    "    movq  (%r10), %rcx\n"
    "    movq  8(%r10), %rdx\n"
    "    movq  16(%r10), %r8\n"
    "    movq  24(%r10), %r9\n"
    "    movq  16(%rbp), %rax\n"
    "    movabsq $0x0A0B0C0D11111111, %rbx\n"
    "    movabsq $0x0A0B0C0D22222222, %rsi\n"
    "    movabsq $0x0A0B0C0D33333333, %rdi\n"
    "    movabsq $0x0A0B0C0D44444444, %r12\n"
    "    movabsq $0x0A0B0C0D55555555, %r13\n"
    "    movabsq $0x0A0B0C0D66666666, %r14\n"
    "    movabsq $0x0A0B0C0D77777777, %r15\n"
    "    callq *%rax\n"
    "    movq  40(%rbp), %rcx\n"
    "    movq  %rax, 0(%rcx)\n"
    "    movq  %rsp, 16(%rcx)\n"
    "    movq  %rbp, 32(%rcx)\n"
    "    movq  %rbx, 40(%rcx)\n"
    "    movq  %rsi, 48(%rcx)\n"
    "    movq  %rdi, 56(%rcx)\n"
    "    movq  %r12, 64(%rcx)\n"
    "    movq  %r13, 72(%rcx)\n"
    "    movq  %r14, 80(%rcx)\n"
    "    movq  %r15, 88(%rcx)\n"
    "    leaq  -56(%rbp), %rsp\n"
    "    popq  %r15\n"
    "    popq  %r14\n"
    "    popq  %r13\n"
    "    popq  %r12\n"
    "    popq  %rdi\n"
    "    popq  %rsi\n"
    "    popq  %rbx\n"
    "    popq  %rbp\n"
    "    ret\n");
#else
/* EBX, ESI, EDI, as the assembly sets them. */
#define KEPT_REGISTERS 3
static const slot_t sentinels[KEPT_REGISTERS] = {0x0B0B0B0Bu, 0x05050505u, 0x0D0D0D0Du};
#define SLOT_JUNK ((slot_t)0)
/* __stdcall: the callee removes its arguments. */
#define ARGUMENT_BYTES(count) (4u * (count))

/* __cdecl. */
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
    "    movl  %ebp, 12(%eax)\n"          /* bp_before */
    "    movl  16(%ebp), %ecx\n"          /* count */
    "    movl  12(%ebp), %edx\n"          /* args */
    "1:  testl %ecx, %ecx\n"
    "    jz    2f\n"
    "    pushl -4(%edx,%ecx,4)\n"         /* args[count - 1] first */
    "    decl  %ecx\n"
    "    jmp   1b\n"
    "2:  movl  20(%ebp), %eax\n"
    "    movl  %esp, 4(%eax)\n"           /* sp_before */
    "    movl  8(%ebp), %eax\n"           /* function */
    "    movl  $0x0B0B0B0B, %ebx\n"
    "    movl  $0x05050505, %esi\n"
    "    movl  $0x0D0D0D0D, %edi\n"
    "    call  *%eax\n"
    "    movl  20(%ebp), %ecx\n"
    "    movl  %eax, 0(%ecx)\n"
    "    movl  %esp, 8(%ecx)\n"
    "    movl  %ebp, 16(%ecx)\n"
    "    movl  %ebx, 20(%ecx)\n"
    "    movl  %esi, 24(%ecx)\n"
    "    movl  %edi, 28(%ecx)\n"
    "    leal  -12(%ebp), %esp\n"
    "    popl  %edi\n"
    "    popl  %esi\n"
    "    popl  %ebx\n"
    "    popl  %ebp\n"
    "    ret\n");
#endif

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

static slot_t slot(const void *pointer)
{
    return (slot_t)pointer;
}

/* Calls `function` with the arguments, checks the stack and the registers,
 * and returns the 16-bit result. */
static unsigned short call(const char *name, FARPROC function, const slot_t *args,
                           unsigned count)
{
    struct call_record r;
    slot_t padded[8];
    char what[160];
    int i, kept = 1;
    memset(&r, 0, sizeof r);
    memset(padded, 0, sizeof padded);
    memcpy(padded, args, count * sizeof *args);
    measured_call(function, padded, count, &r);
    if (r.sp_after - r.sp_before != ARGUMENT_BYTES(count)) {
        printf("FAILED: %s removed %ld bytes of arguments, expected %u\n", name,
               (long)(r.sp_after - r.sp_before), ARGUMENT_BYTES(count));
        ++failures;
    }
    for (i = 0; i < KEPT_REGISTERS; ++i)
        kept = kept && r.kept[i] == sentinels[i];
    snprintf(what, sizeof what, "%s keeps the callee-saved registers and the frame pointer", name);
    check(kept && r.bp_before == r.bp_after, what);
    return (unsigned short)(r.result & 0xFFFFu);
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
        slot_t args[3];
        memset(destination, 'z', sizeof destination);
        args[0] = slot(source);
        args[1] = SLOT_JUNK | 0x00010005u;
        args[2] = slot(destination);
        check(call(names[4], fn[4], args, 3) == ZEVTAB_OK, "conversion of \"Paris\" gives 0");
        check(memcmp(destination, "Paris\0zz", 8) == 0, "\"Paris\", a NUL, nothing more");

        args[0] = slot(accents);
        args[1] = SLOT_JUNK | 0xFFFF0004u;
        args[2] = slot(converted);
        /* 0xFFFF0004: the low 16 bits, 4, count; the upper ones would be a
         * length of 32,768 or more (and on 64-bit, the junk above). */
        check(call(names[4], fn[4], args, 3) == ZEVTAB_OK, "conversion of four accents gives 0");
        check(converted[0] == 0xDA && converted[1] == 0xDB && converted[2] == 0xDC &&
                  converted[3] == 0xDC && converted[4] == 0,
              "0xD9 0xDA 0xDB 0xDC become 0xDA 0xDB 0xDC 0xDC");

        args[1] = SLOT_JUNK | 0x00010000u;
        check(call(names[4], fn[4], args, 3) == ZEVTAB_NO_RECORD, "a length slot of 0x10000 gives 255");
    }
    check(GetModuleHandleA("shell32.dll") == NULL, "the conversion loads no dictionary");

    /* 1: VersionTables(status, version, checksum, table count): the first
     * dictionary query, which loads the built-in text (no dictionary file
     * where the tests run: status 2). */
    {
        struct out16 status = {0xBEEF, GUARD}, count = {0xBEEF, GUARD};
        char version[VELTORIX_STRING_MAX], checksum[VELTORIX_STRING_MAX];
        slot_t args[4];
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
        slot_t args[6];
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
        slot_t args[7];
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
        slot_t args[8];
        args[0] = slot(&status);
        args[1] = slot(table);
        args[2] = SLOT_JUNK | 0xABCD0002u;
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

        args[2] = SLOT_JUNK | 0x00010000u;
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
