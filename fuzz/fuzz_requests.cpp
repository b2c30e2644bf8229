// fuzz_requests: what the FHIR service reads from a request, without HTTP.
//
// The input is a request target, a line end, an Accept header, a line end,
// and a body: the target's path is read as a route and its query string as
// parameters, the header as the formats accepted, the body as a FHIR
// Parameters resource; every parameter read must be UTF-8 without NUL, and
// every failure must come with a status of 400, 404 or 406. The whole
// input is also a connection's bytes to the framing checks, fed at once and
// in two pieces: both ways must agree, on what goes on and on the status.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/framing.h"
#include "server/outcome.h"
#include "server/request.h"

using namespace veltorix_fhir;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void check_parameters(const Parameters& parameters)
{
    for (const auto& [name, value] : parameters.items()) {
        check(!name.empty());
        check(is_clean_utf8(name) && is_clean_utf8(value));
    }
}

void check_problem(const Problem& problem)
{
    check(problem.status == 400 || problem.status == 404 || problem.status == 406);
    check(!problem.message.empty());
    check(!operation_outcome(problem).empty());
}

void check_framing(std::string_view input)
{
    Framing whole;
    std::size_t passed = whole.feed(input.data(), input.size());
    check(passed <= input.size());
    check(whole.failed() || passed == input.size());
    if (whole.failed()) {
        int status = whole.problem().status;
        check(status == 400 || status == 414 || status == 431 || status == 501);
        check(!whole.problem().message.empty());
    }
    std::size_t cut = input.empty() ? 0 : static_cast<unsigned char>(input[0]) % input.size();
    Framing split;
    std::size_t first = split.feed(input.data(), cut);
    std::size_t second = split.failed() ? 0 : split.feed(input.data() + cut, input.size() - cut);
    check(split.failed() == whole.failed());
    check(!whole.failed() || split.problem().status == whole.problem().status);
    // What went on whole went on in pieces too (the pieces may pass the
    // first bytes of the refused request, which the whole feed holds back).
    check(first + second >= passed);
    check(split.in_request() == whole.in_request() || whole.failed());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    check_framing(input);
    std::size_t first = input.find('\n');
    std::string_view target = input.substr(0, first);
    std::string_view rest = first == std::string_view::npos ? std::string_view() : input.substr(first + 1);
    std::size_t second = rest.find('\n');
    std::string_view accept = rest.substr(0, second);
    std::string_view body = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);

    std::size_t question = target.find('?');
    Problem problem;
    if (!parse_route(target.substr(0, question), problem))
        check_problem(problem);
    else
        check(!allowed_methods(*parse_route(target.substr(0, question), problem)).empty());

    Parameters parameters;
    if (question != std::string_view::npos) {
        if (!parse_query(target.substr(question + 1), parameters, problem))
            check_problem(problem);
    }
    check_parameters(parameters);
    if (!accepts_json(parameters.find("_format"), accept, problem))
        check_problem(problem);
    if (!parse_parameters_body(body, parameters, problem))
        check_problem(problem);
    check_parameters(parameters);
    is_json_content_type(accept);
    return 0;
}
