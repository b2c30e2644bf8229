// A dictionary path that names no regular file, through the built library:
// a FIFO (with no writer, or with a writer that never writes) or a device
// put where the library looks is refused at once, with status 2, and the
// call answers from the built-in text. Opening or reading it would block the
// first call of every program on the machine for ever. Each case runs in a
// process of its own (ctest), whose first call decides where it loads from.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/fakes.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "veltorix.h"

namespace {

using namespace veltorix::test;

enum class Special { kFifo, kFifoWithWriter, kDevice, kLinkToAFile };

struct Case {
    const char* name;
    Special special;
    unsigned short status;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class NotARegularFile : public testing::TestWithParam<Case> {};

TEST_P(NotARegularFile, IsNeverRead)
{
    struct stat st;
    if (stat("/var/lib/korvelle/hlx/coffre", &st) == 0)
        GTEST_SKIP() << "/var/lib/korvelle/hlx/coffre exists; WINDIR is not read";
    TempFolder temp;
    ASSERT_FALSE(temp.root().empty());
    const std::string path = temp.root() + "/DICO-FR.ZEV";
    const std::string sealed = small_dictionary("G77", line("G77", "1", "Fichier"));
    int writer = -1;
    switch (GetParam().special) {
    case Special::kFifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
    case Special::kFifoWithWriter:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        writer = open(path.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, sealed.data(), 10), 10);   // a start, and never the rest
        break;
    case Special::kDevice:
        ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        break;
    case Special::kLinkToAFile:
        ASSERT_TRUE(write_file(temp.root() + "/target", sealed));
        ASSERT_EQ(symlink((temp.root() + "/target").c_str(), path.c_str()), 0);
        break;
    }
    ASSERT_EQ(setenv("WINDIR", temp.root().c_str(), 1), 0);

    alarm(20);   // a call that blocks ends the test program
    char table[] = "G09", code[] = "75", q1[] = "", q2[] = "", label[VELTORIX_STRING_MAX] = "";
    unsigned short status = 0xBEEF, length = 0xBEEF;
    unsigned short result = ZEVTAB_LectureLibelle(&status, table, code, q1, q2, &length, label);
    alarm(0);
    if (writer >= 0)
        close(writer);

    EXPECT_EQ(status, GetParam().status);
    if (GetParam().status == ZEVTAB_OK) {
        EXPECT_EQ(result, ZEVTAB_TABLE_NOT_FOUND);   // the file has no G09
    } else {
        EXPECT_EQ(result, ZEVTAB_OK);
        EXPECT_STREQ(label, "Paris (75)");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NotARegularFile,
    testing::Values(Case{"Fifo", Special::kFifo, ZEVTAB_FILE_NOT_OPENED},
                    Case{"FifoWithWriter", Special::kFifoWithWriter, ZEVTAB_FILE_NOT_OPENED},
                    Case{"Device", Special::kDevice, ZEVTAB_FILE_NOT_OPENED},
                    Case{"LinkToAFile", Special::kLinkToAFile, ZEVTAB_OK}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
