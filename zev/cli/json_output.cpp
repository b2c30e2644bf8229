#include "cli/json_output.h"

#include "programs/charset.h"

namespace zev {

std::string json_text(const Json& value)
{
    return value.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Json json_string(const char* bytes) { return veltorix::to_utf8(bytes); }

}  // namespace zev
