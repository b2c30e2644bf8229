/* A C caller linked with libveltorix.dll.a, calling the five functions
 * through the prototypes of veltorix.h (__stdcall, so the compiler refers to
 * _ZEVTAB_LectureLibelle@28 and the like). It is linked without the linker's
 * stdcall fix-up: it links only because the import library binds those
 * decorated names to the DLL's undecorated exports, and it runs only when
 * they are the right functions.
 *
 * Exits 0 when every answer is right; prints each wrong one.
 */
#include <stdio.h>
#include <string.h>

#include "veltorix.h"

static int failures = 0;

static void check(int ok, const char *what)
{
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

int main(void)
{
    unsigned short status = 0xBEEF, count = 0, largest = 0, length = 0;
    char version[VELTORIX_STRING_MAX], checksum[VELTORIX_STRING_MAX];
    char table[8] = "G102", code[8] = "30", q1[8] = "3", q2[8] = "";
    char out1[VELTORIX_STRING_MAX], out2[VELTORIX_STRING_MAX], out3[VELTORIX_STRING_MAX];
    char label[VELTORIX_STRING_MAX];
    char source[] = "Ao\xDBt", destination[8];

    check(ZEVTAB_VersionTables(&status, version, checksum, &count) == ZEVTAB_OK &&
              status == ZEVTAB_FILE_NOT_OPENED && count == 29 &&
              strcmp(version, "Version : 01.07 - 06/11/2001") == 0,
          "ZEVTAB_VersionTables");

    check(ZEVTAB_InfosSurTable(&status, table, out1, out2, &count, &largest) == ZEVTAB_OK &&
              count > 0 && largest > 0 && out1[0] != '\0',
          "ZEVTAB_InfosSurTable G102");

    check(ZEVTAB_LectureLibelle(&status, table, code, q1, q2, &length, label) == ZEVTAB_OK &&
              strcmp(label, "Zone B") == 0 && length == 6,
          "ZEVTAB_LectureLibelle G102 30 3 -> Zone B");

    check(ZEVTAB_LectureEnregistrement(&status, table, 20, out1, out2, out3, &length, label) ==
                  ZEVTAB_OK &&
              strcmp(out1, "99") == 0 && strcmp(out2, "*") == 0 && out3[0] == '\0' &&
              strcmp(label, "Non d\xE9" "finie") == 0 && length == 11,
          "ZEVTAB_LectureEnregistrement G102 20 -> 99 * Non definie");

    check(ZEVTAB_ISO8859EnEditable(source, 4, destination) == ZEVTAB_OK &&
              memcmp(destination, "Ao\xDCt", 5) == 0,
          "ZEVTAB_ISO8859EnEditable");

    if (failures != 0) {
        printf("%d check(s) failed\n", failures);
        return 1;
    }
    printf("import_caller: every answer is right\n");
    return 0;
}
