/*
 * Gives answers their ETag and Last-Modified, and turns one into a 304 when the client's copy is
 * current. validators_of sums up the editions, not_modified weighs the request's headers against
 * that, and apply_validators changes the response. Dates are written and read back with one
 * format, so they compare in whole seconds.
 */
#include "server/caching.h"

#include <algorithm>
#include <ctime>

#include "include/veltorix.h"

namespace veltorix_fhir {

namespace {

// %a and %b follow the C locale in force, and HTTP dates need the English names.
constexpr const char* kHttpDate = "%a, %d %b %Y %H:%M:%S GMT";

// The digest of a Checksum label ("SHA-1 : 220D...") or, without one, the
// whole label.
std::string digest_of(const std::string& checksum)
{
    std::size_t colon = checksum.rfind(": ");
    std::string digest = colon == std::string::npos ? checksum : checksum.substr(colon + 2);
    std::string tag;
    // Keeps ASCII letters and digits only, so the digest brings no quote or comma into the tag;
    // tag_listed splits at commas.
    for (char c : digest)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            tag += c;
    return tag;
}

// Seconds since 1970 of a time in `format`, UTC; -1 when it is not one.
long long parse_time(const std::string& text, const char* format)
{
    std::tm parts{};
    const char* end = strptime(text.c_str(), format, &parts);
    // Text left after the date makes it invalid.
    if (end == nullptr || *end != '\0')
        return -1;
    // timegm reads the fields as UTC, where mktime would apply the local time zone.
    return static_cast<long long>(timegm(&parts));
}

std::string strip_weak(std::string tag)
{
    if (tag.rfind("W/", 0) == 0)
        tag.erase(0, 2);
    return tag;
}

bool tag_listed(const std::string& list, const std::string& etag)
{
    std::string ours = strip_weak(etag);
    std::size_t start = 0;
    // For the list "a", W/"b" the second item is trimmed and stripped to "b", which matches our
    // W/"b". Empty items are passed over, and an empty list matches nothing.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos
                                                                          : comma - start);
        std::size_t first = item.find_first_not_of(" \t");
        std::size_t last = item.find_last_not_of(" \t");
        item = first == std::string::npos ? std::string() : item.substr(first, last - first + 1);
        if (item == "*" || (!item.empty() && strip_weak(item) == ours))
            return true;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return false;
}

// The digest of the edition's Checksum label, or of when it was loaded.
std::string edition_digest(const Edition& edition)
{
    std::string digest = digest_of(edition.checksum());
    // Without a usable label, the load time keeps the tag changing from one load to another.
    return digest.empty() ? digest_of(edition.loaded_at()) : digest;
}

}  // namespace

Validators validators_of(const EditionList& editions)
{
    // Any edition may answer (a version asked for): the tag changes with
    // any of them, and the last one loaded dates them all.
    std::string digests;
    // Stays -1 when there are no editions, and Last-Modified is then left out.
    long long loaded = -1;
    for (const auto& edition : editions) {
        digests += (digests.empty() ? "" : ".") + edition_digest(*edition);
        loaded = std::max(loaded, static_cast<long long>(edition->loaded_time()));
    }
    Validators out;
    out.etag = "W/\"" + digests + "-" + VELTORIX_VERSION + "\"";
    if (loaded >= 0) {
        std::time_t t = static_cast<std::time_t>(loaded);
        std::tm utc;
        gmtime_r(&t, &utc);
        char text[64];
        std::strftime(text, sizeof text, kHttpDate, &utc);
        out.last_modified = text;
    }
    return out;
}

bool not_modified(const HttpRequest& request, const Validators& validators)
{
    // When this header is present it decides alone, even if no tag matches; the date is not looked
    // at.
    if (const std::string* tags = request.header("If-None-Match"))
        return tag_listed(*tags, validators.etag);
    const std::string* since = request.header("If-Modified-Since");
    if (since == nullptr || validators.last_modified.empty())
        return false;
    long long asked = parse_time(*since, kHttpDate);
    long long modified = parse_time(validators.last_modified, kHttpDate);
    // Equal times count as current. A date that does not parse is -1, and the full answer is sent.
    return asked >= 0 && modified >= 0 && modified <= asked;
}

void apply_validators(const HttpRequest& request, const Validators& validators,
                      HttpResponse& response)
{
    if (response.status != 200 || (request.method != "GET" && request.method != "HEAD"))
        return;
    if (not_modified(request, validators)) {
        // A 304 carries no content, so both forms of it, body and stream, are dropped; the
        // validators are still added below.
        response.status = 304;
        response.body.clear();
        response.stream.reset();
    }
    response.headers.emplace_back("ETag", validators.etag);
    if (!validators.last_modified.empty())
        response.headers.emplace_back("Last-Modified", validators.last_modified);
}

}  // namespace veltorix_fhir
