// Dates of both notations as timestamp text, and the calendar beneath them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "date/calendar.hpp"
#include "date/date.hpp"

namespace {

using date::parse_date;

// The two ends of the signed 64-bit range; the tests pass them as years, days, hours and
// corrections to reach the points where the arithmetic would overflow.
constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();

// One row of a parse table. An `expected` of `std::nullopt` means the text must yield no timestamp
// at all, which differs from yielding an empty string.
struct DateCase {
  const char* text;
  std::optional<std::string> expected;
};

// Results are in UTC to whole seconds: a fraction is cut, not rounded, and a time without a zone
// counts as UTC. An offset is taken away from the local time, so 00:30 at +05:30 becomes 19:00 of
// the day before. For 1 March that is 29 February in 2024 but 28 February in 2023.
TEST(ParseDate, NumericForm) {
  // Some literals are split in two because a `\x` escape takes in every hex digit that follows:
  // `\xA9` written directly before `4` would be read as one longer escape.
  const DateCase cases[] = {
      {"2024-03-01T12:00:00+01:00", "2024-03-01T11:00:00Z"},
      {"2024-03-01t12:00:00.987654Z", "2024-03-01T12:00:00Z"},
      {"2024-03-01 12:00", "2024-03-01T12:00:00Z"},
      {"2024-03-01T00:30:00+05:30", "2024-02-29T19:00:00Z"},
      {"2023-03-01T00:30:00+05:30", "2023-02-28T19:00:00Z"},
      {"2024-03-01", "2024-03-01T00:00:00Z"},
      {"  2024-03-01\n", "2024-03-01T00:00:00Z"},
      // A date alone is written as read; with a time the calendar carries the excess.
      {"2023-02-30", "2023-02-30T00:00:00Z"},
      {"2023-02-30T00:00:00Z", "2023-03-02T00:00:00Z"},
      {"2024-03-01T12:00:00 EST", "2024-03-01T17:00:00Z"},
      {"2024-03-01T12:00:00 est", std::nullopt},
      {"2024-03-01T12:00:00PST", "2024-03-01T20:00:00Z"},
      {"2024-03-01T12:00:00-0800", "2024-03-01T20:00:00Z"},
      {"2024-03-01T12:00:00 +01h00", "2024-03-01T11:00:00Z"},
      {"2024-03-01T12:00Z", "2024-03-01T12:00:00Z"},
      {"2024-03-01T12:00.5Z", "2024-03-01T12:00:00Z"},
      {"2024-03-01T12:00:00.Z", "2024-03-01T12:00:00Z"},
      {"2024-12-31T23:59:60Z", "2025-01-01T00:00:00Z"},
      {"2024-03-01T24:00:00Z", "2024-03-02T00:00:00Z"},
      {"2024-03-01T-1:00:00Z", "2024-02-29T23:00:00Z"},
      {"2024-03-01T+7:00:00Z", "2024-03-01T07:00:00Z"},
      {"2024-13-01", std::nullopt},
      {"2024-00-01", std::nullopt},
      {"2024-01-32", std::nullopt},
      {"2024-01-00", std::nullopt},
      {"2024--1-01", std::nullopt},
      {"2024-+1-01", "2024-01-01T00:00:00Z"},
      {"2024-03-01X12:00:00Z", std::nullopt},
      {"2024-03-01T12", std::nullopt},
      {"2024-03-01T12:0", std::nullopt},
      {"2024-03-01T12:00:0", std::nullopt},
      {"2024-03-01T12:00:00+01:00:00", std::nullopt},
      {"2024-03-01T12:00:00 foo", std::nullopt},
      // Signed years: zeros after the minus sign, more digits past 9999.
      {"+202-03-01", "0202-03-01T00:00:00Z"},
      {"-044-03-15", "-044-03-15T00:00:00Z"},
      {"-044-03-15T00:00:00Z", "-044-03-15T00:00:00Z"},
      {"0000-03-01T00:00:00Z", "0000-03-01T00:00:00Z"},
      {"0000-01-01T00:00:00+00:01", "-001-12-31T23:59:00Z"},
      {"9999-12-31T23:59:59-00:01", "10000-01-01T00:00:59Z"},
      {"1969-12-31T23:59:59Z", "1969-12-31T23:59:59Z"},
      {"1970-01-01T00:00:00+01:00", "1969-12-31T23:00:00Z"},
      {"1600-02-29T12:00:00Z", "1600-02-29T12:00:00Z"},
      {"1900-02-29T12:00:00Z", "1900-03-01T12:00:00Z"},
      // Fields of non-ASCII bytes do not parse; the text then goes to the other form.
      {"2\xC3\xA9"
       "4-03-01",
       std::nullopt},
      {"2024-0\xC3\xA9"
       "01",
       std::nullopt},
      {"2024-03-01T1\xC3\xA9"
       "00:00Z",
       std::nullopt},
  };
  // `EXPECT_EQ` lets the remaining rows run after a mismatch, and the streamed text tells which
  // row failed.
  for (const DateCase& c : cases) {
    EXPECT_EQ(parse_date(c.text), c.expected) << c.text;
  }
}

// The year rows fit one rule: a field of two characters, sign included, gets 1900 added from 70
// upwards and 2000 below that. So 70 gives 1970, 69 gives 2069, and -5 gives 2000 - 5 = 1995. With
// three characters or more the number stands as written, hence 100 is year 100 and -44 stays
// negative. Months are known by their first three letters in either case, so "Marzipan" passes as
// March while "Ma" and "Mrz" fail.
TEST(ParseDate, Rfc822Form) {
  const DateCase cases[] = {
      {"Fri, 01 Mar 2024 12:00:00 GMT", "2024-03-01T12:00:00Z"},
      {"1 Mar 2024", "2024-03-01T00:00:00Z"},
      {"Sun, 1 March 24 23:59 -0800", "2024-03-02T07:59:00Z"},
      {"Thu, 01 Jan 70 00:00:00 +0000", "1970-01-01T00:00:00Z"},
      {"01 Jan 69 00:00:00 GMT", "2069-01-01T00:00:00Z"},
      {"01 Jan 06", "2006-01-01T00:00:00Z"},
      {"01 Jan 99", "1999-01-01T00:00:00Z"},
      {"01 Jan +5", "2005-01-01T00:00:00Z"},
      {"01 Jan -5", "1995-01-01T00:00:00Z"},
      {"01 Jan 100", "0100-01-01T00:00:00Z"},
      {"01 Jan -44", "-044-01-01T00:00:00Z"},
      {"01 Jan 12345 00:00:00", "12345-01-01T00:00:00Z"},
      {"Friday 01 Mar 2024", std::nullopt},
      {"Fri,01 Mar 2024", std::nullopt},
      {"01 Mar 2024 12:00:00 +01:00:00", std::nullopt},
      {"32 Mar 2024", std::nullopt},
      {"00 Mar 2024", std::nullopt},
      {"+1 Mar 2024", "2024-03-01T00:00:00Z"},
      {"-1 Mar 2024", std::nullopt},
      {"01 Jan +-44", std::nullopt},
      {"01 Jan ++44", std::nullopt},
      {"0000000000000000000001 Mar 2024", "2024-03-01T00:00:00Z"},
      {"01 Marzipan 2024", "2024-03-01T00:00:00Z"},
      {"01 MAR 2024", "2024-03-01T00:00:00Z"},
      {"01 Ma 2024", std::nullopt},
      {"01 Mrz 2024", std::nullopt},
      {"01 Mar", std::nullopt},
      {"01 Mar +", std::nullopt},
      {"01 Mar -", std::nullopt},
      {"+ Mar 2024", std::nullopt},
      {"01 Mar 2024 12", std::nullopt},
      {"01 Mar 2024 12:00:00", "2024-03-01T12:00:00Z"},
      {"01 Mar 2024 12:00:00Z", "2024-03-01T12:00:00Z"},
      {"01 Mar 2024 12:00:00 EDT", "2024-03-01T16:00:00Z"},
      {"01 Mar 2024 12:00:00 CST", "2024-03-01T18:00:00Z"},
      {"01 Mar 2024 12:00:00 MDT extra words", "2024-03-01T18:00:00Z"},
      {"01 Mar 2024 12:00:00 CET", std::nullopt},
      {"Tue, 29 Feb 2023 10:00:00 GMT", "2023-03-01T10:00:00Z"},
      // A weekday is dropped unread; words may be split by any Unicode space.
      {"Xyz, 01\xC2\xA0Mar\xE2\x80\x83"
       "2024",
       "2024-03-01T00:00:00Z"},
      {"Wed,  01 Mar 2024", "2024-03-01T00:00:00Z"},
      {"", std::nullopt},
      {" \t\n\xE3\x80\x80", std::nullopt},
      {"garbage", std::nullopt},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(parse_date(c.text), c.expected) << c.text;
  }
}

TEST(ParseDate, NumericTextThatFailsTriesTheOtherForm) {
  // "-" at positions 4 and 7, yet not a numeric date; form 2 reads nothing of it either.
  EXPECT_EQ(parse_date("2024-03-01Q"), std::nullopt);
  // Form 1 needs "-" at 4 and 7; this is an RFC 822 text with dashes elsewhere.
  EXPECT_EQ(parse_date("01 Mar 2024 12:00:00 -0500"), "2024-03-01T17:00:00Z");
}

// Signed 64-bit seconds from 1970 end in December of year 292277026596 and begin late in January
// of year -292277022657. That is why 1 March of the former year still works, while 1 January of
// the latter falls just before the start. In this form even a date without a time is held to that
// range. The row ending in 5808 without a minus sign is one more than a signed 64-bit integer can
// hold.
TEST(ParseDate, YearsBeyondTheSecondsRangeGiveNothing) {
  const DateCase cases[] = {
      {"01 Jan 9223372036854775807", std::nullopt},
      {"01 Jan -9223372036854775808", std::nullopt},
      {"01 Jan 9223372036854775808", std::nullopt},
      {"01 Jan 292277026597", std::nullopt},
      {"01 Jan -292277022657", std::nullopt},
      {"01 Jan -292277026596", std::nullopt},
      // Still inside the range.
      {"01 Mar 292277026596", "292277026596-03-01T00:00:00Z"},
      {"01 Jan -292277022656", "-292277022656-01-01T00:00:00Z"},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(parse_date(c.text), c.expected) << c.text;
  }
}

// Each field is exactly two characters, and a sign may be one of them: "-7" is minus seven, while
// "1:234" fails. The values are not checked against a clock, so 99:99:99 passes and the carrying
// is left to the later calendar step. Missing seconds count as 0, but a colon after the minutes
// makes them required. Text after the last field, such as a fraction or zone, does not cause a
// failure.
TEST(ParseTime, Fields) {
  struct Case {
    const char* text;
    bool ok;
    // In rows with `ok` false these are fillers that are never compared.
    std::int64_t hour, minute, second;
  };
  const Case cases[] = {
      {"12:34", true, 12, 34, 0},
      {"12:34:56", true, 12, 34, 56},
      {"12:34:56.789+01:00", true, 12, 34, 56},
      {"12:34Z", true, 12, 34, 0},
      {"-7:+5:-1", true, -7, 5, -1},
      {"99:99:99", true, 99, 99, 99},
      {"12:3", false, 0, 0, 0},
      {"12:34:5", false, 0, 0, 0},
      {"12:34:", false, 0, 0, 0},
      {"1:234", false, 0, 0, 0},
      {"ab:cd", false, 0, 0, 0},
      {"12:3x", false, 0, 0, 0},
      {"+:00", false, 0, 0, 0},
      {"--:00", false, 0, 0, 0},
      {"12:+-", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::optional<date::TimeOfDay> time = date::parse_time(c.text);
    // `ASSERT_EQ` leaves the whole test on a mismatch, so an empty result is not dereferenced
    // below when a time was expected.
    ASSERT_EQ(time.has_value(), c.ok) << c.text;
    // Here both sides agree that the text is rejected, and there are no fields to read.
    if (!time) continue;
    EXPECT_EQ(time->hour, c.hour) << c.text;
    EXPECT_EQ(time->minute, c.minute) << c.text;
    EXPECT_EQ(time->second, c.second) << c.text;
  }
}

// The correction is the number of seconds to add to local time to reach UTC, so its sign is the
// opposite of the written offset: "-05:30" gives 5 * 3600 + 30 * 60 = 19800. Empty or blank text
// gives 0, not `std::nullopt`, which is how a time without a zone becomes UTC. Zone names are
// case-sensitive except for "z", and offset digits are not limited to real zones.
TEST(ParseZone, TableAndOffsets) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> correction;
  };
  const Case cases[] = {
      {"", 0},
      {"  ", 0},
      {"Z", 0},
      {"z", 0},
      {"UT", 0},
      {"UTC", 0},
      {"GMT", 0},
      {" GMT ", 0},
      {"EDT", 14400},
      {"EST", 18000},
      {"CDT", 18000},
      {"CST", 21600},
      {"MDT", 21600},
      {"MST", 25200},
      {"PDT", 25200},
      {"PST", 28800},
      {"gmt", std::nullopt},
      {"Est", std::nullopt},
      {"CET", std::nullopt},
      {"+01:00", -3600},
      {"+0100", -3600},
      {"+01h00", -3600},
      {"-05:30", 19800},
      {"+99:99", -(99 * 3600 + 99 * 60)},
      {"-0000", 0},
      {"+1:00", std::nullopt},
      {"+01:00:00", std::nullopt},
      {"+", std::nullopt},
      {"0100", std::nullopt},
      {"+01\xC3\xA9"
       "00",
       -3600},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(date::parse_zone(c.text), c.correction) << c.text;
  }
}

// The arguments run from year to second, followed by the zone correction in seconds. Hours,
// minutes, seconds and correction may lie outside their usual ranges and carry into the date:
// 23:59:60 on 28 February 2024 becomes midnight on the 29th.
TEST(FormatTimestamp, CarriesAndZones) {
  EXPECT_EQ(date::format_timestamp(2024, 3, 1, 12, 0, 0, -3600), "2024-03-01T11:00:00Z");
  EXPECT_EQ(date::format_timestamp(2024, 2, 28, 23, 59, 60, 0), "2024-02-29T00:00:00Z");
  EXPECT_EQ(date::format_timestamp(2024, 1, 1, 0, 0, -1, 0), "2023-12-31T23:59:59Z");
  EXPECT_EQ(date::format_timestamp(1970, 1, 1, 0, 0, 0, -1), "1969-12-31T23:59:59Z");
  // Year 0 exists in this calendar, so one second after the end of year -1 is the start of year 0.
  EXPECT_EQ(date::format_timestamp(-1, 12, 31, 23, 59, 59, 1), "0000-01-01T00:00:00Z");
  // The month is the exception to carrying: 0 and 13 are refused instead of moving into the
  // neighbouring year.
  EXPECT_EQ(date::format_timestamp(2024, 0, 1, 0, 0, 0, 0), std::nullopt);
  EXPECT_EQ(date::format_timestamp(2024, 13, 1, 0, 0, 0, 0), std::nullopt);
  EXPECT_EQ(date::format_timestamp(2024, 1, 1, 0, 0, 0, max64), std::nullopt);
  // The date has to lie before 1970 here. Its seconds are negative, so adding `min64` leaves the
  // range; from 1970-01-01 at midnight the sum would be exactly `min64` and still fit.
  EXPECT_EQ(date::format_timestamp(1969, 12, 31, 0, 0, 0, min64), std::nullopt);
  EXPECT_EQ(date::format_timestamp(2024, 1, 1, max64, 0, 0, 0), std::nullopt);
  EXPECT_EQ(date::format_timestamp(max64, 1, 1, 0, 0, 0, 0), std::nullopt);
  EXPECT_EQ(date::format_timestamp(min64, 1, 1, 0, 0, 0, 0), std::nullopt);
  EXPECT_EQ(date::format_timestamp(min64, 3, 1, 0, 0, 0, 0), std::nullopt);
  EXPECT_EQ(date::format_timestamp(2024, 1, max64, 0, 0, 0, 0), std::nullopt);
  EXPECT_EQ(date::format_timestamp(2024, 1, min64, 0, 0, 0, 0), std::nullopt);
}

// Years are padded with zeros to four characters, and a minus sign takes one of them: 7 becomes
// 0007 and -5 becomes -005. Longer years are written in full, never cut.
TEST(TimestampText, Widths) {
  EXPECT_EQ(date::timestamp_text(2024, 3, 1, 11, 0, 0), "2024-03-01T11:00:00Z");
  EXPECT_EQ(date::timestamp_text(7, 1, 2, 3, 4, 5), "0007-01-02T03:04:05Z");
  EXPECT_EQ(date::timestamp_text(-44, 3, 15, 0, 0, 0), "-044-03-15T00:00:00Z");
  EXPECT_EQ(date::timestamp_text(-5, 3, 15, 0, 0, 0), "-005-03-15T00:00:00Z");
  EXPECT_EQ(date::timestamp_text(-12345, 3, 15, 0, 0, 0), "-12345-03-15T00:00:00Z");
  EXPECT_EQ(date::timestamp_text(123456, 12, 31, 23, 59, 59), "123456-12-31T23:59:59Z");
  // The magnitude of `min64` does not fit a signed 64-bit integer, so the year cannot be written
  // by negating it first.
  EXPECT_EQ(date::timestamp_text(min64, 1, 1, 0, 0, 0), "-9223372036854775808-01-01T00:00:00Z");
}

// Day 0 is 1970-01-01, and each row is checked in both directions. The rows can be checked against
// each other: 1 March of year -400 and of year 0 lie 146097 days apart, the length of a 400-year
// cycle, and 1 January and 1 March of year 0 lie 60 days apart because year 0 is a leap year.
TEST(Calendar, KnownDays) {
  struct Case {
    std::int64_t year, month, day, days;
  };
  const Case cases[] = {
      {1970, 1, 1, 0},       {1969, 12, 31, -1},    {2000, 3, 1, 11017},     {2024, 2, 29, 19782},
      {2024, 3, 1, 19783},   {1600, 1, 1, -135140}, {0, 3, 1, -719468},      {0, 1, 1, -719528},
      {-1, 12, 31, -719529}, {-400, 3, 1, -865565}, {9999, 12, 31, 2932896}, {1900, 3, 1, -25508},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(date::days_from_civil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month;
    date::CivilDate civil = date::civil_from_days(c.days);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(civil, (date::CivilDate{c.year, c.month, c.day})) << c.days;
  }
}

TEST(Calendar, RoundTripsAcrossEras) {
  // Every day of 1,200 years around year 0, and stretches at the far ends of the range.
  auto check = [](std::int64_t days) {
    date::CivilDate civil = date::civil_from_days(days);
    // The ranges are checked separately because `days_from_civil` carries excess days into the
    // next month, so a round trip alone could accept a day past the month's end. A failed `ASSERT`
    // leaves only this lambda, and the loops below go on to the next day.
    ASSERT_GE(civil.month, 1);
    ASSERT_LE(civil.month, 12);
    ASSERT_GE(civil.day, 1);
    ASSERT_LE(civil.day, 31);
    ASSERT_EQ(date::days_from_civil(civil.year, civil.month, civil.day), days) << days;
  };
  // Counted from 1970, a million days each way runs from about year -768 to 4707, which crosses
  // year 0 and many 400-year cycles.
  for (std::int64_t d = -1'000'000; d <= 1'000'000; d += 1)
    check(d);
  // The loop stops short of `max64`, which is checked on its own afterwards, because incrementing
  // past it would be signed overflow.
  for (std::int64_t d = max64 - 1'000; d != max64; ++d)
    check(d);
  check(max64);
  for (std::int64_t d = min64; d != min64 + 1'000; ++d)
    check(d);
}

TEST(Calendar, OutOfRangeGivesNothing) {
  EXPECT_EQ(date::days_from_civil(2024, 0, 1), std::nullopt);
  EXPECT_EQ(date::days_from_civil(2024, 13, 1), std::nullopt);
  EXPECT_EQ(date::days_from_civil(max64, 12, 31), std::nullopt);
  EXPECT_EQ(date::days_from_civil(min64, 1, 1), std::nullopt);
  // The first day of 2024 is already day 19723, so adding almost `max64` more days leaves the
  // range.
  EXPECT_EQ(date::days_from_civil(2024, 1, max64), std::nullopt);
  // The day is not compared with its month: 30 February is 2 March.
  EXPECT_EQ(date::days_from_civil(2023, 2, 30), date::days_from_civil(2023, 3, 2));
}

}  // namespace
