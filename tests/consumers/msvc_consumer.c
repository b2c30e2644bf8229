/* The consumer of consumer.c in MSVC's ABI, built with clang-cl and linked
 * by lld-link against VELTORIX.lib with no C runtime and no Windows SDK: the
 * three KERNEL32 functions it needs are declared here, and their import
 * library is made from kernel32.def.
 *
 * Prints the label; exits 0 when it is "Paris (75)".
 */
#include <veltorix.h>

#define IMPORTED __declspec(dllimport)

IMPORTED void *__stdcall GetStdHandle(unsigned long handle);
IMPORTED int __stdcall WriteFile(void *file, const void *buffer, unsigned long size,
                                 unsigned long *written, void *overlapped);
IMPORTED __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

#define STD_OUTPUT_HANDLE ((unsigned long)-11)

static void write_out(const char *text, unsigned long size)
{
    unsigned long written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, size, &written, 0);
}

void consumer_main(void)
{
    static const char expected[] = "Paris (75)";
    unsigned short status = 0, length = 0, result, i;
    char table[] = "G09", code[] = "75", q1[] = "", q2[] = "";
    char label[VELTORIX_STRING_MAX];
    int same;

    result = ZEVTAB_LectureLibelle(&status, table, code, q1, q2, &length, label);
    if (result != ZEVTAB_OK) {
        write_out("G09 75: not found\n", 18);
        ExitProcess(1);
    }
    write_out(label, length);
    write_out("\n", 1);
    same = length == sizeof expected - 1;
    for (i = 0; same && i < length; ++i)
        same = label[i] == expected[i];
    ExitProcess(same ? 0 : 1);
}
