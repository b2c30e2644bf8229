/* lookup: a complete C caller of the library. Prints the label of a code.
 *
 *     lookup TABLE CODE [QUALIFIER1 [QUALIFIER2]]
 *
 *     $ lookup G09 75
 *     Paris (75)
 *     lookup: load status 2: the dictionary file could not be opened; the built-in dictionary answered
 *
 * The label goes to standard output, as the dictionary stores it (ISO 8859-1,
 * the byte 0x92 standing for the quotation mark U+2019); on Windows, to a
 * console, as characters (show_label below), so that accents show whatever
 * the console's code page. Where it came from, and every error, go to
 * standard error. Exit status: 0 found; 1 no such table
 * or code; 2 bad usage; 3 no answer (out of memory: try again; or standard
 * output cannot be written).
 *
 * Built with the library (build/host/lookup, build/win32/lookup.exe); the
 * README shows how to build it against a build tree, an installed prefix and
 * the Debian packages.
 */
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <veltorix.h>

enum { EXIT_FOUND = 0, EXIT_NOT_FOUND = 1, EXIT_USAGE = 2, EXIT_NO_ANSWER = 3 };

/* What a load status says of the answers. */
static const char *status_meaning(unsigned short status)
{
    switch (status) {
    case ZEVTAB_OK:              return "the dictionary file was read and accepted";
    case ZEVTAB_FILE_NOT_OPENED: return "the dictionary file could not be opened";
    case ZEVTAB_FILE_READ_ERROR: return "the dictionary file could not be read";
    case ZEVTAB_DIGEST_MISMATCH: return "the dictionary file's digest does not match its Checksum record";
    case ZEVTAB_LINE_TOO_LONG:   return "the dictionary file holds a line that is too long";
    default:                     return "unknown load status";
    }
}

/* Writes the `length` bytes of `label` and a line end to standard output;
 * 0 when that fails. A label is ISO 8859-1 (code page 28591), with 0x92 for
 * U+2019 as the dictionary writes it. A Windows console shows text through
 * its code page (850 or 437 in a Western one, not ISO 8859-1): there the
 * label is turned into UTF-16 and written with WriteConsoleW, which shows
 * every character. A window or a control takes the same UTF-16 text
 * (SetWindowTextW). To a file or a pipe the bytes go as they are. */
static int show_label(const char *label, unsigned short length)
{
#ifdef _WIN32
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
        WCHAR wide[VELTORIX_STRING_MAX + 2];
        DWORD written;
        int i, n = length == 0 ? 0 : MultiByteToWideChar(28591, 0, label, length, wide, VELTORIX_STRING_MAX);
        for (i = 0; i < n; ++i)
            if (wide[i] == 0x92)   /* the dictionary's quotation mark */
                wide[i] = 0x2019;
        wide[n++] = L'\r';
        wide[n++] = L'\n';
        return WriteConsoleW(out, wide, (DWORD)n, &written, NULL) != 0;
    }
#endif
    fwrite(label, 1, length, stdout);
    putchar('\n');
    return fflush(stdout) == 0;
}

/* The library trims the names it is given in place, and they may be as long
 * as any string of the dictionary: each goes in a buffer of its own. */
static int copy_name(char *buffer, const char *argument, const char *what)
{
    size_t n = strlen(argument);
    if (n >= VELTORIX_STRING_MAX) {
        fprintf(stderr, "lookup: %s is %lu bytes long; the dictionary holds none over %d\n",
                what, (unsigned long)n, VELTORIX_STRING_MAX - 1);
        return 0;
    }
    memcpy(buffer, argument, n + 1);
    return 1;
}

int main(int argc, char **argv)
{
    char table[VELTORIX_STRING_MAX], code[VELTORIX_STRING_MAX];
    char q1[VELTORIX_STRING_MAX] = "", q2[VELTORIX_STRING_MAX] = "";
    char label[VELTORIX_STRING_MAX];   /* any label fits in VELTORIX_STRING_MAX */
    unsigned short status = 0, length = 0, result;

    if (argc < 3 || argc > 5) {
        fprintf(stderr, "usage: lookup TABLE CODE [QUALIFIER1 [QUALIFIER2]]\n"
                        "Prints the label of CODE in TABLE, such as: lookup G09 75\n");
        return EXIT_USAGE;
    }
    if (!copy_name(table, argv[1], "TABLE") || !copy_name(code, argv[2], "CODE")
        || (argc > 3 && !copy_name(q1, argv[3], "QUALIFIER1"))
        || (argc > 4 && !copy_name(q2, argv[4], "QUALIFIER2")))
        return EXIT_USAGE;

    /* The first query loads the dictionary; status tells from where. */
    result = ZEVTAB_LectureLibelle(&status, table, code, q1, q2, &length, label);
    if (result == ZEVTAB_OUT_OF_MEMORY) {
        fprintf(stderr, "lookup: out of memory while loading the dictionary; try again\n");
        return EXIT_NO_ANSWER;
    }
    if (result == ZEVTAB_OK) {
        /* `length` bytes, then a NUL; written before the notes below. */
        if (!show_label(label, length)) {
            fprintf(stderr, "lookup: cannot write to standard output\n");
            return EXIT_NO_ANSWER;
        }
    } else if (result == ZEVTAB_TABLE_NOT_FOUND) {
        fprintf(stderr, "lookup: table %s is not in the dictionary\n", table);
    } else if (result == ZEVTAB_NO_RECORD && q1[0] == '\0' && q2[0] == '\0') {
        fprintf(stderr, "lookup: table %s has no record for code %s\n", table, code);
    } else if (result == ZEVTAB_NO_RECORD) {
        fprintf(stderr, "lookup: table %s has no record for code %s with qualifiers \"%s\" and \"%s\"\n",
                table, code, q1, q2);
    } else {
        fprintf(stderr, "lookup: the library answered %u\n", result);
        return EXIT_NO_ANSWER;
    }
    /* Results 0, 12 and 255 come from a loaded dictionary, and status says which. */
    if (status != ZEVTAB_OK)
        fprintf(stderr, "lookup: load status %u: %s; the built-in dictionary answered\n", status,
                status_meaning(status));
    return result == ZEVTAB_OK ? EXIT_FOUND : EXIT_NOT_FOUND;
}
