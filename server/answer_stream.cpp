/*
 * Collects an answer's parts in order, then hands them out in blocks of whatever size the reader
 * asks. Adding must be finished before the first read, since rest_ may point into a string in
 * owned_.
 */
#include "server/answer_stream.h"

#include <cstring>

namespace veltorix_fhir {

std::size_t copy_out(std::string_view& text, char*& out, std::size_t& room)
{
    std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(out, text.data(), n);
    text.remove_prefix(n);
    out += n;
    room -= n;
    return n;
}

void SlicedAnswer::add(std::string text)
{
    if (text.empty())
        return;
    size_ += text.size();
    owned_.push_back(std::move(text));
    // An index, not a view: growing owned_ can move a short string's characters.
    parts_.push_back({owned_.size() - 1, {}});
}

void SlicedAnswer::add_held(std::string_view text)
{
    if (text.empty())
        return;
    size_ += text.size();
    parts_.push_back({kHeld, text});
}

std::size_t SlicedAnswer::read(char* out, std::size_t room)
{
    std::size_t written = 0;
    // One call may span parts: "abc" and "defg" with room 5 give "abcde", leaving "fg" in rest_.
    while (room > 0) {
        if (rest_.empty()) {
            if (next_ == parts_.size())
                break;
            const Part& part = parts_[next_++];
            rest_ = part.own == kHeld ? part.held : std::string_view(owned_[part.own]);
        }
        written += copy_out(rest_, out, room);
    }
    return written;
}

}  // namespace veltorix_fhir
