/*
 * Fills the store from the dictionary file or, when that read or its digest check fails for a
 * reason other than memory, from the built-in text. Records pass one at a time from a source
 * through the record reader into the store until a result other than kOk stops the loop. For the
 * file, only kEndOfText leads on to the digest check, which runs while the load's own handle is
 * still open.
 */
#include "dictionary/loader.h"

#include <cstdint>

#include "dictionary/builtin_source.h"
#include "dictionary/digest_check.h"
#include "dictionary/file_source.h"
#include "dictionary/record_reader.h"

namespace veltorix {

namespace {

// Reads `source` to its end into the store: the record reader's first result
// other than kOk (kEndOfText at a normal end), or the store's.
template <class Source>
Result read_text(Source& source, Store& store, Allocator& allocator, std::uint64_t& covered)
{
    unsigned char line[kLineMax];
    for (;;) {
        std::uint16_t size;
        RecordStrings strings;
        Result r = read_record(source, line, size, covered, strings);
        if (r == kOk)
            r = store.append(allocator, line, size, strings);
        if (r != kOk)
            return r;
    }
}

// A source that counts the bytes taken from it, for an observed read.
template <class Source>
class CountingSource {
public:
    explicit CountingSource(Source& source) : source_(source) {}
    SourceRun run()
    {
        SourceRun r = source_.run();
        // Kept so that take() can count by difference; the pointer given to take() must lie in the
        // latest run.
        from_ = r.begin;
        return r;
    }
    void take(const unsigned char* to)
    {
        // from_ moves along with each take, so no byte counts twice: takes up to 30 and then up to
        // 50 bytes into a run add 30 and 20.
        taken_ += static_cast<std::uint64_t>(to - from_);
        from_ = to;
        source_.take(to);
    }
    std::uint64_t taken() const { return taken_; }

private:
    Source& source_;
    const unsigned char* from_ = nullptr;
    std::uint64_t taken_ = 0;
};

// read_text, telling `observer` of every line.
template <class Source>
Result read_text(Source& source, Store& store, Allocator& allocator, std::uint64_t& covered,
                 LoadObserver& observer)
{
    CountingSource<Source> counted(source);
    unsigned char line[kLineMax];
    for (;;) {
        // The offset is sampled before the reader takes anything; the line's size is then the
        // growth of the count across the call.
        LoadObserver::Line seen{counted.taken(), 0, kOk, false, line, 0, kOk};
        std::uint64_t covered_before = covered;
        RecordStrings strings;
        seen.read = read_record(counted, line, seen.record_size, covered, strings);
        seen.size = counted.taken() - seen.offset;
        if (seen.read == kOk) {
            // The covered length is a running total, so a change across the call shows that this
            // line was counted in it.
            seen.covered = covered != covered_before;
            seen.stored = store.append(allocator, line, seen.record_size, strings);
        }
        // Told before the result is tested, so the observer also sees the call that ends the loop,
        // be it the end of the text or a failure.
        observer.line(seen, store);
        // Without a record, `stored` still holds its initial kOk, so the reader's result has to
        // decide first or the loop would go on.
        Result r = seen.read == kOk ? seen.stored : seen.read;
        if (r != kOk)
            return r;
    }
}

Result read_file(Platform& platform, Allocator& allocator, FileSource& file, Store& store,
                 std::uint64_t& covered, LoadObserver* observer)
{
    Result r = observer != nullptr ? read_text(file, store, allocator, covered, *observer)
                                   : read_text(file, store, allocator, covered);
    // On a failure here or in the digest check, the records read so far stay in the store; the
    // caller releases them.
    if (r != kEndOfText)
        return r;
    return check_digest(platform, allocator, store, covered, file.read_hash());
}

// The built-in text is well formed (its tests prove it), so its read ends at
// its end unless memory runs out.
Result read_builtin(const Text& text, Allocator& allocator, Store& store)
{
    BuiltinSource source(text);
    std::uint64_t covered = 0;
    Result r = read_text(source, store, allocator, covered);
    // The loop never returns kOk itself: the normal end arrives as kEndOfText and is turned into
    // kOk here.
    return r == kOutOfMemory ? kOutOfMemory : kOk;
}

}  // namespace

Result load_dictionary(Platform& platform, Allocator& allocator, const Text& builtin,
                       Store& store, Result& status, LoadObserver* observer)
{
    FileSource file(platform);
    Result from_file = file.open();
    std::uint64_t covered = 0;
    Result r = from_file == kOk ? read_file(platform, allocator, file, store, covered, observer)
                                : from_file;
    file.close();
    // Comes before any release, so that the observer can still look at the store or swap it away,
    // even when the file is given up.
    if (observer != nullptr)
        observer->file_read(r, covered, store);
    if (r == kOutOfMemory) {
        store.release(allocator);
        return kOutOfMemory;
    }
    if (r != kOk) {
        // Records of a file given up must go first, or the built-in text would be appended after
        // them.
        store.release(allocator);
        if (read_builtin(builtin, allocator, store) == kOutOfMemory) {
            store.release(allocator);
            return kOutOfMemory;
        }
    }
    // `r` still holds the outcome of the file, so after a fallback the status gives the reason
    // while the function returns kOk.
    status = r;
    return kOk;
}

}  // namespace veltorix
