// Day numbers of the proleptic Gregorian calendar, counted from 1970-01-01.
#pragma once

#include <cstdint>
#include <optional>

namespace date {

struct CivilDate {
  std::int64_t year = 1970;
  std::int64_t month = 1;  // 1 to 12
  std::int64_t day = 1;    // 1 to 31
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Nothing when the month is not 1 to 12 or the day number leaves the 64-bit range.
std::optional<std::int64_t> days_from_civil(std::int64_t year, std::int64_t month,
                                            std::int64_t day);

// Defined for every day number.
CivilDate civil_from_days(std::int64_t days);

}  // namespace date
