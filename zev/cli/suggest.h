// "Did you mean ...?" for a misspelled command, option or table name.
#ifndef VELTORIX_TOOLS_ZEV_SUGGEST_H
#define VELTORIX_TOOLS_ZEV_SUGGEST_H

#include <string>
#include <vector>

namespace zev {

// The candidate nearest to `word` by edits (a character added, removed or
// replaced, two neighbours swapped), when few enough edits make it a likely
// slip: one for words of three or four characters, two for longer ones. ""
// when none is that near, and always for a word of one or two characters.
std::string nearest(const std::string& word, const std::vector<std::string>& candidates);

// The table of `tables` (dictionary bytes) that `asked` most likely names:
// the first one written alike but for case and accents (g09 for G09), else
// one that differs only by the zeros before its number (G9 for G09, G0104
// for G104), else the nearest() by edits of those with the same numbers
// (NOM_TABLE for NOM_TABEL; never G102 for G10). "" when none is.
std::string nearest_table(const std::string& asked, const std::vector<std::string>& tables);

}  // namespace zev

#endif
