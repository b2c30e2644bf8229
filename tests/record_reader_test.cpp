#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <random>
#include <string>

#include "dictionary/record_reader.h"

namespace veltorix {
namespace {

// A character source over a string that hands out one byte at a time, with
// an optional read error at a byte.
struct StringSource {
    explicit StringSource(std::string s, std::size_t error_at = std::string::npos)
        : text(std::move(s)), error(error_at)
    {
    }
    SourceRun run()
    {
        if (position == error)
            return SourceRun{nullptr, nullptr, kFileReadError};
        if (position >= text.size())
            return SourceRun{nullptr, nullptr, kEndOfText};
        const auto* begin = reinterpret_cast<const unsigned char*>(text.data()) + position;
        return SourceRun{begin, begin + 1, kOk};
    }
    void take(const unsigned char* to)
    {
        position = static_cast<std::size_t>(to - reinterpret_cast<const unsigned char*>(text.data()));
    }
    std::string text;
    std::size_t error;
    std::size_t position = 0;
};

// The same string handed out in runs of at most `run` bytes, as the
// built-in and file sources hand out theirs.
struct RunSource {
    RunSource(std::string s, std::size_t run) : text(std::move(s)), run_size(run) {}
    SourceRun run()
    {
        if (position >= text.size())
            return SourceRun{nullptr, nullptr, kEndOfText};
        const auto* begin = reinterpret_cast<const unsigned char*>(text.data()) + position;
        return SourceRun{begin, begin + std::min(run_size, text.size() - position), kOk};
    }
    void take(const unsigned char* to)
    {
        position = static_cast<std::size_t>(to - reinterpret_cast<const unsigned char*>(text.data()));
    }
    std::string text;
    std::size_t run_size;
    std::size_t position = 0;
};

struct Read {
    Result result;
    std::string bytes;
    std::uint64_t covered;
    std::size_t taken;   // characters the source gave
};

template <class Source>
Read read_from(Source& source)
{
    unsigned char line[kLineMax];
    std::uint16_t size = 0xFFFF;
    std::uint64_t covered = 7;
    RecordStrings strings;
    Result r = read_record(source, line, size, covered, strings);
    std::string bytes = r == kOk ? std::string(reinterpret_cast<char*>(line), size) : "";
    if (r != kOk) {
        EXPECT_EQ(size, 0xFFFF) << "size written on failure";
    }
    return {r, bytes, covered - 7, source.position};
}

// Reads one line a byte at a time, and checks that runs of any size (the
// whole text, or pieces that split a word of eight) read it alike and stop
// on the same character.
Read read_one(const std::string& text)
{
    StringSource bytes(text);
    Read by_byte = read_from(bytes);
    for (std::size_t run : {text.size() + 1, std::size_t{7}, std::size_t{9}}) {
        RunSource runs(text, run);
        Read by_run = read_from(runs);
        EXPECT_EQ(by_run.result, by_byte.result) << "runs of " << run;
        EXPECT_EQ(by_run.bytes, by_byte.bytes) << "runs of " << run;
        EXPECT_EQ(by_run.covered, by_byte.covered) << "runs of " << run;
        EXPECT_EQ(by_run.taken, by_byte.taken) << "runs of " << run;
    }
    return by_byte;
}

using namespace std::string_literals;

struct Shape {
    const char* what;
    std::string line;
    std::string bytes;
    bool covered;   // whether the line counts in the covered length

    friend void PrintTo(const Shape& s, std::ostream* os) { *os << s.what; }
};

class LineShapes : public testing::TestWithParam<Shape> {};

TEST_P(LineShapes, GiveTheirRecordBytesAndCoveredLength)
{
    const Shape& s = GetParam();
    Read r = read_one(s.line);
    ASSERT_EQ(r.result, kOk);
    EXPECT_EQ(r.bytes, s.bytes);
    EXPECT_EQ(r.covered, s.covered ? s.line.size() : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    RecordReader, LineShapes,
    testing::Values(
        Shape{"six columns", "G09\t75\t\t\t10\tParis (75)\r\n", "G09\0" "75\0\0\0Paris (75)\0"s, true},
        Shape{"length column is not read", "G09\t75\t\t\tabc\tParis (75)\r\n",
              "G09\0" "75\0\0\0Paris (75)\0"s, true},
        Shape{"seven columns", "G09\t75\t\t\t10\tParis (75)\tx\r\n",
              "G09\0" "75\0\0\0Paris (75)\0x\0"s, true},
        Shape{"five columns: empty label", "G09\t75\t\t\t10\r\n", "G09\0" "75\0\0\0\0"s, true},
        Shape{"three columns", "G09\t75\t1\r\n", "G09\0" "75\0" "1\0"s, true},
        Shape{"no TAB", "G09\r\n", "G09\0"s, true},
        Shape{"empty line", "\r\n", "\0"s, true},
        Shape{"LF alone", "G09\t75\t\t\t10\tParis (75)\n", "G09\0" "75\0\0\0Paris (75)\0"s, true},
        Shape{"CR inside a column", "G09\t75\t\t\t10\tPar\ris\r\n", "G09\0" "75\0\0\0Paris\0"s, true},
        Shape{"control bytes and CR in the length column", "G09\t75\t\t\t1\r\x01\x0b" "0\tParis\r\n",
              "G09\0" "75\0\0\0Paris\0"s, true},
        Shape{"control bytes elsewhere are kept", "G09\t7\x01" "5\t\t\t1\tP\x0b\r\n",
              "G09\0" "7\x01" "5\0\0\0P\x0b\0"s, true},
        Shape{"NUL inside a column", "G09\t7\0" "5\t\t\t1\tx\r\n"s, "G09\0" "7\0" "5\0\0\0x\0"s, true},
        Shape{"bytes above 0x7F", "G09\t13\t\t\t1\t\xE9\x92\r\n", "G09\0" "13\0\0\0\xE9\x92\0"s, true},
        Shape{"long columns around control bytes",
              "G09long\t0123456789\x0e\x7f\x80\xff\t\x0d" "abcdefgh\t\x01" "2345678\t123456789\t"
              "\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\x0b\xE9\0" "bcdefghijklmnop\r\n"s,
              "G09long\0" "0123456789\x0e\x7f\x80\xff\0" "abcdefgh\0\x01" "2345678\0"
              "\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\x0b\xE9\0" "bcdefghijklmnop\0"s, true},
        Shape{"Checksum is not covered", "G999\tChecksum\t\t\t1\tx\r\n", "G999\0Checksum\0\0\0x\0"s, false},
        Shape{"Checksum in any table", "G09\tChecksum\t\t\t1\tx\r\n", "G09\0Checksum\0\0\0x\0"s, false},
        Shape{"Checksum as the only column", "Checksum\r\n", "Checksum\0"s, false},
        Shape{"Checksum must match exactly", "G999\tChecksums\t\t\t1\tx\r\n",
              "G999\0Checksums\0\0\0x\0"s, true}),
    [](const testing::TestParamInfo<Shape>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(RecordReader, LineLengthLimitCountsEveryCharacter)
{
    auto line_of = [](std::size_t total) {   // CR LF included
        return "T\tC\t\t\t1\t" + std::string(total - 10, 'x') + "\r\n";
    };
    Read ok = read_one(line_of(kLineMax));
    EXPECT_EQ(ok.result, kOk);
    EXPECT_EQ(ok.covered, kLineMax);
    EXPECT_EQ(ok.bytes.size(), kLineMax - 3);   // TABs, length column and CR LF give way to five NULs
    EXPECT_EQ(read_one(line_of(kLineMax + 1)).result, kLineTooLong);
    // The 522nd character ends the line even when it is the LF.
    EXPECT_EQ(read_one(std::string(kLineMax - 1, 'x') + "\r\n").result, kLineTooLong);
    EXPECT_EQ(read_one(std::string(kLineMax - 2, 'x') + "\r\n").result, kOk);
    // A long line stops on its 522nd character, even inside a column.
    for (std::string line : {std::string(kLineMax + 40, 'x'), "T\tC\t\t\t" + std::string(kLineMax, '1')}) {
        Read r = read_one(line + "\r\n");
        EXPECT_EQ(r.result, kLineTooLong);
        EXPECT_EQ(r.taken, kLineMax + 1);
    }
}

TEST(RecordReader, EndsAndErrors)
{
    EXPECT_EQ(read_one("").result, kEndOfText);
    // A last line without its LF is lost.
    EXPECT_EQ(read_one("G09\t75\t\t\t10\tParis (75)").result, kEndOfText);

    StringSource source("G09\t75\r\nG09\t76\r\n", 10);
    unsigned char line[kLineMax];
    std::uint16_t size;
    std::uint64_t covered = 0;
    RecordStrings strings;
    ASSERT_EQ(read_record(source, line, size, covered, strings), kOk);
    EXPECT_EQ(covered, 8u);
    EXPECT_EQ(read_record(source, line, size, covered, strings), kFileReadError);
    EXPECT_EQ(covered, 8u);
}

TEST(RecordReader, CoveredLengthDoesNotWrap)
{
    std::string one = "T\tC\t\t\t1\t" + std::string(500, 'x') + "\r\n";
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += one;
    StringSource source(text);
    unsigned char line[kLineMax];
    std::uint16_t size;
    std::uint64_t covered = 0;
    RecordStrings strings;
    while (read_record(source, line, size, covered, strings) == kOk) {
    }
    EXPECT_EQ(covered, text.size());
    EXPECT_GT(covered, 65535u);
}

// Whole texts of many lines, most of them of the common shape and the rest
// changed in one place (a control byte put in, a column more or less, a CR
// moved, a long label), read line by line from a byte-at-a-time source and
// from runs of several sizes: every line gives the same result, bytes,
// string ends, covered length and characters taken, wherever it falls in
// the runs.
TEST(RecordReader, RunsAndBytesAgreeOnEveryKindOfLine)
{
    std::mt19937 random(20261225);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::string odd = "\t\r\n\0\x01\x0b\x0d\x0e\x80\xe9"s;
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        std::string code = pick(8) ? std::to_string(pick(1000)) : std::string(pick(40), 'c');
        std::string columns[6] = {"G" + std::to_string(pick(20)), code,
                                  pick(4) ? "" : "*", pick(5) ? "" : "q2", "10",
                                  // every length up to 150 first, then at random
                                  std::string(i < 300   ? i / 2
                                              : pick(4) ? pick(140)
                                                        : pick(600),
                                              'a')};
        std::string line;
        for (int c = 0; c < 6; ++c)
            line += columns[c] + (c < 5 ? "\t" : "");
        line += pick(4) ? "\r\n" : "\n";
        if (pick(3) == 0)   // one byte changed, put in or taken out
            switch (pick(3)) {
            case 0: line[pick(line.size())] = odd[pick(odd.size())]; break;
            case 1: line.insert(pick(line.size()), 1, odd[pick(odd.size())]); break;
            default: line.erase(pick(line.size()), 1); break;
            }
        text += line;
    }
    for (std::size_t run : {text.size(), std::size_t{8192}, std::size_t{96}, std::size_t{97}}) {
        StringSource bytes(text);
        RunSource runs(text, run);
        for (int line = 0;; ++line) {
            unsigned char by_byte[kLineMax], by_run[kLineMax];
            std::uint16_t byte_size = 0, run_size = 0;
            std::uint64_t byte_covered = 0, run_covered = 0;
            RecordStrings byte_strings, run_strings;
            Result a = read_record(bytes, by_byte, byte_size, byte_covered, byte_strings);
            Result b = read_record(runs, by_run, run_size, run_covered, run_strings);
            ASSERT_EQ(a, b) << "line " << line << ", runs of " << run;
            ASSERT_EQ(bytes.position, runs.position) << "line " << line << ", runs of " << run;
            if (a == kEndOfText)
                break;
            if (a != kOk)
                continue;
            ASSERT_EQ(std::string(reinterpret_cast<char*>(by_byte), byte_size),
                      std::string(reinterpret_cast<char*>(by_run), run_size))
                << "line " << line << ", runs of " << run;
            ASSERT_EQ(byte_covered, run_covered) << "line " << line;
            ASSERT_EQ(byte_strings.count, run_strings.count) << "line " << line;
            for (unsigned i = 0; i < byte_strings.count; ++i)
                ASSERT_EQ(byte_strings.ends[i], run_strings.ends[i]) << "line " << line;
            RecordStrings found = RecordStrings::of(by_run, run_size);
            ASSERT_EQ(found.count, run_strings.count) << "line " << line;
            for (unsigned i = 0; i < found.count; ++i)
                ASSERT_EQ(found.ends[i], run_strings.ends[i]) << "line " << line;
        }
    }
}

}  // namespace
}  // namespace veltorix
