// Calendar dates as FHIR writes them, checked: what a Version label's date,
// a concept's dateFin and a CodeSystem's date are read by.
#ifndef VELTORIX_FHIR_DATES_H
#define VELTORIX_FHIR_DATES_H

#include <string>
#include <string_view>

namespace veltorix::fhir {

// Whether year, month and day name a day of the Gregorian calendar.
bool is_calendar_date(int year, int month, int day);

// The precision of a FHIR date or dateTime (YYYY, YYYY-MM, YYYY-MM-DD, or
// YYYY-MM-DDThh:mm:ss...): 4, 7 or 10 characters of date; 0 when it is not
// one or names no day of the calendar (2010-99-99).
std::size_t fhir_date_precision(std::string_view date);

}  // namespace veltorix::fhir

#endif
