// An answer sent as it is made, a block at a time, rather than held whole:
// what a client that does not read keeps is one block, whatever the
// answer's size. Its size is known before its first byte goes (the
// Content-Length); what it reads from an edition stays alive with it.
#ifndef VELTORIX_SERVER_ANSWER_STREAM_H
#define VELTORIX_SERVER_ANSWER_STREAM_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veltorix_fhir {

class AnswerStream {
public:
    virtual ~AnswerStream() = default;
    // The answer's length in bytes.
    virtual std::size_t size() const = 0;
    // Copies the next bytes into `out`, at most `room` of them; returns how
    // many, 0 once the answer is all read. Called in order, by one thread
    // at a time.
    virtual std::size_t read(char* out, std::size_t room) = 0;
};

// Copies what fits of `text` into `out`, dropping it from `text` and moving
// `out` and `room` on; the bytes copied.
std::size_t copy_out(std::string_view& text, char*& out, std::size_t& room);

// An answer made of parts in order: text of its own (identifiers, totals,
// links) and text that an edition holds (a table's resource), read in place
// while `keep` holds the edition.
class SlicedAnswer final : public AnswerStream {
public:
    explicit SlicedAnswer(std::shared_ptr<const void> keep) : keep_(std::move(keep)) {}
    // Text of its own, copied.
    void add(std::string text);
    // Text that `keep` holds, not copied.
    void add_held(std::string_view text);

    std::size_t size() const override { return size_; }
    std::size_t read(char* out, std::size_t room) override;

private:
    struct Part {
        std::size_t own;   // index in owned_, or kHeld
        std::string_view held;
    };
    static constexpr std::size_t kHeld = static_cast<std::size_t>(-1);

    std::shared_ptr<const void> keep_;
    std::vector<std::string> owned_;
    std::vector<Part> parts_;
    std::size_t size_ = 0;
    std::size_t next_ = 0;          // the next part to read
    std::string_view rest_;         // what is left of the one being read
};

}  // namespace veltorix_fhir

#endif
