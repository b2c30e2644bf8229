/*
 * Prepares what the load benchmarks need around the timed code: a settled heap, dictionary texts
 * of a chosen size, a dictionary file on disk and a controlled WINDIR. The texts are built in
 * memory and sealed last, so the checksum covers all the lines before it. The file and the
 * environment setting are tied to object lifetimes, and their destructors undo them.
 */
#include "support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "dictionary/store.h"
#include "support/fakes.h"

namespace veltorix::bench {

void settle_heap()
{
    void* block = std::malloc(Store::kBlockSize);
    // Without this the compiler may drop the malloc and free pair as unused, and the heap would
    // stay unsettled.
    benchmark::DoNotOptimize(block);
    std::free(block);
}

std::string generated_dictionary(std::size_t records)
{
    constexpr std::size_t kPerTable = 500;
    // NOM_TABLE and NOM_CHAMP have one line per table, G999 two; the rest of
    // the records go into code tables.
    std::size_t tables = 0;
    // Takes the fewest tables whose capacity reaches `records`. For 1000, one table gives 10 + 500
    // = 510, too few, and two give 12 + 1000 = 1012; so 12 lines are fixed and 988 are code
    // records, 500 and 488. Below 8 records the fixed lines alone remain, 8 in all.
    while (2 * (tables + 3) + 2 + tables * kPerTable < records)
        ++tables;
    std::size_t fixed = 2 * (tables + 3) + 2;
    std::size_t code_records = records > fixed ? records - fixed : 0;

    auto name = [](std::size_t t) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "T%04zu", t);
        return std::string(buffer);
    };
    std::string catalogue, fields, body;
    catalogue += test::line("NOM_TABLE", "NOM_TABLE", "Noms des tables");
    catalogue += test::line("NOM_TABLE", "NOM_CHAMP", "Noms des champs");
    fields += test::line("NOM_CHAMP", "NOM_TABLE", "Nom de la table");
    fields += test::line("NOM_CHAMP", "NOM_CHAMP", "Nom du champ");
    for (std::size_t t = 0; t < tables; ++t) {
        // The literal is split before the "e" because a hex escape would take that letter as
        // another digit.
        catalogue += test::line("NOM_TABLE", name(t), "Table g\xE9n\xE9r\xE9" "e " + name(t));
        fields += test::line("NOM_CHAMP", name(t), "Code");
        std::size_t first = t * kPerTable;
        for (std::size_t r = first; r < first + kPerTable && r < code_records; ++r)
            body += test::line(name(t), std::to_string(r % kPerTable),
                              "Libell\xE9 num\xE9ro " + std::to_string(r));
    }
    catalogue += test::line("NOM_TABLE", "G999", "Informations");
    fields += test::line("NOM_CHAMP", "G999", "Information");
    std::string text = catalogue + fields + body + test::line("G999", "Version", "Version : bench");
    return test::sealed(text);
}

namespace {

struct Scratch {
    std::string folder;
    std::string file;
    Scratch()
    {
        struct stat st;
        std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)
                               ? "/dev/shm"
                               : VELTORIX_BENCH_SCRATCH;
        std::string pattern = base + "/veltorix-bench-XXXXXX";
        // mkdtemp replaces the X's in place, so `pattern` is the real folder name from here on.
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        std::string path = pattern + "/DICO-FR.ZEV";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) {
            rmdir(pattern.c_str());
            return;
        }
        bool written = std::fwrite(kBuiltinText.data, 1, kBuiltinText.size, f) ==
                       kBuiltinText.size;
        // fclose comes first in the test so that the file is closed even after a short write; it
        // also reports buffered bytes that could not be written.
        if (std::fclose(f) != 0 || !written) {
            std::remove(path.c_str());
            rmdir(pattern.c_str());
            return;
        }
        // Set only once everything has succeeded, so a failure leaves both empty and the
        // destructor removes nothing.
        folder = pattern;
        file = path;
    }
    ~Scratch()
    {
        // The file goes first, since rmdir removes only an empty folder.
        if (!file.empty())
            std::remove(file.c_str());
        if (!folder.empty())
            rmdir(folder.c_str());
    }
};

}  // namespace

const std::string& scratch_folder_with_dictionary()
{
    static Scratch scratch;
    return scratch.folder;
}

bool suite_folder_exists()
{
    struct stat st;
    return stat("/var/lib/korvelle", &st) == 0;
}

WindirSetting::WindirSetting(const char* value)
{
    if (const char* old = std::getenv("WINDIR")) {
        had_ = true;
        // Copied, because the pointer from getenv may not survive the setenv below.
        old_ = old;
    }
    if (value != nullptr)
        setenv("WINDIR", value, 1);
    else
        unsetenv("WINDIR");
}

WindirSetting::~WindirSetting()
{
    if (had_)
        setenv("WINDIR", old_.c_str(), 1);
    else
        unsetenv("WINDIR");
}

}  // namespace veltorix::bench
