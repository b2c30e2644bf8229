// The five exports of the built library, as a caller sees them. Each test
// case runs in a process of its own, so each starts with nothing loaded.
// No dictionary file is installed where these run, so the status is 2.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "veltorix.h"

namespace {

// Calls the library's exports with buffers the caller owns, then checks the return code and what
// was written back. The label test goes through lookup, which copies the outputs into a Label that
// outlives the local buffers. The other tests call the exports directly, because they check the
// buffers themselves.
struct Label {
    unsigned short result;
    unsigned short status;
    std::string label;
    unsigned short length;
};

Label lookup(const char* table, const char* code, const char* q1 = "", const char* q2 = "")
{
    char t[VELTORIX_STRING_MAX], c[VELTORIX_STRING_MAX], a[VELTORIX_STRING_MAX],
        b[VELTORIX_STRING_MAX], label[VELTORIX_STRING_MAX] = "junk";
    // The copies are unbounded, so each argument must fit in VELTORIX_STRING_MAX with its
    // terminator.
    std::strcpy(t, table);
    std::strcpy(c, code);
    std::strcpy(a, q1);
    std::strcpy(b, q2);
    // Starting values that no test expects, so an output left unwritten fails the comparison.
    unsigned short status = 999, length = 999;
    unsigned short r = ZEVTAB_LectureLibelle(&status, t, c, a, b, &length, label);
    return {r, status, label, length};
}

TEST(Exports, LabelOfACode)
{
    Label l = lookup("G09", "75");
    EXPECT_EQ(l.result, ZEVTAB_OK);
    // The query succeeds even so: status reports the dictionary file, result the query.
    EXPECT_EQ(l.status, ZEVTAB_FILE_NOT_OPENED);
    EXPECT_EQ(l.label, "Paris (75)");
    // Counts the characters without the terminator.
    EXPECT_EQ(l.length, 10);
}

TEST(Exports, NullArgumentLoadsNothingAndWritesNothing)
{
    char t[] = "G09  ", c[] = "75", e1[] = "", e2[] = "", label[VELTORIX_STRING_MAX] = "keep";
    unsigned short status = 77, length = 77;
    EXPECT_EQ(ZEVTAB_LectureLibelle(&status, t, c, e1, e2, &length, nullptr),
              ZEVTAB_BAD_ARGUMENT);
    EXPECT_STREQ(t, "G09  ");
    EXPECT_EQ(status, 77);
    EXPECT_EQ(length, 77);
    // The same buffers again, now with a label, so only the null pointer can explain the refusal
    // above.
    EXPECT_EQ(ZEVTAB_LectureLibelle(&status, t, c, e1, e2, &length, label), ZEVTAB_OK);
    EXPECT_STREQ(label, "Paris (75)");
    // The accepted call trims the table name in the caller's own buffer, so t must be a writable
    // array.
    EXPECT_STREQ(t, "G09");
}

TEST(Exports, VersionTables)
{
    char version[VELTORIX_STRING_MAX] = "", checksum[VELTORIX_STRING_MAX] = "";
    unsigned short status = 99, count = 0;
    ASSERT_EQ(ZEVTAB_VersionTables(&status, version, checksum, &count), ZEVTAB_OK);
    EXPECT_EQ(status, ZEVTAB_FILE_NOT_OPENED);
    EXPECT_STREQ(version, "Version : 01.07 - 06/11/2001");
    EXPECT_EQ(std::strncmp(checksum, "SHA-1 : ", 8), 0);
    // 8 characters of prefix plus 40 hexadecimal digits for a 20-byte digest.
    EXPECT_EQ(std::strlen(checksum), 48u);
}

TEST(Exports, ConversionStandsAlone)
{
    const char source[] = "\xD9\xDA\xDB\xDC";
    char out[8];
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(ZEVTAB_ISO8859EnEditable(source, 4, out), ZEVTAB_OK);
    // Length 5 brings the terminator after the four converted bytes into the comparison.
    EXPECT_EQ(std::string(out, 5), std::string("\xDA\xDB\xDC\xDC\0", 5));
    EXPECT_EQ(out[5], 'z');
    EXPECT_EQ(ZEVTAB_ISO8859EnEditable(nullptr, 0, nullptr), ZEVTAB_NO_RECORD);
    // One more than 16 bits can hold; converting that many would run far past both arrays.
    EXPECT_EQ(ZEVTAB_ISO8859EnEditable(source, 0x10000u, out), ZEVTAB_NO_RECORD);
}

}  // namespace
