// Text as a reader compares it, case and accents aside: what zev search
// matches.
//
// A dictionary byte (ISO 8859-1, with 0x92 for the quotation mark ’) folds
// to lower-case ASCII: A to a, É and é to e, Ç to c, Æ to ae, ß to ss, ’ to
// '. Every other byte stays as it is.
#ifndef VELTORIX_TOOLS_ZEV_FOLDING_H
#define VELTORIX_TOOLS_ZEV_FOLDING_H

#include <string>
#include <string_view>

namespace zev {

std::string fold(std::string_view bytes);

}  // namespace zev

#endif
