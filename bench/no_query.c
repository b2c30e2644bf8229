/* no_query: the process of `lookup G09 75` without its query. It starts with
 * the library loaded and linked, as lookup does, writes the lines lookup
 * writes when the built-in dictionary answers, and ends; the dictionary is
 * never loaded. bench/ratios times `lookup G09 75` against it: the first
 * answer's share of a caller's whole process. */
#include <stdio.h>

#include <veltorix.h>

/* Keeps the library among the process's dependencies, as a caller's. */
unsigned short (ZEVTAB_CALL *volatile keep_linked)(unsigned short *, char *, char *, char *, char *,
                                       unsigned short *, char *) = ZEVTAB_LectureLibelle;

int main(void)
{
    fputs("Paris (75)\n", stdout);
    if (fflush(stdout) != 0)
        return 3;
    fputs("lookup: load status 2: the dictionary file could not be opened; "
          "the built-in dictionary answered\n", stderr);
    return 0;
}
