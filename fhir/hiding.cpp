#include "fhir/hiding.h"

namespace veltorix::fhir {

namespace {

bool wildcard(std::string_view qualifier) { return qualifier.starts_with('*'); }

}  // namespace

std::string_view Hiding::key(std::string_view a, std::string_view b, std::string_view c)
{
    ((key_.assign(a) += '\0') += b) += '\0';
    key_ += c;
    return key_;
}

Hiding::Seen Hiding::add(std::string_view code, std::string_view q1, std::string_view q2)
{
    Seen seen;
    seen.hidden = any_second_.find(key(code, q1)) != any_second_.end() ||
                  any_first_.find(key(code, q2)) != any_first_.end() ||
                  any_both_.find(code) != any_both_.end();
    if (wildcard(q1) && wildcard(q2))
        any_both_.emplace(code);
    else if (wildcard(q1))
        any_first_.emplace(key(code, q2));
    else if (wildcard(q2))
        any_second_.emplace(key(code, q1));
    std::string_view exact = key(code, q1, q2);
    auto same = exact_.find(exact);
    if (same == exact_.end())
        same = exact_.emplace(std::string(exact), 0).first;
    seen.hidden = seen.hidden || same->second > 0;
    seen.rank = ++same->second;
    return seen;
}

}  // namespace veltorix::fhir
