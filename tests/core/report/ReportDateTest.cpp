// The report's date line: names from the locale, 12-hour clock with two digits, AM and PM.
#include "report/ReportDate.h"

#include <gtest/gtest.h>

#include "RecordingPrintSurface.h"

namespace lecterna {
namespace {

struct DateCase {
    // Fields in order: year, month from 1, day, day of week from 0 for Sunday, hour 0 to 23,
    // minute.
    ReportTime time;
    std::u16string line;
};

class ReportDateFormat : public testing::TestWithParam<DateCase> {};

TEST_P(ReportDateFormat, Line) {
    EXPECT_EQ(FormatReportDate(GetParam().time, test::ScriptedReportClock::EnglishNames()), GetParam().line);
}

// Hour 0 prints as 12 AM, 12 as 12 PM and 13 as 01 PM; hours and minutes take two digits and the
// year four, so 999 prints as 0999.
INSTANTIATE_TEST_SUITE_P(Times, ReportDateFormat,
                         testing::Values(DateCase{{2020, 3, 3, 2, 9, 5}, u"Tuesday, March 3, 2020, 09:05 AM"},
                                         DateCase{{2021, 1, 1, 5, 0, 0}, u"Friday, January 1, 2021, 12:00 AM"},
                                         DateCase{{2021, 1, 1, 5, 0, 59}, u"Friday, January 1, 2021, 12:59 AM"},
                                         DateCase{{2022, 6, 15, 3, 11, 59}, u"Wednesday, June 15, 2022, 11:59 AM"},
                                         DateCase{{2022, 6, 15, 3, 12, 0}, u"Wednesday, June 15, 2022, 12:00 PM"},
                                         DateCase{{2023, 12, 31, 0, 13, 7}, u"Sunday, December 31, 2023, 01:07 PM"},
                                         DateCase{{2024, 2, 29, 4, 23, 59}, u"Thursday, February 29, 2024, 11:59 PM"},
                                         DateCase{{999, 9, 10, 6, 22, 30}, u"Saturday, September 10, 0999, 10:30 PM"}));

TEST(ReportDate, NamesComeFromTheLocale) {
    ReportDateNames names = test::ScriptedReportClock::EnglishNames();
    // Index 2 serves day of week 2 and month 3, so month names are indexed by the month less one.
    names.LongDayNames[2] = u"Dienstag";
    names.LongMonthNames[2] = u"März";
    EXPECT_EQ(FormatReportDate({2020, 3, 3, 2, 21, 5}, names), u"Dienstag, März 3, 2020, 09:05 PM");
}

TEST(ReportDate, BrokenClockGivesEmptyNamesNotACrash) {
    // Month 13 and day 7 have no name: each prints empty, leaving the commas and spaces around it.
    EXPECT_EQ(FormatReportDate({2020, 13, 3, 7, 9, 5}, test::ScriptedReportClock::EnglishNames()),
              u",  3, 2020, 09:05 AM");
}

}  // namespace
}  // namespace lecterna
