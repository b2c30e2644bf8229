// library_labels FILE: what the library answers for every record of the
// dictionary file FILE, one JSON object a line, in dictionary order:
// {"table", "code", "qualifier1", "qualifier2", "stored"} (its label) as
// stored, and "label", the library's label for that code and those
// qualifiers (null when its lookup finds none), all in UTF-8. Every table that NOM_TABLE lists, each once.
// Exit 1 when the library does not accept the file.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dictionary/library.h"
#include "programs/charset.h"
#include "programs/file_platform.h"
#include "dictionary/record_reader.h"

namespace {

std::vector<char> writable(const char* s)
{
    std::string text = s;
    return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: library_labels FILE\n");
        return 2;
    }
    veltorix::FilePlatform platform(argv[1]);
    veltorix::Library library(&platform);
    if (library.ensure_loaded() != veltorix::kOk || library.load_status() != veltorix::kOk) {
        std::fprintf(stderr, "library_labels: %s is not accepted\n", argv[1]);
        return 1;
    }
    const veltorix::Store& store = library.store();
    std::set<std::string> seen;
    for (std::size_t i = 0; i < store.directory_count(); ++i) {
        const char* table = store.entry(i).table;
        if (!seen.insert(table).second || store.find_table(table) != &store.entry(i))
            continue;
        for (std::uint32_t position = 1; position <= 0xFFFF; ++position) {
            char code[veltorix::kLineMax], q1[veltorix::kLineMax], q2[veltorix::kLineMax];
            char stored_label[veltorix::kLineMax], label[veltorix::kLineMax];
            std::uint16_t status = 0, length = 0;
            std::vector<char> name = writable(table);
            if (library.lecture_enregistrement(&status, name.data(), position, code, q1, q2,
                                               &length, stored_label) != veltorix::kOk)
                break;
            std::vector<char> asked_table = writable(table), asked_code = writable(code),
                              asked_q1 = writable(q1), asked_q2 = writable(q2);
            veltorix::Result found = library.lecture_libelle(
                &status, asked_table.data(), asked_code.data(), asked_q1.data(), asked_q2.data(),
                &length, label);
            nlohmann::ordered_json line;
            line["table"] = veltorix::to_utf8(table);
            line["code"] = veltorix::to_utf8(code);
            line["qualifier1"] = veltorix::to_utf8(q1);
            line["qualifier2"] = veltorix::to_utf8(q2);
            line["stored"] = veltorix::to_utf8(stored_label);
            line["label"] = found == veltorix::kOk ? nlohmann::ordered_json(veltorix::to_utf8(label))
                                                   : nlohmann::ordered_json();
            std::printf("%s\n", line.dump().c_str());
        }
    }
    library.unload();
    return 0;
}
