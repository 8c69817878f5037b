// ISO 8601 date-times as SpreadsheetML writes them ("2024-03-01",
// "2024-03-01T10:30:00", "2024-03-01T10:30:00.250Z", "10:30:00") and the
// day serials of the two date systems.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// The day serial of the text in the 1904 date system (`date1904`) or the
// 1900 one; empty for a text that is no date-time of that form, and for a
// date before the system's first day.
std::optional<double> iso_datetime_serial(std::string_view text, bool date1904);

// The serial of the 1900 date system as "yyyy-mm-ddThh:mm:ss", with
// ".ffffff" (trailing zeros dropped) when it has microseconds.
std::string iso_datetime_text(double serial);

}  // namespace kiv
