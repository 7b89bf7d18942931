// parse_date on any text: a result is always timestamp text, surrounding whitespace changes
// nothing, and a timestamp of a real day in the years 0 to 9999 reads back as itself.
#include <string>

#include "date/date.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1024) return -1;
  std::string_view text = fuzz::as_text(data, size);
  auto date = feed::parse_date(text);
  FUZZ_CHECK(feed::parse_date(" \t" + std::string(text) + "\r\n\u3000") == date);
  if (!date) return 0;

  auto stamp = fuzz::read_timestamp(*date);
  FUZZ_CHECK(stamp.has_value());
  // A date alone is written as read, so "2023-02-30" stays a day that its month lacks; only the
  // time of day path rolls such a day over. Real days come back unchanged.
  if (stamp->year >= 0 && stamp->year <= 9999 &&
      stamp->day <= fuzz::days_in_month(stamp->year, stamp->month)) {
    FUZZ_CHECK(feed::parse_date(*date) == date);
  }
  return 0;
}
