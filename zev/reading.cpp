#include "reading.h"

#include <cstring>

#include "dictionary/allocator.h"
#include "dictionary/digest_check.h"
#include "dictionary/names.h"
#include "dictionary/record_reader.h"
#include "dictionary/sha1.h"
#include "dictionary/text.h"

namespace zev {

namespace {

using veltorix::Result;

// The input as a character source that keeps what it read and tells where
// it stands; it ends at `limit` bytes once a limit is set.
class PullSource {
public:
    PullSource(Input& input, std::string& bytes) : input_(input), bytes_(bytes) {}
    Result next(unsigned char& c)
    {
        if (position_ == bytes_.size() && !pull())
            return input_.failed() ? veltorix::kFileReadError : veltorix::kEndOfText;
        c = static_cast<unsigned char>(bytes_[position_++]);
        return veltorix::kOk;
    }
    std::size_t position() const { return position_; }
    void limit(std::size_t at) { limit_ = at; }
    bool limited() const { return limited_; }

private:
    bool pull()
    {
        if (position_ >= limit_) {
            std::string probe;
            limited_ = limited_ || input_.read(probe, 1) != 0;
            return false;
        }
        std::size_t most = limit_ - position_ < kChunk ? limit_ - position_ : kChunk;
        return input_.read(bytes_, most) != 0;
    }

    static constexpr std::size_t kChunk = 65536;
    Input& input_;
    std::string& bytes_;
    std::size_t position_ = 0;
    std::size_t limit_ = static_cast<std::size_t>(-1);
    bool limited_ = false;
};

}  // namespace

Reading::Reading(Input& input) : store_(new veltorix::Store) { read(input); }

Reading::Reading(std::string bytes) : store_(new veltorix::Store)
{
    std::string text = std::move(bytes);
    Input input(text);
    read(input);
}

void Reading::read(Input& input)
{
    veltorix::Allocator& allocator = veltorix::heap_allocator();
    PullSource source(input, bytes_);
    unsigned char record[veltorix::kLineMax];
    bool reading = true;   // false once the read has stopped, as a load's would
    for (;;) {
        Line line;
        line.number = lines_.size() + 1;
        line.offset = source.position();
        std::uint16_t size = 0;
        std::uint64_t covered = 0;
        Result r = veltorix::read_record(source, record, size, covered);
        if (r == veltorix::kLineTooLong) {
            // The reader stops at the 522nd character; the line goes on to its LF.
            line.too_long = true;
            if (reading)   // the read stops here: what follows is looked at, within bounds
                source.limit(source.position() + kLookAhead);
            unsigned char c = static_cast<unsigned char>(bytes_[source.position() - 1]);
            Result rest = veltorix::kOk;
            while (c != '\n' && (rest = source.next(c)) == veltorix::kOk) {
            }
            line.ended = rest == veltorix::kOk;
            line.size = source.position() - line.offset;
            read_failed_ = read_failed_ || rest == veltorix::kFileReadError;
        } else if (r == veltorix::kOk) {
            line.ended = true;
            line.size = source.position() - line.offset;
            line.checksum = covered == 0;
        } else {   // the end of the text, maybe in the middle of a last line
            read_failed_ = read_failed_ || r == veltorix::kFileReadError;
            line.size = source.position() - line.offset;
            if (line.size != 0)
                lines_.push_back(line);
            if (reading && r == veltorix::kFileReadError)
                end_ = r;
            break;
        }

        if (reading && r == veltorix::kOk) {
            Result stored = store_->append(allocator, record, size);
            if (stored == veltorix::kLineTooLong)
                limit_ = store_->limit_for(record, size);
            if (stored != veltorix::kOk)
                r = stored;
            else
                covered_ += covered;
        }
        if (reading && r != veltorix::kOk) {
            reading = false;
            end_ = r;
            stop_ = lines_.size();
            covered_ = 0;   // a load gives up the file: no digest follows
            if (!line.too_long)
                source.limit(line.offset + line.size + kLookAhead);
        }
        if (reading)
            line.entry = store_->directory_count() - 1u;
        lines_.push_back(line);
    }
    complete_ = !source.limited();

    // The records follow one another in directory order and chain order
    // exactly as their lines stand in the text.
    std::size_t index = 0;
    for (std::size_t e = 0; e < store_->directory_count(); ++e) {
        const veltorix::Record* record_of_line = store_->entry(e).first;
        for (std::size_t n = 0; n < store_->entry(e).count; ++n) {
            while (index < lines_.size() && (lines_[index].too_long || !lines_[index].ended))
                ++index;
            if (index == lines_.size())
                break;
            lines_[index++].record = record_of_line;
            record_of_line = record_of_line->next;
        }
    }
}

Reading::~Reading() { store_->release(veltorix::heap_allocator()); }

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
        if (line.record != nullptr && std::strcmp(line.record->code, veltorix::kChecksumCode) == 0)
            return &line;
    return nullptr;
}

Result Reading::verdict() const
{
    if (end_ != veltorix::kEndOfText)
        return end_;
    std::string label;
    if (!checksum_label(label))
        return veltorix::kDigestMismatch;
    std::string hex = digest_hex();
    return veltorix::checksum_label_matches(label.c_str(), hex.c_str()) ? veltorix::kOk
                                                                        : veltorix::kDigestMismatch;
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
    if (line.record != nullptr)
        return store_->entry(line.entry).table;
    std::string_view s = content(line);
    return s.substr(0, s.find('\t'));
}

std::vector<std::string_view> columns(std::string_view content)
{
    std::vector<std::string_view> result;
    for (;;) {
        std::size_t tab = content.find('\t');
        result.push_back(content.substr(0, tab));
        if (tab == std::string_view::npos)
            return result;
        content.remove_prefix(tab + 1);
    }
}

}  // namespace zev
