// The command line of veltorix-fhir.
#ifndef VELTORIX_SERVER_OPTIONS_H
#define VELTORIX_SERVER_OPTIONS_H

#include <string>
#include <vector>

#include "server/cors.h"
#include "server/edition.h"
#include "server/http_server.h"
#include "server/log_format.h"

namespace veltorix_fhir {

constexpr const char* kDefaultListen = "127.0.0.1:8080";
constexpr const char* kDefaultCanonical = "https://hlx.invalid/fhir";

struct Options {
    // Where the editions come from: the installed dictionary, the built-in
    // text, or each --file in turn.
    std::vector<Source> sources;
    // --editions: a folder whose every accepted dictionary file is served.
    std::string editions_folder;
    ListenAddress listen;
    std::string canonical = kDefaultCanonical;
    ServerLimits limits;
    CorsPolicy cors;
    std::vector<std::string> trusted_keys;   // minisign public keys, or their files
    bool metrics = true;                     // GET /metrics and /healthz
    LogFormat log_format = LogFormat::kText;
    bool help = false;
    bool version = false;
};

// Reads the arguments; false with `error` set (a sentence for the user)
// when they are wrong.
bool parse_options(int argc, char** argv, Options& options, std::string& error);

// The text of --help.
const char* usage();

}  // namespace veltorix_fhir

#endif
