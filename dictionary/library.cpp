/*
 * Answers four queries on one store, which is loaded when a query first needs it and kept for
 * later ones. Each query passes through open_call, finds the runs it needs with find_table, hands
 * them to start_answer and only then writes its other outputs. That order means that a null
 * argument, a failed load or a missing index returns with no output written, though names may
 * already have been trimmed in place. Once start_answer succeeds, the status tells where the
 * dictionary came from, while the returned Result tells how the lookup itself went.
 */
#include "dictionary/library.h"

#include "dictionary/call_frame.h"
#include "dictionary/loader.h"
#include "dictionary/names.h"

namespace veltorix {

namespace {

// The lookup of a catalogue's record for a table: its label, or kNoRecord
// with the label emptied; kTableNotFound when the catalogue is missing (null).
Result catalogue_label(const DirectoryEntry* catalogue, const char* table, char* label)
{
    if (catalogue == nullptr)
        return kTableNotFound;
    // find_label needs somewhere to put the length; the catalogue queries do not report it.
    std::uint16_t length;
    return Store::find_label(*catalogue, table, "", "", label, length);
}

}  // namespace

template <class... Names>
Result Library::open_call(bool arguments_present, Names*... names)
{
    // This test comes before the trimming, which works on the caller's strings through these same
    // pointers.
    if (!arguments_present)
        return kBadArgument;
    (trim_trailing_spaces(names), ...);
    return ensure_loaded();
}

template <class... Runs>
Result Library::start_answer(std::uint16_t* status, Runs... runs)
{
    // The fold stops at the first run whose index cannot be had, so the status is written only
    // when every run passed in is ready to be searched.
    if (((runs != nullptr && Store::run_index(*runs) == nullptr) || ...))
        return kOutOfMemory;
    *status = status_;
    return kOk;
}

Result Library::ensure_loaded()
{
    // The lambda runs only in the call that moves the state to loading, so store_ and status_ have
    // one writer at a time. After a failed load the state is not loaded again, and a later query
    // makes a new attempt.
    return state_.ensure(platform(), [this] {
        return load_dictionary(platform(), allocator(), builtin(), store_, status_);
    });
}

void Library::unload()
{
    // The store is released before the state is reset, because the next load expects to fill an
    // empty store.
    store_.release(allocator());
    state_.forget();
}

Result Library::version_tables(std::uint16_t* status, char* version, char* checksum,
                               std::uint16_t* table_count)
{
    if (Result r = open_call(all_present(status, version, checksum, table_count)); r != kOk)
        return r;
    const DirectoryEntry* info = store_.find_table(kInformationTable);
    if (Result r = start_answer(status, info); r != kOk)
        return r;

    // Without this table, version and checksum keep the bytes the caller had in them; the table
    // count is still written and the result is still kOk.
    if (info != nullptr) {
        std::uint16_t length;
        Store::find_label(*info, kVersionCode, "", "", version, length);
        Store::find_label(*info, kChecksumCode, "", "", checksum, length);
    }
    *table_count = store_.directory_count();
    return kOk;
}

Result Library::infos_sur_table(std::uint16_t* status, char* table, char* table_description,
                                char* field_description, std::uint16_t* record_count,
                                std::uint16_t* largest_record_size)
{
    if (Result r = open_call(all_present(status, table, table_description, field_description,
                                         record_count, largest_record_size),
                             table);
        r != kOk)
        return r;
    // The catalogues are read only for a table that is there.
    const DirectoryEntry* entry = store_.find_table(table);
    // For an unknown table both catalogues stay null, and start_answer passes over nulls, so no
    // index is built just to report kTableNotFound.
    const DirectoryEntry* tables = entry ? store_.find_table(kTableCatalogue) : nullptr;
    const DirectoryEntry* fields = entry ? store_.find_table(kFieldCatalogue) : nullptr;
    if (Result r = start_answer(status, tables, fields); r != kOk)
        return r;
    *record_count = 0;
    *largest_record_size = 0;
    table_description[0] = '\0';
    field_description[0] = '\0';

    if (entry == nullptr)
        return kTableNotFound;
    // The first catalogue lookup that fails ends the query. If only the field's record is missing,
    // the table description stays filled in while both counts remain 0.
    if (Result r = catalogue_label(tables, table, table_description); r != kOk)
        return r;
    if (Result r = catalogue_label(fields, table, field_description); r != kOk)
        return r;
    *record_count = entry->count;
    *largest_record_size = entry->largest_size;
    return kOk;
}

Result Library::lecture_libelle(std::uint16_t* status, char* table, char* code,
                                char* qualifier1, char* qualifier2,
                                std::uint16_t* label_length, char* label)
{
    if (Result r = open_call(all_present(status, table, code, qualifier1, qualifier2,
                                         label_length, label),
                             table, code, qualifier1, qualifier2);
        r != kOk)
        return r;
    const DirectoryEntry* entry = store_.find_table(table);
    if (Result r = start_answer(status, entry); r != kOk)
        return r;
    *label_length = 0;
    label[0] = '\0';

    if (entry == nullptr)
        return kTableNotFound;
    return Store::find_label(*entry, code, qualifier1, qualifier2, label, *label_length);
}

Result Library::lecture_enregistrement(std::uint16_t* status, char* table,
                                       std::uint32_t position, char* code, char* qualifier1,
                                       char* qualifier2, std::uint16_t* label_length,
                                       char* label)
{
    // Only the table name is trimmed: code and the qualifiers are outputs here, whereas
    // lecture_libelle takes them as search keys.
    if (Result r = open_call(all_present(status, table, code, qualifier1, qualifier2,
                                         label_length, label),
                             table);
        r != kOk)
        return r;
    const DirectoryEntry* entry = store_.find_table(table);
    if (Result r = start_answer(status, entry); r != kOk)
        return r;
    code[0] = '\0';
    qualifier1[0] = '\0';
    qualifier2[0] = '\0';
    label[0] = '\0';
    *label_length = 0;

    if (entry == nullptr)
        return kTableNotFound;
    // Only the low 16 bits of the position's argument slot count.
    const Record* record = Store::record_at(*entry, static_cast<std::uint16_t>(position));
    // By now the strings are empty and the length is 0, so a position without a record leaves no
    // stale text behind.
    if (record == nullptr)
        return kNoRecord;
    copy_string(code, record->code);
    copy_string(qualifier1, record->qualifier1);
    copy_string(qualifier2, record->qualifier2);
    *label_length = copy_string(label, record->label);
    return kOk;
}

}  // namespace veltorix
