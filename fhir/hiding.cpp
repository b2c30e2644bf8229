#include "fhir/hiding.h"

namespace veltorix::fhir {

namespace {

// Strings joined by a byte that no stored string holds.
std::string joined(std::string_view a, std::string_view b, std::string_view c = {})
{
    std::string s;
    s.reserve(a.size() + b.size() + c.size() + 2);
    ((s += a) += '\0') += b;
    (s += '\0') += c;
    return s;
}

bool wildcard(std::string_view qualifier) { return qualifier.starts_with('*'); }

}  // namespace

Hiding::Seen Hiding::add(std::string_view code, std::string_view q1, std::string_view q2)
{
    Seen seen;
    unsigned& same = exact_[joined(code, q1, q2)];
    seen.hidden = same > 0 || any_second_.count(joined(code, q1)) != 0 ||
                  any_first_.count(joined(code, q2)) != 0 || any_both_.count(std::string(code)) != 0;
    seen.rank = ++same;
    if (wildcard(q1) && wildcard(q2))
        any_both_.emplace(code);
    else if (wildcard(q1))
        any_first_.insert(joined(code, q2));
    else if (wildcard(q2))
        any_second_.insert(joined(code, q1));
    return seen;
}

}  // namespace veltorix::fhir
