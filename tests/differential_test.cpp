// The store's answers against a plain model of them, over dictionary files
// made by mutating the built-in text.
//
// The model keeps the records as the load's observer sees them come from
// the record reader, and answers every query the slow way: a linear scan of
// the runs and of one run's records, first match in text order, the
// wildcard on the stored record's side, only the first run of a table and
// of NOM_TABLE. The store, with its indexes, must give the same answer to
// every query: every table, every record by position, the lookup of every
// record's code and qualifiers and of variations of them, the answering
// position, the Checksum search.
//
// Each case is a seeded mutation of the built-in text (reproducible by its
// number); DIFF_CASES sets how many run (500 unless it says otherwise),
// DIFF_FIRST the first case's number.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dictionary/library.h"
#include "dictionary/answering.h"
#include "dictionary/loader.h"
#include "dictionary/names.h"
#include "support/fakes.h"

namespace veltorix::test {
namespace {

// ---------------------------------------------------------------------------
// The model

struct ModelRecord {
    std::string code, qualifier1, qualifier2, label;
};

struct ModelRun {
    std::string table;
    std::vector<ModelRecord> records;
    std::size_t largest_size = 0;
};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

class Model {
public:
    // One record's bytes as the reader gave them: strings ending at NULs,
    // the table name first; the fields a short line lacks are empty.
    void append(const unsigned char* bytes, std::size_t size)
    {
        std::vector<std::string> strings;
        std::string current;
        for (std::size_t i = 0; i < size; ++i) {
            if (bytes[i] == '\0') {
                strings.push_back(current);
                current.clear();
            } else {
                current += static_cast<char>(bytes[i]);
            }
        }
        strings.resize(strings.size() < 5 ? 5 : strings.size());
        if (runs.empty() || runs.back().table != strings[0])
            runs.push_back(ModelRun{strings[0], {}, 0});
        ModelRun& run = runs.back();
        run.records.push_back(ModelRecord{strings[1], strings[2], strings[3], strings[4]});
        run.largest_size = run.largest_size < size ? size : run.largest_size;
    }

    std::size_t first_run(const std::string& table) const
    {
        for (std::size_t i = 0; i < runs.size(); ++i)
            if (runs[i].table == table)
                return i;
        return kNone;
    }

    std::size_t find_table(const std::string& table) const
    {
        std::size_t catalogue = first_run(kTableCatalogue);
        if (catalogue == kNone)
            return kNone;
        for (const ModelRecord& r : runs[catalogue].records)
            if (r.code == table)
                return first_run(table);
        return kNone;
    }

    static bool matches(const std::string& stored, const std::string& given)
    {
        return (!stored.empty() && stored[0] == '*') || stored == given;
    }

    // The position (1 for the first) of the record that answers, 0 for none.
    std::size_t find_record(std::size_t run, const std::string& code, const std::string& q1,
                            const std::string& q2) const
    {
        const std::vector<ModelRecord>& records = runs[run].records;
        for (std::size_t i = 0; i < records.size(); ++i)
            if (records[i].code == code && matches(records[i].qualifier1, q1) &&
                matches(records[i].qualifier2, q2))
                return i + 1;
        return 0;
    }

    const ModelRecord* checksum() const
    {
        for (const ModelRun& run : runs)
            for (const ModelRecord& r : run.records)
                if (r.code == kChecksumCode)
                    return &r;
        return nullptr;
    }

    std::vector<ModelRun> runs;
};

// Feeds the model with what the load's read of the file stores.
class ModelObserver final : public LoadObserver {
public:
    explicit ModelObserver(Model& model) : model_(model) {}
    void line(const Line& line, const Store&) override
    {
        if (line.read == kOk && line.stored == kOk)
            model_.append(line.bytes, line.record_size);
    }
    void file_read(Result result, std::uint64_t, Store&) override { read = result; }
    Result read = kEndOfText;

private:
    Model& model_;
};

// ---------------------------------------------------------------------------
// The mutated files

struct TextLine {
    std::string table, code, qualifier1, qualifier2, label;
};

// The built-in text's lines, its Checksum line left out (each file is
// sealed anew).
const std::vector<TextLine>& builtin_lines()
{
    static const std::vector<TextLine> lines = [] {
        std::vector<TextLine> out;
        std::string text(reinterpret_cast<const char*>(kBuiltinText.data), kBuiltinText.size);
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find("\r\n", at);
            std::string l = text.substr(at, end - at);
            at = end + 2;
            std::vector<std::string> columns;
            std::size_t from = 0;
            for (std::size_t tab; (tab = l.find('\t', from)) != std::string::npos; from = tab + 1)
                columns.push_back(l.substr(from, tab - from));
            columns.push_back(l.substr(from));
            if (columns.size() == 6 && columns[1] != kChecksumCode)
                out.push_back(TextLine{columns[0], columns[1], columns[2], columns[3], columns[5]});
        }
        return out;
    }();
    return lines;
}

class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : random_(seed) {}

    std::vector<TextLine> mutate(std::vector<TextLine> lines)
    {
        const unsigned count = 1 + pick(8);
        for (unsigned n = 0; n < count && !lines.empty(); ++n)
            mutate_once(lines);
        return lines;
    }

private:
    unsigned pick(unsigned n) { return static_cast<unsigned>(random_() % n); }
    std::size_t any(const std::vector<TextLine>& lines) { return pick(static_cast<unsigned>(lines.size())); }

    std::string qualifier(const std::vector<TextLine>& lines)
    {
        static const char* const kinds[] = {"", "*", "*x", "1", "2", "3", "x*"};
        unsigned k = pick(9);
        if (k < 7)
            return kinds[k];
        return k == 7 ? lines[any(lines)].qualifier1 : lines[any(lines)].qualifier2;
    }

    std::string variant(std::string code)
    {
        switch (pick(4)) {
        case 0:
            return code + "x";
        case 1:
            return code.empty() ? code : code.substr(0, code.size() - 1);
        case 2:
            for (char& c : code)
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c >= 'A' && c <= 'Z' ? c + 32 : c);
            return code;
        default:
            return std::string();
        }
    }

    void mutate_once(std::vector<TextLine>& lines)
    {
        const std::size_t i = any(lines);
        switch (pick(12)) {
        case 0:   // a duplicate somewhere: the same run, or a later run of the table
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(any(lines)), lines[i]);
            break;
        case 1: {   // moved
            TextLine moved = lines[i];
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lines.empty() ? 0 : any(lines)), moved);
            break;
        }
        case 2:   // another line's code: a code with several records
            lines[i].code = lines[any(lines)].code;
            break;
        case 3:
            lines[i].qualifier1 = qualifier(lines);
            break;
        case 4:
            lines[i].qualifier2 = qualifier(lines);
            break;
        case 5: {   // another table: runs split, a table unlisted, a new catalogue run
            static const char* const names[] = {"NOM_TABLE", "", "ZZ", "G09"};
            lines[i].table = pick(2) ? lines[any(lines)].table : names[pick(4)];
            break;
        }
        case 6:
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        case 7: {   // the catalogue lists a table more, perhaps one with no lines
            std::string name = pick(2) ? lines[any(lines)].table : variant(lines[any(lines)].table);
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(any(lines)),
                         TextLine{"NOM_TABLE", name, "", "", "listed"});
            break;
        }
        case 8:
            lines[i].code = variant(lines[i].code);
            break;
        case 9: {   // a long run: numbered codes or one code many times
            const unsigned more = 1 + pick(300);
            const bool same_code = pick(3) == 0;
            std::vector<TextLine> added;
            for (unsigned n = 0; n < more; ++n) {
                TextLine l = lines[i];
                if (!same_code)
                    l.code += std::to_string(n);
                else if (pick(2))
                    l.qualifier1 = std::to_string(pick(20));
                added.push_back(l);
            }
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, added.begin(), added.end());
            break;
        }
        case 10: {   // a record hidden by an earlier one of its code with wildcards
            TextLine hidden = lines[i];
            hidden.qualifier1 = qualifier(lines);
            hidden.qualifier2 = qualifier(lines);
            static const char* const wilds[] = {"*", "*x"};
            const unsigned which = 1 + pick(3);   // first, second or both wild
            if (which & 1u)
                lines[i].qualifier1 = wilds[pick(2)];
            if (which & 2u)
                lines[i].qualifier2 = wilds[pick(2)];
            const std::size_t at = i + 1 + pick(3);
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at < lines.size() ? at : lines.size()),
                         hidden);
            break;
        }
        default:   // a NUL inside the code shifts the fields
            lines[i].code.insert(lines[i].code.size() / 2, 1, '\0');
            break;
        }
        // The digest check takes the first Checksum record: none but the seal.
        for (TextLine& l : lines)
            if (l.code == kChecksumCode)
                l.code += "x";
    }

    std::mt19937 random_;
};

std::string text_of(const std::vector<TextLine>& lines)
{
    std::string text;
    for (const TextLine& l : lines)
        text += line(l.table, l.code, l.label, l.qualifier1, l.qualifier2);
    return sealed(text);
}

// ---------------------------------------------------------------------------
// The comparison

std::size_t from_environment(const char* name, std::size_t otherwise)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoul(value, nullptr, 10) : otherwise;
}

// Compares every query's answer; the first disagreement fails the case.
void compare(const Model& model, const Store& store, Allocator& allocator,
             const std::string& why)
{
    ASSERT_EQ(store.directory_count(), model.runs.size()) << why;

    std::vector<std::string> names;
    for (const ModelRun& run : model.runs) {
        names.push_back(run.table);
        for (const ModelRecord& r : run.records)
            names.push_back(r.code);   // the catalogue's codes, and codes that name no table
    }
    names.push_back("NOM_TABLE");
    names.push_back("nom_table");
    for (const std::string& name : names) {
        std::size_t expected = model.find_table(name);
        const DirectoryEntry* got = store.find_table(name.c_str());
        ASSERT_EQ(got == nullptr ? kNone : static_cast<std::size_t>(got - &store.entry(0)), expected)
            << why << ", table \"" << name << '"';
    }

    for (std::size_t run = 0; run < model.runs.size(); ++run) {
        const ModelRun& m = model.runs[run];
        const DirectoryEntry& e = store.entry(run);
        ASSERT_EQ(e.table, m.table) << why << ", run " << run;
        ASSERT_EQ(e.count, m.records.size()) << why << ", run " << run;
        ASSERT_EQ(e.largest_size, m.largest_size) << why << ", run " << run;
        ASSERT_EQ(Store::record_at(e, 0), nullptr) << why;
        ASSERT_EQ(Store::record_at(e, static_cast<std::uint16_t>(m.records.size() + 1)), nullptr)
            << why;
        std::vector<std::uint16_t> answering(e.count);
        ASSERT_EQ(answering_positions(allocator, e, answering.data()), kOk) << why;
        for (std::size_t p = 1; p <= m.records.size(); ++p) {
            const ModelRecord& r = m.records[p - 1];
            const std::string where = why + ", " + m.table + " #" + std::to_string(p);
            const Record* got = Store::record_at(e, static_cast<std::uint16_t>(p));
            ASSERT_NE(got, nullptr) << where;
            ASSERT_EQ(got->code, r.code) << where;
            ASSERT_EQ(got->qualifier1, r.qualifier1) << where;
            ASSERT_EQ(got->qualifier2, r.qualifier2) << where;
            ASSERT_EQ(got->label, r.label) << where;
            ASSERT_EQ(answering[p - 1], model.find_record(run, r.code, r.qualifier1, r.qualifier2))
                << where << ", answering";

            const std::string other = model.runs[(run + p) % model.runs.size()].records[0].code;
            const std::string asked[][3] = {
                {r.code, r.qualifier1, r.qualifier2}, {r.code, "", ""},
                {r.code, "*", "*"},                   {r.code, r.qualifier1, "x"},
                {r.code, r.qualifier2, r.qualifier1}, {r.code + "x", r.qualifier1, r.qualifier2},
                {other, r.qualifier1, ""},
            };
            for (const auto& a : asked) {
                std::size_t expected = model.find_record(run, a[0], a[1], a[2]);
                const Record* found =
                    Store::find_record(e, a[0].c_str(), a[1].c_str(), a[2].c_str());
                ASSERT_EQ(found == nullptr ? 0 : found->position, expected)
                    << where << ", lookup \"" << a[0] << "\" \"" << a[1] << "\" \"" << a[2] << '"';
                if (found != nullptr)
                    ASSERT_EQ(found, Store::record_at(e, found->position)) << where;
            }
        }
    }

    char label[600] = "untouched";
    const ModelRecord* checksum = model.checksum();
    ASSERT_EQ(store.find_checksum(label), checksum != nullptr) << why;
    if (checksum != nullptr)
        ASSERT_EQ(label, checksum->label) << why;
}

TEST(Differential, IndexedStoreAnswersAsTheLinearModel)
{
    const std::size_t cases = from_environment("DIFF_CASES", 500);
    const std::size_t first = from_environment("DIFF_FIRST", 1);
    for (std::size_t n = first; n < first + cases; ++n) {
        const std::string why = "case " + std::to_string(n);
        const std::string text = text_of(Mutator(static_cast<std::uint32_t>(n)).mutate(builtin_lines()));

        FakePlatform platform;
        platform.install(text);
        CountingAllocator allocator;
        auto store = std::make_unique<Store>();
        Model model;
        ModelObserver observer(model);
        Result status = kEndOfText;
        ASSERT_EQ(load_dictionary(platform, allocator, kBuiltinText, *store, status, &observer), kOk)
            << why;
        ASSERT_EQ(status, kOk) << why << ": the file was given up";
        compare(model, *store, allocator, why);
        store->release(allocator);
        ASSERT_EQ(allocator.live(), 0u) << why;
        if (testing::Test::HasFatalFailure())
            return;
    }
}

}  // namespace
}  // namespace veltorix::test
