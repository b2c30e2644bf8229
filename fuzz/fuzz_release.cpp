// fuzz_release: the reading of a FHIR release (fhir/release.h), as
// zev import --format fhir reads a file.
//
// The input is the release's JSON text; its first byte, when it is odd,
// names the table G12 (--table) and keeps the inactive concepts. A refusal
// must be one line of bounded length; an accepted release must give
// records that a dictionary line can hold, one per concept code, each the
// record its concept code names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "fhir/release.h"
#include "fhir/terminology.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool line_safe(const std::string& bytes)
{
    return bytes.find_first_of(std::string_view("\0\t\r\n", 4)) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    veltorix::fhir::ReleaseOptions options;
    options.today = "2026-12-25";
    if (!text.empty() && (text[0] & 1) != 0) {
        options.table = "G12";
        options.include_inactive = true;
    }
    veltorix::fhir::Release release;
    std::string error;
    if (!veltorix::fhir::read_release(text, options, release, error)) {
        check(!error.empty() && error.size() < 1024);
        check(error.find('\n') == std::string::npos);
        check(release.records.empty());
        return 0;
    }
    check(!release.table.empty() && line_safe(release.table));
    check(line_safe(release.title) && line_safe(release.description) &&
          line_safe(release.version_label));
    std::set<std::string> codes;
    for (const veltorix::fhir::ReleaseRecord& r : release.records) {
        check(codes.insert(r.concept_code).second);
        check(line_safe(r.code) && line_safe(r.qualifier1) && line_safe(r.qualifier2) &&
              line_safe(r.label));
        veltorix::fhir::RecordKey key;
        check(veltorix::fhir::decode_concept_code(r.concept_code, key));
        check(key.code == r.code && key.qualifier1 == r.qualifier1 &&
              key.qualifier2 == r.qualifier2);
    }
    return 0;
}
