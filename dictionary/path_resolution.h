// Where the dictionary file is looked for.
//
// The suite folder korvelle\hlx\coffre under the machine's common
// application-data folder when it exists, otherwise the Windows folder named
// by WINDIR. Paths are formed in fixed buffers; a folder too long for them,
// or an unset or empty WINDIR, gives no path at all rather than a cut or
// relative one.
#ifndef VELTORIX_DICTIONARY_PATH_RESOLUTION_H
#define VELTORIX_DICTIONARY_PATH_RESOLUTION_H

#include <cstddef>

#include "dictionary/platform.h"

namespace veltorix {

constexpr std::size_t kFolderSize = 256;    // the folder being examined or chosen
constexpr std::size_t kPatternSize = 260;   // a search pattern
constexpr std::size_t kPathSize = 256;      // the dictionary file's full path

// Forms the dictionary file's full path in `path`; false when none fits.
bool resolve_dictionary_path(Platform& platform, char (&path)[kPathSize]);

}  // namespace veltorix

#endif
