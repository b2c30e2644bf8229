/*
 * Cuts a label at fixed marks and falls back to the whole label, undated, at the first part that
 * does not fit.
 */
#include "fhir/version_label.h"

#include "fhir/dates.h"

namespace veltorix::fhir {

EditionVersion parse_version_label(std::string_view label)
{
    constexpr std::string_view kPrefix = "Version : ";
    constexpr std::string_view kDash = " - ";
    EditionVersion whole{std::string(label), ""};
    if (!label.starts_with(kPrefix))
        return whole;
    std::string_view rest = label.substr(kPrefix.size());
    std::size_t dash = rest.find(kDash);
    // A dash at 0 would mean an empty number.
    if (dash == 0 || dash == std::string_view::npos)
        return whole;
    std::string_view number = rest.substr(0, dash);
    std::string_view date = rest.substr(dash + kDash.size());
    // The length is tested first, which keeps date[2] and date[5] in range.
    if (number.find(' ') != std::string_view::npos || date.size() != 10 || date[2] != '/' ||
        date[5] != '/')
        return whole;
    // DD/MM/YYYY as YYYY-MM-DD, then checked as a FHIR date.
    std::string iso = std::string(date.substr(6, 4)) + "-" + std::string(date.substr(3, 2)) +
                      "-" + std::string(date.substr(0, 2));
    // "31/02/2001" has the right shape but becomes "2001-02-31", no calendar day.
    if (fhir_date_precision(iso) != 10)
        return whole;
    return {std::string(number), iso};
}

}  // namespace veltorix::fhir
