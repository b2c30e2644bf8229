#include "checking/reading.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "checking/input_platform.h"
#include "checking/record_heap.h"
#include "dictionary/allocator.h"
#include "dictionary/loader.h"
#include "dictionary/names.h"
#include "dictionary/record_reader.h"
#include "dictionary/sha1.h"
#include "dictionary/text.h"

namespace zev {

using veltorix::Result;

namespace {

// Offsets of lines in 32 bits: any text the store can take, the line that
// stops a read and the stretch read after it.
static_assert(std::uint64_t(veltorix::Store::kBlockSize) * veltorix::Store::kMaxBlocks +
                      Reading::kLookAhead < (std::uint64_t(1) << 32),
              "an offset fits 32 bits");

}  // namespace

// Keeps what the load tells of each line, and the store it filled.
class Reading::Observer final : public veltorix::LoadObserver {
public:
    explicit Observer(Reading& reading) : reading_(reading) {}

    void line(const Line& seen, const veltorix::Store& store) override
    {
        Result r = seen.read == veltorix::kOk ? seen.stored : seen.read;
        reading_.end_ = r;
        if (seen.read == veltorix::kEndOfText || seen.read == veltorix::kFileReadError) {
            reading_.read_failed_ = seen.read == veltorix::kFileReadError;
            if (seen.size != 0)   // a last line without its line end
                add(seen);
            return;
        }
        if (seen.read == veltorix::kOk && !seen.covered)
            reading_.checksums_.push_back(static_cast<std::uint32_t>(reading_.count_));
        add(seen);
        if (seen.stored == veltorix::kLineTooLong)
            reading_.limit_ = store.limit_for(seen.bytes, seen.record_size);
        if (r != veltorix::kOk)
            reading_.stop_ = reading_.count_ - 1;
    }

    void file_read(Result result, std::uint64_t covered, veltorix::Store& store) override
    {
        reading_.status_ = result;
        reading_.covered_ = reading_.end_ == veltorix::kEndOfText ? covered : 0;
        std::swap(*reading_.store_, store);
    }

private:
    void add(const Line& seen)
    {
        auto offset = static_cast<std::size_t>(seen.offset);
        reading_.add_line(offset, offset + static_cast<std::size_t>(seen.size));
    }

    Reading& reading_;
};

Reading::Reading(Input& input) : records_(new RecordHeap), store_(new veltorix::Store)
{
    regular_ = input.regular();
    InputPlatform platform(input);
    read(platform);
}

Reading::Reading(std::string bytes) : records_(new RecordHeap), store_(new veltorix::Store)
{
    InputPlatform platform(std::move(bytes));
    read(platform);
}

void Reading::add_line(std::size_t offset, std::size_t end)
{
    if (count_ % kMarkEvery == 0)
        marks_.push_back(static_cast<std::uint32_t>(offset));
    ++count_;
    last_start_ = offset;
    end_of_lines_ = end;
}

void Reading::read(InputPlatform& platform)
{
    Observer observer(*this);
    // Nothing to fall back on: the file is all there is.
    static const veltorix::Text kNothing = {nullptr, 0};
    auto loaded = std::make_unique<veltorix::Store>();
    Result status = veltorix::kOk;
    if (veltorix::load_dictionary(platform, *records_, kNothing, *loaded, status, &observer) ==
        veltorix::kOutOfMemory)
        end_ = veltorix::kOutOfMemory;
    loaded->release(*records_);
    if (end_ != veltorix::kEndOfText && end_ != veltorix::kOutOfMemory &&
        end_ != veltorix::kFileReadError)
        read_on(platform);
    bytes_ = platform.take_bytes();
    read_failed_ = read_failed_ || platform.failed();

    // Every line before the one that stops the read has a record: the
    // records follow one another in directory order and chain order
    // exactly as their lines stand in the text, and are made in that order.
    run_starts_.reserve(store_->directory_count());
    for (std::size_t e = 0; e < store_->directory_count(); ++e) {
        run_starts_.push_back(static_cast<std::uint32_t>(stored_));
        stored_ += store_->entry(e).count;
    }
    bool in_heap_order = true;
    std::size_t index = 0;
    for (std::size_t e = 0; e < store_->directory_count() && in_heap_order; ++e) {
        const veltorix::Record* record_of_line = store_->entry(e).first;
        for (std::size_t n = 0; n < store_->entry(e).count && in_heap_order; ++n, ++index) {
            in_heap_order = records_->record(index) == record_of_line;
            record_of_line = record_of_line->next;
        }
    }
    if (!in_heap_order) {
        by_line_.reserve(stored_);
        for (std::size_t e = 0; e < store_->directory_count(); ++e)
            for (const veltorix::Record* r = store_->entry(e).first; r != nullptr; r = r->next)
                by_line_.push_back(r);
    }
    if (stop_ < count_)
        stop_line_ = lines()[stop_];
}

Line Reading::line_at(std::size_t index, std::size_t offset, const Line* previous) const
{
    Line line;
    line.number = index + 1;
    line.offset = offset;
    std::size_t end = end_of_lines_;
    if (index + 1 < count_) {
        const void* lf = std::memchr(bytes_.data() + offset, '\n', end_of_lines_ - offset);
        if (lf != nullptr)
            end = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes_.data()) + 1;
    }
    line.size = end - offset;
    line.ended = line.size != 0 && bytes_[end - 1] == '\n';
    line.too_long = line.size > veltorix::kLineMax;
    line.stored = index < stored_;
    if (line.stored) {
        if (previous != nullptr && previous->stored)   // the same run or the next
            line.entry = previous->entry + (previous->entry + 1 < run_starts_.size() &&
                                            run_starts_[previous->entry + 1] == index);
        else
            line.entry = static_cast<std::size_t>(
                std::upper_bound(run_starts_.begin(), run_starts_.end(), index) -
                run_starts_.begin() - 1);
        line.checksum = std::binary_search(checksums_.begin(), checksums_.end(), index);
    }
    return line;
}

std::size_t Lines::size() const { return reading_.count_; }

Line Lines::operator[](std::size_t n) const
{
    std::size_t index = n - n % Reading::kMarkEvery;
    std::size_t offset = reading_.marks_[n / Reading::kMarkEvery];
    for (; index < n; ++index)
        offset += reading_.line_at(index, offset).size;
    return reading_.line_at(n, offset);
}

Lines::iterator Lines::begin() const { return iterator(reading_, 0, 0); }

Lines::iterator Lines::end() const { return iterator(reading_, reading_.count_, 0); }

Lines::iterator::iterator(const Reading& reading, std::size_t index, std::size_t offset)
    : reading_(&reading), index_(index)
{
    if (index_ < reading.count_)
        line_ = reading.line_at(index_, offset);
}

Lines::iterator& Lines::iterator::operator++()
{
    std::size_t offset = line_.offset + line_.size;
    if (++index_ < reading_->count_)
        line_ = reading_->line_at(index_, offset, &line_);
    return *this;
}

void Reading::release_store()
{
    store_->release(*records_);
    records_ = std::make_unique<RecordHeap>();
    by_line_.clear();
    by_line_.shrink_to_fit();
}

const veltorix::Record* Reading::record(const Line& line) const
{
    if (!line.stored)
        return nullptr;
    std::size_t n = line.number - 1u;
    return by_line_.empty() ? static_cast<const veltorix::Record*>(records_->record(n))
                            : by_line_[n];
}

// Past the line where the load stopped: the rest of that line, then the
// lines of a bounded stretch after it, so that every line over the limit
// in it is named at once.
void Reading::read_on(InputPlatform& platform)
{
    const std::string& bytes = platform.bytes();
    std::size_t position = end_of_lines_;   // the end of the line that stopped the read
    const std::size_t limit = position + kLookAhead;
    // Where the line from `from` ends, its LF included; npos when it goes
    // on past the stretch or to the end of the input.
    auto line_end = [&](std::size_t from) {
        for (;;) {
            std::size_t lf = bytes.find('\n', from);
            if (lf != std::string::npos)
                return lf < limit ? lf + 1 : std::string::npos;
            from = bytes.size();
            if (from >= limit || !platform.read_on(limit - from))
                return std::string::npos;
        }
    };
    // The line that stopped the read, to its end: the reader stops a line
    // over the limit at the character after the limit, which may be the LF.
    if (end_of_lines_ - last_start_ > veltorix::kLineMax && bytes[position - 1] != '\n') {
        std::size_t end = line_end(position);
        end_of_lines_ = end != std::string::npos ? end : bytes.size();
        position = end_of_lines_;
    }
    while (position < limit && (position < bytes.size() || platform.read_on(limit - position))) {
        std::size_t end = line_end(position);
        bool ended = end != std::string::npos;
        std::size_t next = ended ? end : bytes.size();
        add_line(position, next);
        position = next;
        if (!ended)
            break;
    }
    // Whether the input ends there.
    complete_ = position >= bytes.size() && !platform.read_on(1);
}

Reading::~Reading() { store_->release(*records_); }

std::string Reading::digest_hex() const
{
    char hex[veltorix::Sha1::kHexSize];
    veltorix::sha1_hex(bytes_.data(), static_cast<std::size_t>(covered_), hex);
    return std::string(hex, sizeof hex);
}

bool Reading::checksum_label(std::string& label) const
{
    char buffer[veltorix::kLineMax];
    if (!store_->find_checksum(buffer))
        return false;
    label = buffer;
    return true;
}

std::size_t Reading::checksum_line() const
{
    // The digest check takes the first Checksum record in directory order
    // and chain order, which is text order.
    for (const Line& line : lines())
        if (record(line) != nullptr && std::strcmp(record(line)->code, veltorix::kChecksumCode) == 0)
            return line.number;
    return 0;
}

std::string_view Reading::raw(const Line& line) const
{
    return std::string_view(bytes_).substr(line.offset, line.size);
}

std::string_view Reading::content(const Line& line) const
{
    std::string_view s = raw(line);
    if (!s.empty() && s.back() == '\n')
        s.remove_suffix(1);
    if (line.ended && !s.empty() && s.back() == '\r')
        s.remove_suffix(1);
    return s;
}

bool Reading::ends_with_cr_lf(const Line& line) const
{
    std::string_view s = raw(line);
    return line.ended && s.size() >= 2 && s[s.size() - 2] == '\r';
}

std::string_view Reading::table(const Line& line) const
{
    if (line.stored)
        return store_->entry(line.entry).table;
    std::string_view s = content(line);
    return s.substr(0, s.find('\t'));
}

void split_columns(std::string_view content, std::vector<std::string_view>& out)
{
    out.clear();
    for (;;) {
        std::size_t tab = content.find('\t');
        out.push_back(content.substr(0, tab));
        if (tab == std::string_view::npos)
            return;
        content.remove_prefix(tab + 1);
    }
}

}  // namespace zev
