// What FHIR strings can hold of the dictionary's bytes: what the export and
// the import of a release both check.
#ifndef VELTORIX_FHIR_STRINGS_H
#define VELTORIX_FHIR_STRINGS_H

#include <string>
#include <string_view>

namespace veltorix::fhir {

// Why FHIR cannot carry these dictionary bytes, such as "the control
// character 0x01 at byte 3 cannot be carried by FHIR"; "" when it can.
std::string uncarriable(std::string_view bytes);

}  // namespace veltorix::fhir

#endif
