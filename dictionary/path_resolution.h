// Where the dictionary file is looked for.
//
// The suite folder korvelle\hlx\coffre under the machine's common
// application-data folder when it exists, otherwise the Windows folder named
// by WINDIR. Paths are formed in fixed buffers; a folder too long for them,
// an unset or empty WINDIR, or a folder that is not an absolute path (the
// shell's answer, the fixed folder or WINDIR) gives no path at all rather
// than a cut or relative one.
#ifndef VELTORIX_DICTIONARY_PATH_RESOLUTION_H
#define VELTORIX_DICTIONARY_PATH_RESOLUTION_H

#include <cstddef>

#include "dictionary/platform.h"

namespace veltorix {

constexpr std::size_t kFolderSize = 256;    // the folder being examined or chosen
constexpr std::size_t kPatternSize = 260;   // a search pattern
constexpr std::size_t kPathSize = 256;      // the dictionary file's full path

// Why path resolution gave no path.
enum class PathProblem {
    kNone,          // a path was formed
    kWindirUnset,   // no suite folder, and WINDIR is not set
    kWindirEmpty,   // no suite folder, and WINDIR is empty
    kNotAbsolute,   // a folder is not an absolute path
    kTooLong,       // a folder is too long for the path buffers
};

// Forms the dictionary file's full path in `path`; anything but kNone means
// there is no path, and says why.
PathProblem resolve_dictionary_path(Platform& platform, char (&path)[kPathSize]);

}  // namespace veltorix

#endif
