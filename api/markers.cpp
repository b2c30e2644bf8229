// Identification strings kept in the library's data, for anyone who looks at
// the binary; nothing reads them.
namespace veltorix {

[[gnu::used]] extern const char kCommentsMarker[] =
    "##[Comments    Dictionnaire HLX WIN 32 (RELEASE) ";
[[gnu::used]] extern const char kProductVersionMarker[] = "##[ProductVersion  05.05";
[[gnu::used]] extern const char kProductNameMarker[] = "##[ProductName VELTORIX";

}  // namespace veltorix
