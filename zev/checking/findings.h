// What a reading of a dictionary text finds wrong with it.
//
// Reasons say why a load stopped or why the digest check fails. Findings
// say what a load accepts but an application would stumble on, each of a
// kind of finding_kinds.def.
#ifndef VELTORIX_TOOLS_ZEV_FINDINGS_H
#define VELTORIX_TOOLS_ZEV_FINDINGS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "checking/finding_list.h"
#include "checking/reading.h"

namespace zev {

// For a line of `columns` TAB-separated columns, fewer than a line has, and
// runs of spaces where its TABs would stand: "; it has spaces where TABs
// belong..." to end the sentence that names its columns; "" otherwise.
std::string spaces_for_tabs(std::string_view content, std::size_t columns);

// Why the read of `reading` stopped before the end of the text, one
// sentence per line at fault.
std::vector<std::string> stop_reasons(const Reading& reading);

// Why the digest check fails on a text read to its end.
std::vector<std::string> digest_reasons(const Reading& reading);

// What a load of a text read to its end accepts but a query would not
// return as meant, in the order of the text where it can be.
std::vector<Finding> findings(const Reading& reading, const Origins& origins = {});

}  // namespace zev

#endif
