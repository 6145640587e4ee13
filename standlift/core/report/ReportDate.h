// The date line at the top of every report page: the moment and the locale's day and month
// names come from a ReportClock, asked again for each page, so that a long report shows
// later times on later pages and tests can fix both.
#pragma once

#include <array>
#include <string>

namespace lecterna {

// A local date and time, broken down.
struct ReportTime {
    int Year = 2000;
    int Month = 1;      // 1..12
    int Day = 1;        // 1..31
    int DayOfWeek = 0;  // 0 = Sunday .. 6 = Saturday
    int Hour = 0;       // 0..23
    int Minute = 0;     // 0..59
};

// The locale's full names: element 0 is Sunday, and January.
struct ReportDateNames {
    std::array<std::u16string, 7> LongDayNames;
    std::array<std::u16string, 12> LongMonthNames;
};

class ReportClock {
public:
    virtual ~ReportClock() = default;

    virtual ReportTime Now() = 0;
    virtual ReportDateNames DateNames() = 0;
};

// "dddd, mmmm d, yyyy, hh:mm AM/PM": Tuesday, March 3, 2020, 09:05 AM. The hour is on the
// 12-hour clock (12 for 0 and 12) with two digits; AM before noon, PM from noon on.
std::u16string FormatReportDate(const ReportTime& time, const ReportDateNames& names);

}  // namespace lecterna
