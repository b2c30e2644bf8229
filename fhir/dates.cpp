/*
 * Checks date text by fixed position: fhir_date_precision reads year, month and day in turn
 * through digits(), where -1 marks missing or non-digit text, and leaves the day's range to
 * is_calendar_date.
 */
#include "fhir/dates.h"

namespace veltorix::fhir {

namespace {

// The number that n digits from `from` give, or -1.
int digits(std::string_view s, std::size_t from, std::size_t n)
{
    if (from + n > s.size())
        return -1;
    int value = 0;
    for (std::size_t i = from; i < from + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

}  // namespace

bool is_calendar_date(int year, int month, int day)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // February gains a 29th day in leap years: 2000 passes by the 400 rule, 1900 does not.
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::size_t fhir_date_precision(std::string_view date)
{
    int year = digits(date, 0, 4);
    if (year < 1)
        return 0;
    if (date.size() == 4)
        return 4;
    int month = date[4] == '-' ? digits(date, 5, 2) : -1;
    if (month < 1 || month > 12)
        return 0;
    if (date.size() == 7)
        return 7;
    // The month needed seven bytes and length 7 has returned, so date[7] exists; a day of -1 fails
    // is_calendar_date.
    int day = date[7] == '-' ? digits(date, 8, 2) : -1;
    if (!is_calendar_date(year, month, day))
        return 0;
    return date.size() == 10 || date[10] == 'T' ? 10 : 0;
}

}  // namespace veltorix::fhir
