/* veltorix.h -- read access to the HLX dictionary of coded nomenclature tables
 *
 * A caller names a table ("G09", the French departements) and a code ("75")
 * and receives the French label ("Paris (75)"). The dictionary is read on the
 * first query, from the dictionary file DICO-FR.ZEV when it is present and
 * sound, otherwise from the copy built into the library, and stays in memory
 * until the process ends. Any thread may call any function at any time.
 *
 * Strings are NUL-terminated ISO 8859-1 bytes, compared byte for byte and
 * case-sensitively. Input names are the caller's writable buffers: trailing
 * spaces are cut off in place. Output buffers carry no size: each must hold at
 * least the largest record size of the table queried (ZEVTAB_InfosSurTable),
 * and a buffer of VELTORIX_STRING_MAX (521) bytes holds any string at all.
 * Lengths, counts and the status are unsigned 16-bit values written through
 * the caller's pointers.
 *
 * Showing a label: its bytes are ISO 8859-1 (Windows code page 28591), the
 * byte 0x92 standing for the quotation mark U+2019. On Windows, turn them
 * into UTF-16 with MultiByteToWideChar(28591, 0, label, length, wide, 521),
 * 0x0092 then replaced by 0x2019, for SetWindowTextW and the other ...W
 * functions; in a console, write that text with WriteConsoleW (the console's
 * own code page, 850 or 437, is not ISO 8859-1), or call
 * SetConsoleOutputCP(28591) before writing the bytes. examples/lookup.c does
 * the former. No call of this library is needed for that.
 */
#ifndef VELTORIX_H
#define VELTORIX_H

/* The standard Windows calling convention on 32-bit x86 Windows (the callee
 * removes its arguments); nothing elsewhere. */
#ifndef ZEVTAB_CALL
#  if defined(_M_IX86) || (defined(__i386__) && (defined(__MINGW32__) || defined(__CYGWIN__)))
#    define ZEVTAB_CALL __stdcall
#  else
#    define ZEVTAB_CALL
#  endif
#endif

/* Symbol visibility of the shared library; the Windows DLL exports through
 * its module definition file instead. */
#ifndef ZEVTAB_EXPORT
#  if defined(VELTORIX_BUILDING) && defined(__GNUC__) && !defined(__MINGW32__)
#    define ZEVTAB_EXPORT __attribute__((visibility("default")))
#  else
#    define ZEVTAB_EXPORT
#  endif
#endif

/* The library's version. The DLL's version resource takes it from here: the
 * resource compiler includes this header and, as RC_INVOKED tells, skips the
 * declarations. */
#define VELTORIX_VERSION_MAJOR 5
#define VELTORIX_VERSION_MINOR 5
#define VELTORIX_VERSION "05.05"

/* Result codes. The same values serve as the load status, which every
 * dictionary query writes to its first argument once the dictionary is
 * loaded: 0 when the dictionary file was read and accepted, otherwise why the
 * built-in copy is being used instead (2, 6, 18 or 20). */
#define ZEVTAB_OK               0   /* success; as status: the file was used */
#define ZEVTAB_FILE_NOT_OPENED  2   /* status: the dictionary file could not be opened */
#define ZEVTAB_FILE_READ_ERROR  6   /* status: a read or close error on the file */
#define ZEVTAB_TABLE_NOT_FOUND  12  /* the table is not in the dictionary */
#define ZEVTAB_OUT_OF_MEMORY    14  /* out of memory loading the dictionary, or indexing a table
                                       on its first query; nothing written; try again */
#define ZEVTAB_BAD_ARGUMENT     15  /* a null pointer, or a length of 32,768 or more */
#define ZEVTAB_DIGEST_MISMATCH  18  /* status: the file's digest does not match */
#define ZEVTAB_LINE_TOO_LONG    20  /* status: the file holds a line over 521 characters */
#define ZEVTAB_NO_RECORD        255 /* no such record, or a length of 0 */

/* A buffer of this many bytes holds any string of any dictionary. */
#define VELTORIX_STRING_MAX 521

#ifndef RC_INVOKED
#ifdef __cplusplus
extern "C" {
#endif

/* The dictionary's version and checksum labels (table G999, records
 * "Version" and "Checksum") and the number of tables.
 * status, table_count: written. version, checksum: buffers of at least the
 * largest record size of G999 (521 bytes always suffice); left as they were
 * when the dictionary has no G999 table, emptied when it lacks the record.
 * Returns 0 once the dictionary is loaded, 14 when it cannot be, 15 when a
 * pointer is null. */
ZEVTAB_EXPORT unsigned short ZEVTAB_CALL
ZEVTAB_VersionTables(unsigned short *status, char *version, char *checksum,
                     unsigned short *table_count);

/* What a table holds: its description (from NOM_TABLE), the description of
 * its field (from NOM_CHAMP), its record count and its largest record size.
 * table: trimmed in place. table_description, field_description: buffers of
 * at least the largest record sizes of NOM_TABLE and NOM_CHAMP (521 bytes
 * always suffice). Returns 0, 12 (no such table), 255 (no catalogue record
 * for it), 14 or 15. */
ZEVTAB_EXPORT unsigned short ZEVTAB_CALL
ZEVTAB_InfosSurTable(unsigned short *status, char *table,
                     char *table_description, char *field_description,
                     unsigned short *record_count,
                     unsigned short *largest_record_size);

/* The label of a code: the first record of the table, in dictionary order,
 * whose code equals `code` and whose qualifiers equal `qualifier1` and
 * `qualifier2` (a stored qualifier that begins with '*' matches anything).
 * table, code, qualifier1, qualifier2: trimmed in place; pass "" for no
 * qualifier. label: a buffer of at least the table's largest record size
 * (521 bytes always suffice); label_length: its length without the NUL.
 * Returns 0, 12 (no such table), 255 (no such record), 14 or 15. */
ZEVTAB_EXPORT unsigned short ZEVTAB_CALL
ZEVTAB_LectureLibelle(unsigned short *status, char *table, char *code,
                      char *qualifier1, char *qualifier2,
                      unsigned short *label_length, char *label);

/* The record of a table at a position, 1 for its first record, in
 * dictionary order. Only the low 16 bits of `position` count.
 * table: trimmed in place. code, qualifier1, qualifier2, label: buffers of at
 * least the table's largest record size (521 bytes always suffice); strings
 * come back as stored. Returns 0, 12 (no such table), 255 (position 0 or past
 * the last record), 14 or 15. */
ZEVTAB_EXPORT unsigned short ZEVTAB_CALL
ZEVTAB_LectureEnregistrement(unsigned short *status, char *table,
                             unsigned int position, char *code,
                             char *qualifier1, char *qualifier2,
                             unsigned short *label_length, char *label);

/* Converts `length` ISO 8859-1 bytes of `source` into editable text in
 * `destination`, which receives `length` bytes and a NUL (so it holds at
 * least length + 1 bytes; it may be `source` itself). Only the low 16 bits
 * of `length` count. Touches no dictionary state.
 * Editable text is the form that the scheme's applications put their text in
 * before an editable field: a fixed byte table, kept byte for byte, not a
 * character-set conversion. Every byte is itself, a NUL included, except
 * three upper-case U letters, each moved one place: 0xD9 (U grave) gives 0xDA
 * (U acute), 0xDA gives 0xDB (U circumflex), 0xDB gives 0xDC (U diaeresis).
 * Call it only where text goes to code that expects that form; a label is
 * shown or stored as the queries return it.
 * Returns 0, 255 when the length is 0, 15 when a pointer is null or the
 * length is 32,768 or more. */
ZEVTAB_EXPORT unsigned short ZEVTAB_CALL
ZEVTAB_ISO8859EnEditable(const char *source, unsigned int length,
                         char *destination);

#ifdef __cplusplus
}
#endif
#endif /* RC_INVOKED */

#endif /* VELTORIX_H */
