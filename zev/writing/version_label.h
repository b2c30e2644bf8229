// The label of the edition, G999's Version record, set from the command
// line (--version-label on seal and import).
#ifndef VELTORIX_ZEV_VERSION_LABEL_H
#define VELTORIX_ZEV_VERSION_LABEL_H

#include <memory>
#include <optional>
#include <string>

#include "checking/reading.h"

namespace zev {

// `reading`'s text with `label` (dictionary bytes) as the label of G999's
// Version record: the first one without qualifiers in G999's first run;
// without one, a Version line added as the first line of G999, or before
// the Checksum line at the end when the text has no G999 line. The line
// takes the line end of the text's first line; its length column is the
// label's.
std::string with_version_label(const Reading& reading, const std::string& label);

// --version-label's UTF-8 value as dictionary bytes; nullopt, with the
// message written, when a character has no byte in ISO 8859-1.
std::optional<std::string> version_label_bytes(const std::string& utf8);

// With `utf8` given, `reading` replaced by a reading of its text with that
// label, when it was read to its end; false, with the message written,
// when the label cannot be written in the dictionary.
bool set_version_label(const std::optional<std::string>& utf8, std::unique_ptr<Reading>& reading);

}  // namespace zev

#endif
