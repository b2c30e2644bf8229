// What a line holds that the library reads back otherwise than it stands,
// or never finds: bytes that are UTF-8 in the ISO 8859-1 dictionary, a NUL
// or a CR inside a column, a code or a qualifier that queries cannot ask for
// because they drop the trailing spaces of what they are asked.
#ifndef VELTORIX_ZEV_COLUMN_FINDINGS_H
#define VELTORIX_ZEV_COLUMN_FINDINGS_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "checking/finding_list.h"
#include "dictionary/store.h"

namespace zev {

// Adds to `out` what the line numbered `line`, of TAB-separated columns
// `cols` (its content without its line end), stored as `record`, holds of
// those; each finding names the column and the fix.
void content_findings(const std::vector<std::string_view>& cols, const veltorix::Record& record,
                      std::size_t line, FindingList& out);

}  // namespace zev

#endif
