// Text as a reader compares it, case and accents aside: what zev search
// matches.
//
// Dictionary bytes fold by the characters they stand for: to lower-case
// ASCII, A to a, É and é to e, Ç to c, Æ to ae, ß to ss; the hyphen and the
// apostrophes (' and ’) to a space, so that "cote d" finds "Côte-d'Or".
// Every other character stays as it is, in UTF-8.
#ifndef VELTORIX_PROGRAMS_FOLDING_H
#define VELTORIX_PROGRAMS_FOLDING_H

#include <string>
#include <string_view>

namespace veltorix {

std::string fold(std::string_view bytes);

}  // namespace veltorix

#endif
