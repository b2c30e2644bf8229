#include "fhir/json_text.h"

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "programs/charset.h"

namespace veltorix::fhir {

namespace {

using json = JsonTree;

// What stops a parse from within the parser's callback.
struct Stop {
    std::string message;
};

// "line L, column C" of a byte offset (columns count bytes, 1 for the first).
std::string where(std::string_view text, std::size_t offset)
{
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The text's bytes, as the parser reads them, one at a time: how far it has
// read is where a checker's error is.
class Reading {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    Reading() = default;
    Reading(const char* at, const char** read) : at_(at), read_(read) {}
    reference operator*() const { return *at_; }
    Reading& operator++()
    {
        *read_ = ++at_;
        return *this;
    }
    Reading operator++(int)
    {
        Reading before = *this;
        ++*this;
        return before;
    }
    bool operator==(const Reading& other) const { return at_ == other.at_; }

private:
    const char* at_ = nullptr;
    const char** read_ = nullptr;
};

// The parser's events, checked on the way, and the tree built of what the
// filter keeps. An object the filter drops is the last element of its list
// or the member under the last key of its object, taken away in one step:
// a list of many objects costs no more to build than its elements.
class Checked {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    Checked(json& root, std::string_view text, const JsonFilter& filter)
        : root_(root), text_(text), read_(text.data()), filter_(filter)
    {
    }
    // Where the parser's reading stands, for the iterators it reads through.
    const char** read() { return &read_; }

    bool null() { return value(json(nullptr)); }
    bool boolean(bool v) { return value(json(v)); }
    bool number_integer(number_integer_t v) { return value(json(v)); }
    bool number_unsigned(number_unsigned_t v) { return value(json(v)); }
    bool number_float(number_float_t v, const string_t&) { return value(json(v)); }
    bool string(string_t& v) { return value(json(std::move(v))); }
    bool binary(binary_t& v) { return value(json::binary(std::move(v))); }

    bool start_object(std::size_t)
    {
        if (!enter(true))
            return false;
        keys_.emplace_back();
        built_.push_back(place(json(json::value_t::object)));
        return true;
    }
    bool key(string_t& k)
    {
        if (!keys_.back().insert(k).second) {
            error_ = here() + ": the key \"" + excerpt(k) + "\" twice in one object";
            return false;
        }
        key_ = k;
        member_ = built_.back() != nullptr && (!filter_.wanted || filter_.wanted(k))
                      ? &(*built_.back())[k]
                      : nullptr;
        return true;
    }
    bool end_object()
    {
        keys_.pop_back();
        if (json* object = built_.back(); object != nullptr) {
            count_element(true);
            if (filter_.keep_object && !filter_.keep_object(under_.back(), *object))
                drop();
        }
        built_.pop_back();
        leave();
        return true;
    }
    bool start_array(std::size_t)
    {
        if (!enter(false))
            return false;
        built_.push_back(place(json(json::value_t::array)));
        return true;
    }
    bool end_array()
    {
        if (built_.back() != nullptr)
            count_element(true);
        built_.pop_back();
        leave();
        return true;
    }

    // `position` counts the bytes read: the message points at the last one,
    // or at the first of the token read when it is there as it is (a number).
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& e)
    {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: x".
        std::string what = e.what();
        if (std::size_t colon = what.find(": "); colon != std::string::npos &&
                                                 what.find("parse error") != std::string::npos)
            what = what.substr(colon + 2);
        else if (std::size_t end = what.find("] "); end != std::string::npos)
            what = what.substr(end + 2);
        std::size_t start = position == 0 ? 0 : position - 1;
        if (!token.empty() && token.size() <= position &&
            text_.substr(position - token.size(), token.size()) == token)
            start = position - token.size();
        error_ = where(text_, start) + ": " + excerpt(what, 160);
        return false;
    }

    // Why the parse stopped, "" when it was not this checker.
    const std::string& error() const { return error_; }

private:
    // A container opens under the key of its member, or of the array it is
    // an element of.
    bool enter(bool object)
    {
        if (under_.size() == kMaxJsonDepth) {
            error_ = here() + ": nested more than " + std::to_string(kMaxJsonDepth) + " levels deep";
            return false;
        }
        if (objects_.empty())
            under_.emplace_back();
        else
            under_.push_back(objects_.back() ? key_ : under_.back());
        objects_.push_back(object);
        return true;
    }
    void leave()
    {
        under_.pop_back();
        objects_.pop_back();
    }

    // The last byte read.
    std::string here() const
    {
        std::size_t read = static_cast<std::size_t>(read_ - text_.data());
        return where(text_, read == 0 ? 0 : read - 1);
    }

    // An element of a list: the value's container (or, for a list or an
    // object that ends, the one around it) is a list. Its scalars count
    // whether they are built or not; its lists and objects when they are.
    void count_element(bool ends)
    {
        if (!filter_.max_elements)
            return;
        std::size_t around = objects_.size() - (ends ? 1 : 0);
        if (around != 0 && !objects_[around - 1]) {
            const std::string& list = under_[around - 1];
            if (++elements_[list] > filter_.max_elements(list))
                throw Stop{here() + ": more than " + std::to_string(filter_.max_elements(list)) +
                           " elements in a list \"" + excerpt(list) + "\""};
        }
    }

    // Puts `v` where the parse stands: the root, the next element of a
    // list being built, or the member of the key just read when it is
    // wanted. Where it goes, or null when it is not built.
    json* place(json v)
    {
        if (built_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        json* container = built_.back();
        if (container == nullptr)
            return nullptr;
        if (container->is_array()) {
            container->get_ref<json::array_t&>().push_back(std::move(v));
            return &container->get_ref<json::array_t&>().back();
        }
        json* member = member_;
        member_ = nullptr;
        if (member != nullptr)
            *member = std::move(v);
        return member;
    }
    bool value(json v)
    {
        count_element(false);
        place(std::move(v));
        return true;
    }

    // Takes away the object that ends, which the filter does not keep.
    void drop()
    {
        if (built_.size() == 1) {
            root_ = json(json::value_t::discarded);
            return;
        }
        json& container = *built_[built_.size() - 2];
        if (container.is_array())
            container.get_ref<json::array_t&>().pop_back();
        else
            container.erase(under_.back());
    }

    json& root_;
    std::vector<json*> built_;         // per open container, what is built of it, or null
    json* member_ = nullptr;           // the member of the key just read, when built
    std::string_view text_;
    const char* read_;                 // the byte after the last one the parser read
    const JsonFilter& filter_;
    std::vector<std::unordered_set<std::string>> keys_;
    std::vector<std::string> under_;   // per open container, the key it is under
    std::vector<bool> objects_;        // per open container, whether an object
    std::string key_;                  // the last key read
    std::unordered_map<std::string, std::size_t> elements_;   // per list key, elements read
    std::string error_;
};

}  // namespace

bool parse_json(std::string_view text, const JsonFilter& filter, json& root, std::string& error)
{
    json parsed;
    Checked checked(parsed, text, filter);
    bool ok = false;
    try {
        ok = json::sax_parse(Reading(text.data(), checked.read()),
                             Reading(text.data() + text.size(), checked.read()), &checked);
    } catch (const Stop& stop) {
        error = stop.message;
        return false;
    } catch (const json::exception& e) {
        error = excerpt(e.what(), 160);
        return false;
    }
    if (!ok) {
        error = checked.error().empty() ? "not JSON" : checked.error();
        return false;
    }
    root = std::move(parsed);
    return true;
}

std::string excerpt(std::string_view utf8, std::size_t max)
{
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        bool starts = (b & 0xC0) != 0x80;
        if (starts && characters++ == max) {
            out += "...";
            break;
        }
        append_visible(out, b);
    }
    return out;
}

}  // namespace veltorix::fhir
