// The five exported functions: thin wrappers over the process-wide library.
#include "veltorix.h"

#include "dictionary/iso8859.h"
#include "dictionary/library.h"
#include "dictionary/record_reader.h"
#include "dictionary/result.h"

// The header's codes and sizes are the engine's own.
static_assert(ZEVTAB_OK == veltorix::kOk);
// The wrappers return the engine's Result number unmapped, so a code renumbered on one side only
// has to stop the build.
static_assert(ZEVTAB_FILE_NOT_OPENED == veltorix::kFileNotOpened);
static_assert(ZEVTAB_FILE_READ_ERROR == veltorix::kFileReadError);
static_assert(ZEVTAB_TABLE_NOT_FOUND == veltorix::kTableNotFound);
static_assert(ZEVTAB_OUT_OF_MEMORY == veltorix::kOutOfMemory);
static_assert(ZEVTAB_BAD_ARGUMENT == veltorix::kBadArgument);
static_assert(ZEVTAB_DIGEST_MISMATCH == veltorix::kDigestMismatch);
static_assert(ZEVTAB_LINE_TOO_LONG == veltorix::kLineTooLong);
static_assert(ZEVTAB_NO_RECORD == veltorix::kNoRecord);
// A string of the dictionary is at most a line's characters.
static_assert(VELTORIX_STRING_MAX == veltorix::kLineMax);

namespace {

// Constant-initialised: loading the library runs nothing, and the store,
// once filled, lives until the process ends.
constinit veltorix::Library process_library;

}  // namespace

extern "C" {

// Whichever of the four queries runs first loads the dictionary into the one process_library, and
// the later ones answer from the same store.
ZEVTAB_EXPORT unsigned short ZEVTAB_CALL
ZEVTAB_VersionTables(unsigned short* status, char* version, char* checksum,
                     unsigned short* table_count)
{
    return process_library.version_tables(status, version, checksum, table_count);
}

ZEVTAB_EXPORT unsigned short ZEVTAB_CALL
ZEVTAB_InfosSurTable(unsigned short* status, char* table, char* table_description,
                     char* field_description, unsigned short* record_count,
                     unsigned short* largest_record_size)
{
    return process_library.infos_sur_table(status, table, table_description, field_description,
                                           record_count, largest_record_size);
}

// The return value and *status are separate answers: with no dictionary file, a label found in the
// built-in text returns ZEVTAB_OK while *status holds ZEVTAB_FILE_NOT_OPENED.
ZEVTAB_EXPORT unsigned short ZEVTAB_CALL
ZEVTAB_LectureLibelle(unsigned short* status, char* table, char* code, char* qualifier1,
                      char* qualifier2, unsigned short* label_length, char* label)
{
    return process_library.lecture_libelle(status, table, code, qualifier1, qualifier2,
                                           label_length, label);
}

// Positions count from 1: a table of 3 records is listed with 1, 2 and 3.
ZEVTAB_EXPORT unsigned short ZEVTAB_CALL
ZEVTAB_LectureEnregistrement(unsigned short* status, char* table, unsigned int position,
                             char* code, char* qualifier1, char* qualifier2,
                             unsigned short* label_length, char* label)
{
    return process_library.lecture_enregistrement(status, table, position, code, qualifier1,
                                                  qualifier2, label_length, label);
}

ZEVTAB_EXPORT unsigned short ZEVTAB_CALL
ZEVTAB_ISO8859EnEditable(const char* source, unsigned int length, char* destination)
{
    // Only the low 16 bits of length count: 65,541 converts 5 bytes, while 65,536 counts as zero
    // and gives ZEVTAB_NO_RECORD before either pointer is looked at. The destination needs one
    // byte more than the converted length, for the NUL.
    return veltorix::iso8859_to_editable(source, length, destination);
}

}  // extern "C"
