// "Did you mean ...?" for a misspelled command or option.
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

}  // namespace zev

#endif
