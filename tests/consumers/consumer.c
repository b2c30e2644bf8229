/* A program of an integrator: asks the installed library for the label of
 * code 75 of table G09. Built against each installed form of the library
 * (the CMake package, pkg-config, the Debian packages, the Windows ZIP with
 * mingw-w64) by tests/consumers/run.sh.
 *
 * Prints the label; exits 0 when it is "Paris (75)".
 */
#include <stdio.h>
#include <string.h>

#include <veltorix.h>

int main(void)
{
    unsigned short status = 0, length = 0, result;
    char table[] = "G09", code[] = "75", q1[] = "", q2[] = "";
    char label[VELTORIX_STRING_MAX];

    result = ZEVTAB_LectureLibelle(&status, table, code, q1, q2, &length, label);
    if (result != ZEVTAB_OK) {
        printf("G09 75: result %u, status %u\n", result, status);
        return 1;
    }
    printf("%s\n", label);
    return strcmp(label, "Paris (75)") == 0 && length == 10 ? 0 : 1;
}
