#include "fhir/json_text.h"

#include <cstdio>
#include <unordered_set>
#include <vector>

namespace veltorix::fhir {

namespace {

using nlohmann::json;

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

// The DOM parser's events, checked and filtered on the way.
class Checked {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    Checked(json& root, std::string_view text, const std::function<bool(std::string_view)>& wanted)
        : dom_(root, false), text_(text), wanted_(wanted)
    {
    }

    bool null() { return scalar() || dom_.null(); }
    bool boolean(bool v) { return scalar() || dom_.boolean(v); }
    bool number_integer(number_integer_t v) { return scalar() || dom_.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return scalar() || dom_.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s)
    {
        return scalar() || dom_.number_float(v, s);
    }
    bool string(string_t& v) { return scalar() || dom_.string(v); }
    bool binary(binary_t& v) { return scalar() || dom_.binary(v); }

    bool start_object(std::size_t n)
    {
        if (!enter())
            return false;
        keys_.emplace_back();
        return skipping_ != 0 || dom_.start_object(n);
    }
    bool key(string_t& k)
    {
        if (!keys_.back().insert(k).second) {
            error_ = "the key \"" + excerpt(k) + "\" twice in one object";
            return false;
        }
        if (skipping_ != 0)
            return true;
        if (wanted_ && !wanted_(k)) {
            skip_next_ = true;
            return true;
        }
        return dom_.key(k);
    }
    bool end_object()
    {
        keys_.pop_back();
        return leave() || dom_.end_object();
    }
    bool start_array(std::size_t n)
    {
        return enter() && (skipping_ != 0 || dom_.start_array(n));
    }
    bool end_array() { return leave() || dom_.end_array(); }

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
    // A scalar value: true when it is skipped (it is then not built).
    bool scalar()
    {
        if (skip_next_) {
            skip_next_ = false;
            return true;
        }
        return skipping_ != 0;
    }
    bool enter()
    {
        if (++depth_ > kMaxJsonDepth) {
            error_ = "nested more than " + std::to_string(kMaxJsonDepth) + " levels deep";
            return false;
        }
        if (skip_next_ || skipping_ != 0) {
            skip_next_ = false;
            ++skipping_;
        }
        return true;
    }
    // True when the container that ends was skipped.
    bool leave()
    {
        --depth_;
        if (skipping_ == 0)
            return false;
        --skipping_;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::string_view text_;
    const std::function<bool(std::string_view)>& wanted_;
    std::vector<std::unordered_set<std::string>> keys_;
    std::size_t depth_ = 0;
    std::size_t skipping_ = 0;   // the depth within a skipped member
    bool skip_next_ = false;     // the next value is a skipped member's
    std::string error_;
};

}  // namespace

bool parse_json(std::string_view text, const std::function<bool(std::string_view)>& wanted,
                json& root, std::string& error)
{
    json parsed;
    Checked checked(parsed, text, wanted);
    bool ok = false;
    try {
        ok = json::sax_parse(text.begin(), text.end(), &checked);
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
        if (b < 0x20 || b == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", b);
            out += escape;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

}  // namespace veltorix::fhir
