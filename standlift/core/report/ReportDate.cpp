// Formatting of the report's date line.
#include "report/ReportDate.h"

namespace lecterna {
namespace {

std::u16string Decimal(int value, int minDigits) {
    std::u16string digits;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic gives the magnitude even for the lowest int.
    unsigned magnitude = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    // A do-while, so that zero still yields one digit, "0".
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), u'0');
    // The sign goes in front of the padding: -5 with two digits gives "-05".
    if (negative) digits.insert(digits.begin(), u'-');
    return digits;
}

// An out-of-range index from a broken clock gives an empty name rather than a crash.
template <std::size_t N>
std::u16string NameAt(const std::array<std::u16string, N>& names, int index) {
    if (index < 0 || index >= static_cast<int>(N)) return {};
    return names[static_cast<std::size_t>(index)];
}

}  // namespace

std::u16string FormatReportDate(const ReportTime& time, const ReportDateNames& names) {
    // 0 gives 12, 12 stays 12, 13 gives 1.
    const int hour12 = time.Hour % 12 == 0 ? 12 : time.Hour % 12;
    std::u16string line = NameAt(names.LongDayNames, time.DayOfWeek);
    line += u", ";
    // Month 1..12 becomes index 0..11; a month out of range gives an empty name.
    line += NameAt(names.LongMonthNames, time.Month - 1);
    line += u' ';
    line += Decimal(time.Day, 1);
    line += u", ";
    // Padded to four digits: 987 prints as "0987".
    line += Decimal(time.Year, 4);
    line += u", ";
    line += Decimal(hour12, 2);
    line += u':';
    line += Decimal(time.Minute, 2);
    // Hour 12 is already PM: 12:30 prints as "12:30 PM".
    line += time.Hour < 12 ? u" AM" : u" PM";
    return line;
}

}  // namespace lecterna
