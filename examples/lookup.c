/* lookup: prints the label of a code, through the library's exports.
 *
 *     lookup TABLE CODE [QUALIFIER1 [QUALIFIER2]]
 *
 * prints "TABLE CODE -> LABEL" and the load status; exits 0 when the code
 * was found. A plain C caller, so it also shows the header is usable from C.
 */
#include <stdio.h>
#include <string.h>

#include "veltorix.h"

static void copy_arg(char *out, const char *in)
{
    strncpy(out, in, VELTORIX_STRING_MAX - 1);
    out[VELTORIX_STRING_MAX - 1] = '\0';
}

int main(int argc, char **argv)
{
    char table[VELTORIX_STRING_MAX], code[VELTORIX_STRING_MAX];
    char q1[VELTORIX_STRING_MAX] = "", q2[VELTORIX_STRING_MAX] = "";
    char label[VELTORIX_STRING_MAX];
    unsigned short status = 0, length = 0, result;

    if (argc < 3 || argc > 5) {
        fprintf(stderr, "usage: lookup TABLE CODE [QUALIFIER1 [QUALIFIER2]]\n");
        return 2;
    }
    copy_arg(table, argv[1]);
    copy_arg(code, argv[2]);
    if (argc > 3)
        copy_arg(q1, argv[3]);
    if (argc > 4)
        copy_arg(q2, argv[4]);

    result = ZEVTAB_LectureLibelle(&status, table, code, q1, q2, &length, label);
    printf("%s %s", argv[1], argv[2]);
    if (argc > 3)
        printf(" %s", argv[3]);
    if (argc > 4)
        printf(" %s", argv[4]);
    if (result != ZEVTAB_OK) {
        printf(" -> (result %u, load status %u)\n", result, status);
        return 1;
    }
    printf(" -> %s (load status %u)\n", label, status);
    return 0;
}
