// The dictionary's Version label (G999 "Version"), read as an edition's
// number and date: "Version : 01.07 - 06/11/2001" is edition 01.07 of
// 2001-11-06. A label of another shape is the edition's number whole, with
// no date; the label itself is kept beside them, so that it is rebuilt
// exactly.
#ifndef VELTORIX_FHIR_VERSION_LABEL_H
#define VELTORIX_FHIR_VERSION_LABEL_H

#include <string>
#include <string_view>

namespace veltorix::fhir {

struct EditionVersion {
    std::string number;   // "01.07"; the whole label when it has another shape
    std::string date;     // "2001-11-06"; "" when the label gives none
};

// Reads "Version : N - DD/MM/YYYY", N one or more characters without a
// space and the date a day of the calendar.
EditionVersion parse_version_label(std::string_view label);

}  // namespace veltorix::fhir

#endif
