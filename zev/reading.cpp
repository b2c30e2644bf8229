#include "reading.h"

#include <cstring>
#include <utility>
#include <vector>

#include "dictionary/allocator.h"
#include "dictionary/loader.h"
#include "dictionary/names.h"
#include "dictionary/record_reader.h"
#include "dictionary/sha1.h"
#include "dictionary/text.h"
#include "input_platform.h"
#include "record_heap.h"

namespace zev {

using veltorix::Result;

namespace {

// What a Line's fields hold: lines of a text the store can take, the line
// that stops a read and the stretch read after it, the store's directory.
constexpr std::uint32_t kNumberMask = (1u << 29) - 1, kSizeMask = (1u << 21) - 1,
                        kEntryMask = (1u << 10) - 1;
static_assert(veltorix::Store::kMaxEntries <= kEntryMask + 1, "an entry fits its field");
static_assert(Reading::kLookAhead + 2 * veltorix::kLineMax <= kSizeMask, "a size fits its field");
static_assert(std::uint64_t(veltorix::Store::kBlockSize) * veltorix::Store::kMaxBlocks +
                      Reading::kLookAhead <= kNumberMask,
              "a line number fits its field");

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
                add(seen, false);
            return;
        }
        zev::Line& line = add(seen, seen.read == veltorix::kOk);
        line.too_long = seen.read == veltorix::kLineTooLong;
        line.checksum = seen.read == veltorix::kOk && !seen.covered;
        if (seen.stored == veltorix::kLineTooLong)
            reading_.limit_ = store.limit_for(seen.bytes, seen.record_size);
        if (r == veltorix::kOk)
            line.entry = static_cast<std::uint32_t>(store.directory_count() - 1u) & kEntryMask;
        else
            reading_.stop_ = reading_.lines_.size() - 1;
    }

    void file_read(Result result, std::uint64_t covered, veltorix::Store& store) override
    {
        reading_.status_ = result;
        reading_.covered_ = reading_.end_ == veltorix::kEndOfText ? covered : 0;
        std::swap(*reading_.store_, store);
    }

private:
    zev::Line& add(const Line& seen, bool ended)
    {
        zev::Line line;
        line.number = static_cast<std::uint32_t>(reading_.lines_.size() + 1) & kNumberMask;
        line.offset = static_cast<std::uint32_t>(seen.offset);
        line.size = static_cast<std::uint32_t>(seen.size) & kSizeMask;
        line.ended = ended;
        reading_.lines_.push_back(line);
        return reading_.lines_.back();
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

    // The records follow one another in directory order and chain order
    // exactly as their lines stand in the text, and are made in that order.
    bool in_heap_order = true;
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t index = 0;
        for (std::size_t e = 0; e < store_->directory_count(); ++e) {
            const veltorix::Record* record_of_line = store_->entry(e).first;
            for (std::size_t n = 0; n < store_->entry(e).count; ++n) {
                while (index < lines_.size() && (lines_[index].too_long || !lines_[index].ended))
                    ++index;
                if (index == lines_.size())
                    break;
                if (pass == 0) {
                    lines_[index].stored = 1;
                    in_heap_order = in_heap_order && records_->record(index) == record_of_line;
                } else {
                    by_line_[index] = record_of_line;
                }
                ++index;
                record_of_line = record_of_line->next;
            }
        }
        if (in_heap_order)
            break;
        by_line_.assign(lines_.size(), nullptr);
    }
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
    Line& stop = lines_[stop_];
    std::size_t position = stop.offset + stop.size;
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
    // The line that stopped the read, to its end.
    // (The reader stops at the character after the limit, which may be the LF.)
    if (stop.too_long && bytes[position - 1] != '\n') {
        std::size_t end = line_end(position);
        stop.ended = end != std::string::npos;
        stop.size = static_cast<std::uint32_t>((stop.ended ? end : bytes.size()) - stop.offset) &
                    kSizeMask;
        position = stop.offset + stop.size;
    } else if (stop.too_long) {
        stop.ended = true;
    }
    while (position < limit && (position < bytes.size() || platform.read_on(limit - position))) {
        std::size_t end = line_end(position);
        Line line;
        line.number = static_cast<std::uint32_t>(lines_.size() + 1) & kNumberMask;
        line.offset = static_cast<std::uint32_t>(position);
        line.ended = end != std::string::npos;
        line.size = static_cast<std::uint32_t>((line.ended ? end : bytes.size()) - position) & kSizeMask;
        line.too_long = line.size > veltorix::kLineMax;
        lines_.push_back(line);
        position += line.size;
        if (!line.ended)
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

const Line* Reading::checksum_line() const
{
    // The digest check takes the first Checksum record in directory order
    // and chain order, which is text order.
    for (const Line& line : lines_)
        if (record(line) != nullptr && std::strcmp(record(line)->code, veltorix::kChecksumCode) == 0)
            return &line;
    return nullptr;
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

std::vector<std::string_view> columns(std::string_view content)
{
    std::vector<std::string_view> result;
    split_columns(content, result);
    return result;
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
