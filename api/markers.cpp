// Identification strings kept in the library's data, for anyone who looks at
// the binary; nothing reads them.
#include "veltorix.h"

namespace veltorix {

[[gnu::used]] extern const char kCommentsMarker[] =
    "##[Comments    Dictionnaire HLX WIN 32 (RELEASE) ";
[[gnu::used]] extern const char kProductVersionMarker[] = "##[ProductVersion  " VELTORIX_VERSION;
[[gnu::used]] extern const char kProductNameMarker[] = "##[ProductName VELTORIX";

}  // namespace veltorix
