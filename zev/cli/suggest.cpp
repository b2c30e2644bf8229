#include "cli/suggest.h"

#include <algorithm>
#include <cctype>

#include "programs/folding.h"

namespace zev {

namespace {

// Edits from `a` to `b`, swaps of neighbours counting as one.
std::size_t distance(const std::string& a, const std::string& b)
{
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t replace = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, replace});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// A table name without the zeros that begin its numbers, folded: "g9" for
// "G09" and for "g009".
std::string without_leading_zeros(const std::string& name)
{
    std::string folded = veltorix::fold(name), out;
    auto digit = [&](std::size_t i) {
        return i < folded.size() && std::isdigit(static_cast<unsigned char>(folded[i]));
    };
    for (std::size_t i = 0; i < folded.size(); ++i) {
        // A zero that only digits come before, since the number began, and
        // a digit after.
        bool leading = folded[i] == '0' && digit(i + 1) &&
                       (out.empty() || !std::isdigit(static_cast<unsigned char>(out.back())));
        if (!leading)
            out += folded[i];
    }
    return out;
}

// The digits of a name, in order: "102" for "G102".
std::string numbers_of(const std::string& name)
{
    std::string digits;
    for (char c : name)
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits += c;
    return digits;
}

}  // namespace

std::string nearest(const std::string& word, const std::vector<std::string>& candidates)
{
    if (word.size() <= 2)
        return "";
    std::size_t allowed = word.size() <= 4 ? 1 : 2;
    std::string best;
    std::size_t best_distance = allowed + 1;
    for (const std::string& candidate : candidates) {
        std::size_t d = distance(word, candidate);
        if (d < best_distance) {
            best = candidate;
            best_distance = d;
        }
    }
    return best;
}

std::string nearest_table(const std::string& asked, const std::vector<std::string>& tables)
{
    const std::string folded = veltorix::fold(asked), bare = without_leading_zeros(asked);
    for (const std::string& table : tables)
        if (veltorix::fold(table) == folded)
            return table;
    std::vector<std::string> same_numbers;   // a table's number names it: never another one
    for (const std::string& table : tables) {
        std::string other = without_leading_zeros(table);
        if (other == bare)
            return table;
        if (numbers_of(other) == numbers_of(bare))
            same_numbers.push_back(table);
    }
    return nearest(asked, same_numbers);
}

}  // namespace zev
