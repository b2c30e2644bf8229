// Bad input through the five exports of the built library: null pointers,
// names around the trimming limit, argument slots with high bits set,
// lengths around the conversion limit, and a WINDIR too long for the path
// buffers. Each test case runs in a process of its own (ctest), so a case
// that sets WINDIR before its first call decides where that process loads
// from.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dictionary/call_frame.h"
#include "support/fakes.h"
#include "support/temp_folder.h"
#include "veltorix.h"

namespace {

namespace fs = std::filesystem;
using veltorix::test::TempFolder;

constexpr unsigned short kUntouched = 0xBEEF;
using veltorix::kTrimLimit;

// Where the library looks first on Linux; while it exists, WINDIR is not read.
bool suite_folder_present()
{
    struct stat st;
    return stat("/var/lib/korvelle/hlx/coffre", &st) == 0;
}

// A file that opens and reads but is no sealed dictionary: a load that
// finds it reports 18, which tells that it was found.
void put_unsealed_file(const std::string& folder, const std::string& name = "DICO-FR.ZEV")
{
    std::ofstream(folder + "/" + name, std::ios::binary) << "G09\t75\t\t\t4\tFaux\r\n";
}

struct Label {
    unsigned short result = kUntouched;
    unsigned short status = kUntouched;
    unsigned short length = kUntouched;
    std::string label;
};

Label paris()
{
    char table[] = "G09", code[] = "75", q1[] = "", q2[] = "", label[VELTORIX_STRING_MAX] = "";
    Label l;
    l.result = ZEVTAB_LectureLibelle(&l.status, table, code, q1, q2, &l.length, label);
    l.label = label;
    return l;
}

// ---------------------------------------------------------------------------
// Null pointers.

// The buffers of one call of each export, with recognisable contents: names
// with trailing spaces, outputs full of 'z'.
struct Buffers {
    unsigned short status = kUntouched, n1 = kUntouched, n2 = kUntouched;
    char table[16] = "G09  ";
    char code[16] = "75  ";
    char q1[16] = " ";
    char q2[16] = " ";
    char out[4][VELTORIX_STRING_MAX];
    char source[8] = "Paris";
    char destination[16];

    Buffers()
    {
        std::memset(out, 'z', sizeof out);
        std::memset(destination, 'z', sizeof destination);
    }
    bool operator==(const Buffers& o) const
    {
        return status == o.status && n1 == o.n1 && n2 == o.n2 &&
               std::memcmp(table, o.table, sizeof table) == 0 &&
               std::memcmp(code, o.code, sizeof code) == 0 &&
               std::memcmp(q1, o.q1, sizeof q1) == 0 && std::memcmp(q2, o.q2, sizeof q2) == 0 &&
               std::memcmp(out, o.out, sizeof out) == 0 &&
               std::memcmp(source, o.source, sizeof source) == 0 &&
               std::memcmp(destination, o.destination, sizeof destination) == 0;
    }
};

enum class Export { Version, Infos, Libelle, Enregistrement, Iso };

struct NullCase {
    Export which;
    int argument;   // 1-based; the one passed as null
};

const char* name_of(Export e)
{
    switch (e) {
    case Export::Version: return "ZEVTAB_VersionTables";
    case Export::Infos: return "ZEVTAB_InfosSurTable";
    case Export::Libelle: return "ZEVTAB_LectureLibelle";
    case Export::Enregistrement: return "ZEVTAB_LectureEnregistrement";
    case Export::Iso: return "ZEVTAB_ISO8859EnEditable";
    }
    return "?";
}

// Calls the export with its pointer `null` (1-based; 0 for none) null.
unsigned short call(Export which, Buffers& b, int null)
{
    auto at = [null](int index, auto* p) { return index == null ? nullptr : p; };
    switch (which) {
    case Export::Version:
        return ZEVTAB_VersionTables(at(1, &b.status), at(2, b.out[0]), at(3, b.out[1]),
                                    at(4, &b.n1));
    case Export::Infos:
        return ZEVTAB_InfosSurTable(at(1, &b.status), at(2, b.table), at(3, b.out[0]),
                                    at(4, b.out[1]), at(5, &b.n1), at(6, &b.n2));
    case Export::Libelle:
        return ZEVTAB_LectureLibelle(at(1, &b.status), at(2, b.table), at(3, b.code),
                                     at(4, b.q1), at(5, b.q2), at(6, &b.n1), at(7, b.out[0]));
    case Export::Enregistrement:
        return ZEVTAB_LectureEnregistrement(at(1, &b.status), at(2, b.table), 1,
                                            at(4, b.out[0]), at(5, b.out[1]), at(6, b.out[2]),
                                            at(7, &b.n1), at(8, b.out[3]));
    case Export::Iso:
        return ZEVTAB_ISO8859EnEditable(at(1, b.source), 5, at(3, b.destination));
    }
    return kUntouched;
}

TEST(BadInput, EveryNullPointerOfEveryExportIsRefusedAndLoadsNothing)
{
    unsetenv("WINDIR");
    const NullCase cases[] = {
        {Export::Version, 1}, {Export::Version, 2}, {Export::Version, 3}, {Export::Version, 4},
        {Export::Infos, 1},   {Export::Infos, 2},   {Export::Infos, 3},   {Export::Infos, 4},
        {Export::Infos, 5},   {Export::Infos, 6},   {Export::Libelle, 1}, {Export::Libelle, 2},
        {Export::Libelle, 3}, {Export::Libelle, 4}, {Export::Libelle, 5}, {Export::Libelle, 6},
        {Export::Libelle, 7}, {Export::Enregistrement, 1}, {Export::Enregistrement, 2},
        {Export::Enregistrement, 4}, {Export::Enregistrement, 5}, {Export::Enregistrement, 6},
        {Export::Enregistrement, 7}, {Export::Enregistrement, 8}, {Export::Iso, 1},
        {Export::Iso, 3},
    };
    for (const NullCase& c : cases) {
        SCOPED_TRACE(std::string(name_of(c.which)) + ", argument " + std::to_string(c.argument));
        Buffers b;
        EXPECT_EQ(call(c.which, b, c.argument), ZEVTAB_BAD_ARGUMENT);
        EXPECT_TRUE(b == Buffers()) << "something was written or trimmed";
    }

    // None of them loaded: a file put in place only now is what the first
    // complete call finds.
    if (suite_folder_present())
        GTEST_SKIP() << "/var/lib/korvelle/hlx/coffre exists; cannot tell where a load reads";
    TempFolder folder;
    ASSERT_FALSE(folder.root().empty());
    put_unsealed_file(folder.root());
    setenv("WINDIR", folder.root().c_str(), 1);
    Label l = paris();
    EXPECT_EQ(l.result, ZEVTAB_OK);
    EXPECT_EQ(l.status, ZEVTAB_DIGEST_MISMATCH);
    EXPECT_EQ(l.label, "Paris (75)");

    // Each export still refuses a null pointer once the dictionary is loaded.
    for (const NullCase& c : cases) {
        SCOPED_TRACE(std::string(name_of(c.which)) + ", argument " + std::to_string(c.argument));
        Buffers b;
        EXPECT_EQ(call(c.which, b, c.argument), ZEVTAB_BAD_ARGUMENT);
        EXPECT_TRUE(b == Buffers()) << "something was written or trimmed";
    }
}

// ---------------------------------------------------------------------------
// Names around the trimming limit: a name of 32,768 characters or fewer has
// its trailing spaces cut off, a longer one is left as it is.

enum class Input { Table, Code, Qualifier1, Qualifier2 };

struct LongName {
    Export which;
    Input input;
    std::size_t length;   // the whole string, its trailing spaces included
    unsigned short result;
};

// The name `input` of a query of G09 "75", padded with spaces to `length`.
std::string padded(Input input, std::size_t length)
{
    std::string base = input == Input::Table ? "G09" : input == Input::Code ? "75" : "";
    return base + std::string(length - base.size(), ' ');
}

TEST(BadInput, NamesAroundTheTrimmingLimit)
{
    const std::size_t at = kTrimLimit, over = kTrimLimit + 1, far = 100000;
    const LongName cases[] = {
        {Export::Libelle, Input::Table, at, ZEVTAB_OK},
        {Export::Libelle, Input::Table, over, ZEVTAB_TABLE_NOT_FOUND},
        {Export::Libelle, Input::Table, far, ZEVTAB_TABLE_NOT_FOUND},
        {Export::Libelle, Input::Code, at, ZEVTAB_OK},
        {Export::Libelle, Input::Code, over, ZEVTAB_NO_RECORD},
        {Export::Libelle, Input::Qualifier1, at, ZEVTAB_OK},
        {Export::Libelle, Input::Qualifier1, over, ZEVTAB_NO_RECORD},
        {Export::Libelle, Input::Qualifier2, at, ZEVTAB_OK},
        {Export::Libelle, Input::Qualifier2, over, ZEVTAB_NO_RECORD},
        {Export::Infos, Input::Table, at, ZEVTAB_OK},
        {Export::Infos, Input::Table, over, ZEVTAB_TABLE_NOT_FOUND},
        {Export::Enregistrement, Input::Table, at, ZEVTAB_OK},
        {Export::Enregistrement, Input::Table, over, ZEVTAB_TABLE_NOT_FOUND},
        {Export::Enregistrement, Input::Table, far, ZEVTAB_TABLE_NOT_FOUND},
    };
    for (const LongName& c : cases) {
        SCOPED_TRACE(std::string(name_of(c.which)) + ", input " +
                     std::to_string(static_cast<int>(c.input)) + ", " +
                     std::to_string(c.length) + " characters");
        const std::string original = padded(c.input, c.length);
        // Exactly as long as the string, so that reading past it shows.
        std::vector<char> name(original.begin(), original.end());
        name.push_back('\0');
        char table[] = "G09", code[] = "75", q1[] = "", q2[] = "";
        char* inputs[] = {table, code, q1, q2};
        inputs[static_cast<int>(c.input)] = name.data();
        char out[4][VELTORIX_STRING_MAX];
        unsigned short status = kUntouched, n1 = kUntouched, n2 = kUntouched, r = kUntouched;
        switch (c.which) {
        case Export::Libelle:
            r = ZEVTAB_LectureLibelle(&status, inputs[0], inputs[1], inputs[2], inputs[3], &n1,
                                      out[0]);
            break;
        case Export::Infos:
            r = ZEVTAB_InfosSurTable(&status, inputs[0], out[0], out[1], &n1, &n2);
            break;
        default:
            r = ZEVTAB_LectureEnregistrement(&status, inputs[0], 1, out[0], out[1], out[2], &n1,
                                             out[3]);
            break;
        }
        EXPECT_EQ(r, c.result);
        EXPECT_NE(status, kUntouched);
        if (c.length <= kTrimLimit) {
            // npos + 1 is 0: a name of spaces only becomes empty.
            std::string trimmed = original.substr(0, original.find_last_not_of(' ') + 1);
            EXPECT_STREQ(name.data(), trimmed.c_str());
            for (std::size_t i = trimmed.size(); i < c.length; ++i)
                ASSERT_EQ(name[i], '\0') << "byte " << i << " not cleared";
        } else {
            EXPECT_EQ(std::string(name.data()), original) << "a name over the limit was trimmed";
        }
        EXPECT_EQ(name[c.length], '\0');
    }
}

// ---------------------------------------------------------------------------
// Argument slots with high bits set: only the low 16 bits of a position or a
// length count.

struct Record {
    unsigned short result, status, length;
    std::string code, q1, q2, label;
    bool operator==(const Record&) const = default;
};

Record record_at(unsigned int position)
{
    char table[] = "G09", code[VELTORIX_STRING_MAX] = "z", q1[VELTORIX_STRING_MAX] = "z",
         q2[VELTORIX_STRING_MAX] = "z", label[VELTORIX_STRING_MAX] = "z";
    Record r{};
    r.result = ZEVTAB_LectureEnregistrement(&r.status, table, position, code, q1, q2, &r.length,
                                            label);
    r.code = code;
    r.q1 = q1;
    r.q2 = q2;
    r.label = label;
    return r;
}

TEST(BadInput, PositionsWithHighBitsSet)
{
    const unsigned int slots[] = {0x00010001u, 0x00010002u, 0x80000002u, 0xFFFF0076u,
                                  0x7FFF0077u, 0x00010000u, 0xFFFF0000u, 0x80000000u};
    for (unsigned int slot : slots) {
        SCOPED_TRACE("position slot " + std::to_string(slot));
        Record low = record_at(slot & 0xFFFFu);
        Record whole = record_at(slot);
        EXPECT_EQ(whole, low);
        if ((slot & 0xFFFFu) == 0)
            EXPECT_EQ(whole.result, ZEVTAB_NO_RECORD);
    }
    EXPECT_EQ(record_at(0x00010001u).result, ZEVTAB_OK);
}

// The conversion's own translation: U grave, acute and circumflex each
// become the next letter; every other byte stays.
unsigned char editable(unsigned char c)
{
    return c >= 0xD9 && c <= 0xDB ? static_cast<unsigned char>(c + 1) : c;
}

TEST(BadInput, ConversionLengthsAroundTheLimitAndWithHighBits)
{
    struct Case {
        unsigned int slot;
        unsigned short result;
    };
    const Case cases[] = {
        {32767, ZEVTAB_OK},           {32768, ZEVTAB_BAD_ARGUMENT},
        {65535, ZEVTAB_BAD_ARGUMENT}, {0x00010005u, ZEVTAB_OK},
        {0x80007FFFu, ZEVTAB_OK},     {0x00018000u, ZEVTAB_BAD_ARGUMENT},
        {0xFFFFFFFFu, ZEVTAB_BAD_ARGUMENT}, {0xFFFF0000u, ZEVTAB_NO_RECORD},
        {0x00010000u, ZEVTAB_NO_RECORD},
    };
    std::vector<char> source(65536);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>(i * 7 + i / 256);
    for (const Case& c : cases) {
        SCOPED_TRACE("length slot " + std::to_string(c.slot));
        const std::size_t n = c.slot & 0xFFFFu;
        std::vector<char> destination(65538, 'z');
        EXPECT_EQ(ZEVTAB_ISO8859EnEditable(source.data(), c.slot, destination.data()), c.result);
        if (c.result != ZEVTAB_OK) {
            EXPECT_EQ(destination, std::vector<char>(65538, 'z')) << "written on a refusal";
            continue;
        }
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(static_cast<unsigned char>(destination[i]),
                      editable(static_cast<unsigned char>(source[i])))
                << "byte " << i;
        EXPECT_EQ(destination[n], '\0');
        EXPECT_EQ(destination[n + 1], 'z');
    }
}

// ---------------------------------------------------------------------------
// WINDIR and the path buffers. The dictionary file's path is WINDIR followed
// by "/DICO-FR.ZEV" (12 characters) in a buffer of 256 bytes: a WINDIR of up
// to 243 characters gives a path, a longer one none (status 2), however long.
// A path cut to fit would name the file planted at its first 255 characters.

constexpr std::size_t kLongestPath = 255;

// A folder path of `length` characters under `root`, made of components of
// at most 100 characters.
std::string path_of_length(const std::string& root, std::size_t length)
{
    std::string path = root;
    while (path.size() < length) {
        std::size_t left = length - path.size() - 1;   // after the slash
        path += "/" + std::string(left > 100 ? 100 : left, 'd');
    }
    return path;
}

void expect_windir_gives(std::size_t length, unsigned short status)
{
    if (suite_folder_present())
        GTEST_SKIP() << "/var/lib/korvelle/hlx/coffre exists; WINDIR is not read";
    TempFolder temp;
    ASSERT_FALSE(temp.root().empty());
    const std::string windir = path_of_length(temp.root(), length);
    ASSERT_EQ(windir.size(), length);
    const std::string path = windir + "/DICO-FR.ZEV";
    if (path.size() <= kLongestPath) {
        fs::create_directories(windir);
        put_unsealed_file(windir, "DICO-FR.ZEV");
    } else {
        const std::string cut = path.substr(0, kLongestPath);
        const std::size_t slash = cut.rfind('/');
        if (slash + 1 < cut.size()) {   // the cut path names a file
            fs::create_directories(cut.substr(0, slash));
            put_unsealed_file(cut.substr(0, slash), cut.substr(slash + 1));
        }
        if (windir.size() <= kLongestPath) {
            fs::create_directories(windir);
            put_unsealed_file(windir, "DICO-FR.ZEV");
        }
    }
    setenv("WINDIR", windir.c_str(), 1);

    Label l = paris();
    EXPECT_EQ(l.result, ZEVTAB_OK);
    EXPECT_EQ(l.status, status);
    EXPECT_EQ(l.label, "Paris (75)");
    EXPECT_EQ(l.length, 10);
}

TEST(BadInput, WindirThatJustFitsThePathIsUsed) { expect_windir_gives(243, 18); }

TEST(BadInput, WindirOneCharacterTooLongForThePath) { expect_windir_gives(244, 2); }

TEST(BadInput, WindirLongerThanTheFolderBuffer) { expect_windir_gives(300, 2); }

TEST(BadInput, WindirLongerThanAnyBuffer) { expect_windir_gives(70000, 2); }

// A WINDIR that is not an absolute path would name a file under the caller's
// current folder, wherever that is: it gives no path (status 2), though a
// sound dictionary file waits where it leads. The same folder given as an
// absolute path is used.
class RelativeWindir : public testing::TestWithParam<const char*> {};

TEST_P(RelativeWindir, GivesNoPath)
{
    if (suite_folder_present())
        GTEST_SKIP() << "/var/lib/korvelle/hlx/coffre exists; WINDIR is not read";
    TempFolder temp;
    ASSERT_FALSE(temp.root().empty());
    const std::string file =
        veltorix::test::small_dictionary("G77", veltorix::test::line("G77", "1", "Fichier"));
    fs::create_directories(temp.root() + "/relwin");
    for (const char* folder : {"/relwin/", "/"})
        std::ofstream(temp.root() + folder + "DICO-FR.ZEV", std::ios::binary) << file;

    const std::string windir = GetParam()[0] != '\0' ? GetParam() : temp.root() + "/relwin";
    const fs::path before = fs::current_path();
    fs::current_path(temp.root());
    setenv("WINDIR", windir.c_str(), 1);
    char table[] = "G77", code[] = "1", q1[] = "", q2[] = "", label[VELTORIX_STRING_MAX] = "";
    unsigned short status = kUntouched, length = kUntouched;
    unsigned short result = ZEVTAB_LectureLibelle(&status, table, code, q1, q2, &length, label);
    fs::current_path(before);

    const bool absolute = GetParam()[0] == '\0';
    EXPECT_EQ(status, absolute ? ZEVTAB_OK : ZEVTAB_FILE_NOT_OPENED) << windir;
    EXPECT_EQ(result, absolute ? ZEVTAB_OK : ZEVTAB_TABLE_NOT_FOUND) << windir;
    EXPECT_STREQ(label, absolute ? "Fichier" : "") << windir;
}

// "": the folder's absolute path.
INSTANTIATE_TEST_SUITE_P(Folders, RelativeWindir,
                         testing::Values("relwin", ".", "./relwin", "relwin/", "relwin/.", ""),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return "Case" + std::to_string(info.index);
                         });

}  // namespace
