#include "date/calendar.hpp"

#include <limits>

namespace date {
namespace {

constexpr std::int64_t days_per_era = 146097;  // 400 years
constexpr std::int64_t epoch_after_0000_03_01 = 719468;

struct FloorDivision {
  std::int64_t quotient;
  std::int64_t remainder;  // 0 <= remainder < divisor
};

// Division towards minus infinity; never overflows for a positive divisor.
FloorDivision floor_divide(std::int64_t value, std::int64_t divisor) {
  std::int64_t q = value / divisor;
  std::int64_t r = value % divisor;
  if (r < 0) {
    q -= 1;
    r += divisor;
  }
  return {q, r};
}

}  // namespace

namespace {

// Days from 1970-01-01 in the proleptic Gregorian calendar, in arithmetic of type Int.
template <class Int>
Int civil_days(Int year, std::int64_t month, Int day) {
  // The year begins on 1 March, so that the leap day is the last day of the year.
  Int y = year - (month <= 2 ? 1 : 0);
  Int era = y / 400;
  Int yoe = y % 400;
  if (yoe < 0) {
    era -= 1;
    yoe += 400;
  }
  const std::int64_t shifted_month = month > 2 ? month - 3 : month + 9;
  const Int doy = (153 * shifted_month + 2) / 5 + day - 1;
  const Int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * days_per_era + doe - epoch_after_0000_03_01;
}

}  // namespace

std::optional<std::int64_t> days_from_civil(std::int64_t year, std::int64_t month,
                                            std::int64_t day) {
  if (month < 1 || month > 12) return std::nullopt;
  // Years and days of any date a feed gives keep every intermediate value far inside 64 bits.
  constexpr std::int64_t small = std::int64_t{1} << 40;
  if (year > -small && year < small && day > -small && day < small) {
    return civil_days<std::int64_t>(year, month, day);
  }
  // 128 bits hold every intermediate value exactly; only the result must fit in 64.
  using Wide = __int128;
  const Wide days = civil_days<Wide>(year, month, day);
  if (days < std::numeric_limits<std::int64_t>::min() ||
      days > std::numeric_limits<std::int64_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(days);
}

CivilDate civil_from_days(std::int64_t days) {
  // Split first and shift the remainder, so that no day number overflows.
  auto [era, rest] = floor_divide(days, days_per_era);
  auto [carry, doe] = floor_divide(rest + epoch_after_0000_03_01, days_per_era);
  era += carry;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t shifted_month = (5 * doy + 2) / 153;
  CivilDate date;
  date.day = doy - (153 * shifted_month + 2) / 5 + 1;
  date.month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  date.year = era * 400 + yoe + (date.month <= 2 ? 1 : 0);
  return date;
}

}  // namespace date
