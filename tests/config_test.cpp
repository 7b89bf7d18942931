/*
 * Checks how a TOML file is read into a Config and how settings are taken out of it again. The
 * load_config tests write a temporary file, then look at the corpus, the cursor and the remaining
 * settings, or at an error that starts with the path. The accessor tests skip the disk: config_of
 * parses their text in memory, and the accessors differ in whether a missing or mistyped value is
 * an error. The last test covers the one-line spelling of TOML values, the same style in which
 * string_list quotes a bad value in its messages.
 */
#include "adapter/config.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "adapter/toml_notation.hpp"
#include "files.hpp"

namespace {

using adapter::Config;
using adapter::load_config;
using testing_support::TempFile;

// A Config whose settings are the given TOML document.
Config config_of(std::string_view toml_text) {
  Config config;
  // A filler: the tests that use this helper look only at settings. The cursor stays unset.
  config.corpus = "c";
  config.settings = toml::parse(toml_text);
  return config;
}

// Only the top-level keys are taken out. The `corpus` inside [extra] is an ordinary setting and
// does not replace "news".
TEST(LoadConfig, TakesCorpusAndCursorOutOfTheSettings) {
  TempFile file(R"(
corpus = "news"
cursor = "feed-1:abc"
urls = ["https://a.example/feed"]
poll = "5m"
[extra]
corpus = "inner"
)");
  auto config = load_config(file.path());
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->corpus, "news");
  EXPECT_EQ(config->cursor, "feed-1:abc");
  std::vector<std::string> keys;
  for (auto&& [key, value] : config->settings)
    keys.emplace_back(key.str());
  // The table iterates in key order, not file order, so the expected names are sorted.
  EXPECT_EQ(keys, (std::vector<std::string>{"extra", "poll", "urls"}));
}

// A mistyped cursor counts as absent, whereas a mistyped corpus is an error. The key is still
// removed, so it does not turn up among the settings.
TEST(LoadConfig, CursorOfAnotherTypeIsDroppedSilently) {
  for (const char* cursor : {"7", "true", "[\"feed-1:\"]", "{ a = 1 }"}) {
    TempFile file("corpus = \"c\"\ncursor = " + std::string(cursor) + "\nurls = []\n");
    auto config = load_config(file.path());
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_FALSE(config->cursor.has_value()) << cursor;
    EXPECT_FALSE(config->settings.contains("cursor")) << cursor;
    EXPECT_TRUE(config->settings.contains("urls"));
  }
}

// An empty corpus string is accepted, since the key is present and is a string. The settings end
// up empty because `corpus` was the only key.
TEST(LoadConfig, NoCursorIsNoCursor) {
  TempFile file("corpus = \"\"\n");
  auto config = load_config(file.path());
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->corpus, "");
  EXPECT_FALSE(config->cursor.has_value());
  EXPECT_TRUE(config->settings.empty());
}

TEST(LoadConfig, AcceptsAByteOrderMark) {
  // The literal is split after the mark because the "c" of "corpus" is a hex digit and would be
  // read as part of the last escape.
  TempFile file(
      "\xEF\xBB\xBF"
      "corpus = \"c\"\n");
  auto config = load_config(file.path());
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->corpus, "c");
}

TEST(LoadConfig, Failures) {
  struct Case {
    std::string contents;
    std::string message;  // after "{file name}: "
  };
  // A corpus that is absent, of another type, nested in a table or spelled in another case gives
  // the same message. UTF-8 is checked over the whole file, so a bad byte fails even inside a
  // comment; ED A0 80 is refused because it encodes a surrogate. Columns count from one: "corpus =
  // " takes nine, so the error is at column 10.
  const Case cases[] = {
      {"corpus = 5\n", "no `corpus`"},
      {"[corpus]\nurls = [\"https://a.example/\"]\n", "no `corpus`"},
      {"corpus = { name = \"c\" }\n", "no `corpus`"},
      {"urls = []\n", "no `corpus`"},
      {"", "no `corpus`"},
      {"[settings]\ncorpus = \"c\"\n", "no `corpus`"},
      {"Corpus = \"c\"\n", "no `corpus`"},
      {"corpus = \"c\"\n# \xFF\n", "stream did not contain valid UTF-8"},
      {"corpus = \"\xC3\"\n", "stream did not contain valid UTF-8"},
      {"corpus = \"\xED\xA0\x80\"\n", "stream did not contain valid UTF-8"},
      {"corpus = \n",
       "Error while parsing key-value pair: expected value, saw '\\n' "
       "(error occurred at line 1, column 10)"},
      {"corpus = \"c\"\ncorpus = \"d\"\n",
       "Error while parsing key-value pair: cannot redefine existing string 'corpus' "
       "(error occurred at line 2, column 10)"},
  };
  for (const Case& c : cases) {
    TempFile file(c.contents);
    auto config = load_config(file.path());
    ASSERT_FALSE(config.has_value()) << c.contents;
    EXPECT_EQ(config.error(), file.path() + ": " + c.message) << c.contents;
  }
}

TEST(LoadConfig, TomlErrorsStayOnOneLineAndNameLineAndColumn) {
  // The stray "=" is on the fourth line, inside an array opened on the second; the message has to
  // name the line of the error, not the start of the array.
  TempFile file("corpus = \"c\"\nurls = [\n  \"a\",\n  = \n]\n");
  auto config = load_config(file.path());
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error().find('\n'), std::string::npos) << config.error();
  EXPECT_NE(config.error().find("(error occurred at line 4, column "), std::string::npos)
      << config.error();
}

TEST(LoadConfig, FilesThatCannotBeRead) {
  TempFile file("corpus = \"c\"\n");
  std::string dir = std::filesystem::path(file.path()).parent_path();
  struct Case {
    std::string path;
    std::string message;
  };
  // The path is followed by the system's error text. Going through a regular file as if it were a
  // directory gives "Not a directory", and an empty path leaves a message that starts with the
  // colon.
  const Case cases[] = {
      {dir + "/missing.toml", dir + "/missing.toml: No such file or directory"},
      {dir, dir + ": Is a directory"},
      {file.path() + "/x", file.path() + "/x: Not a directory"},
      {"", ": No such file or directory"},
  };
  for (const Case& c : cases) {
    auto config = load_config(c.path);
    ASSERT_FALSE(config.has_value()) << c.path;
    EXPECT_EQ(config.error(), c.message);
  }
}

// 16 MiB are read; a byte more is not, and an endless device is not read to its end.
TEST(LoadConfig, ReadsUpToTheLargestFile) {
  EXPECT_EQ(adapter::largest_config_file, 16u << 20);  // as documented
  constexpr std::size_t limit = adapter::largest_config_file;
  const std::string larger = ": larger than " + std::to_string(limit) + " bytes";
  // The corpus is mistyped on purpose: "no `corpus`" can only be reported once the file has passed
  // the size check and been parsed. The "#" makes all the filler one comment.
  std::string at_limit = "corpus = 5\n#";
  // One byte is kept back for the newline, which brings the text to exactly the limit.
  at_limit.resize(limit - 1, 'x');
  at_limit += '\n';
  TempFile fits(at_limit);
  auto config = load_config(fits.path());
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error(), fits.path() + ": no `corpus`");

  TempFile over(at_limit + "\n");
  config = load_config(over.path());
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error(), over.path() + larger);

  // The device never reaches an end, so the limit has to be applied while reading; waiting for the
  // end of the input would hang here.
  config = load_config("/dev/zero");
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error(), "/dev/zero" + larger);
}

TEST(LoadConfig, FileNameIsRawBytesAndShownAsText) {
  TempFile file("corpus = 1\n", "caf\xE9.toml");  // Latin-1 é: not UTF-8
  auto config = load_config(file.path());
  ASSERT_FALSE(config.has_value());
  std::string shown = file.path();
  // The last six bytes are \xE9 and ".toml", so size() - 6 is the index of the bad byte. One byte
  // is replaced by the three bytes of U+FFFD.
  shown.replace(shown.size() - 6, 1, "\xEF\xBF\xBD");
  EXPECT_EQ(config.error(), shown + ": no `corpus`");

  // A name that is not UTF-8 is altered only for display; the file is still opened by its raw
  // bytes.
  TempFile good("corpus = \"c\"\n", "\xFF\xFE.toml");
  EXPECT_TRUE(load_config(good.path()).has_value());
}

TEST(LoadConfig, NameWithNulByteIsNotShortened) {
  TempFile file("corpus = \"c\"\n");
  // The explicit length keeps the NUL byte, at which a plain C string would end. If load_config
  // cut the path there, it would open the existing file and succeed.
  std::string path = file.path() + std::string("\0x", 2);
  auto config = load_config(path);
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error(), file.path() + std::string("\0x", 2) + ": Invalid argument");
}

TEST(RequireString, Cases) {
  struct Case {
    std::string toml;
    std::string key;
    std::string expected;  // the text, or the message
    bool found;
  };
  // An empty string counts as found, while a value of another type is reported just like a missing
  // one. The key is one whole name, not a path: "a.b" matches the quoted key, and a `user_agent`
  // inside [a] is not seen.
  const Case cases[] = {
      {"user_agent = \"bot/1\"", "user_agent", "bot/1", true},
      {"user_agent = \"\"", "user_agent", "", true},
      {"user_agent = 1", "user_agent", "this corpus needs a `user_agent`", false},
      {"user_agent = [\"bot\"]", "user_agent", "this corpus needs a `user_agent`", false},
      {"", "user_agent", "this corpus needs a `user_agent`", false},
      {"User_Agent = \"bot\"", "user_agent", "this corpus needs a `user_agent`", false},
      {"[a]\nuser_agent = \"bot\"", "user_agent", "this corpus needs a `user_agent`", false},
      {"\"a.b\" = \"dotted\"", "a.b", "dotted", true},
  };
  for (const Case& c : cases) {
    Config config = config_of(c.toml);
    auto got = adapter::require_string(config, c.key);
    ASSERT_EQ(got.has_value(), c.found) << c.toml;
    EXPECT_EQ(c.found ? std::string(*got) : got.error(), c.expected) << c.toml;
  }
}

TEST(RequireString, GivesAViewIntoTheConfig) {
  Config config = config_of("k = \"v\"");
  auto got = adapter::require_string(config, "k");
  ASSERT_TRUE(got.has_value());
  // Equal addresses show that the text is not copied, so the result is valid only while the Config
  // lives and that setting is unchanged.
  EXPECT_EQ(got->data(), config.settings["k"].as_string()->get().data());
}

TEST(OptionalString, Cases) {
  struct Case {
    std::string toml;
    std::optional<std::string> expected;
  };
  // A value of another type is treated as missing, without an error: 300 gives nothing, just as an
  // absent key does.
  const Case cases[] = {
      {"poll = \"5m\"", "5m"},        {"poll = 300", std::nullopt}, {"poll = 1.5", std::nullopt},
      {"poll = false", std::nullopt}, {"", std::nullopt},           {"Poll = \"5m\"", std::nullopt},
  };
  for (const Case& c : cases) {
    Config config = config_of(c.toml);
    auto got = adapter::optional_string(config, "poll");
    // The text is copied into a std::string so that both sides of the comparison have the same
    // type.
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.expected) << c.toml;
  }
}

TEST(StringList, Cases) {
  struct Case {
    std::string toml;
    std::vector<std::string> list;
    std::string message;  // empty when the list is given
  };
  // A missing key gives an empty list, and order and duplicates are kept. A value that is no list
  // is shown whole, but in a list only the first item that is not a string is named: ["a", ["b"],
  // 3] reports ["b"] and not 3. [urls] makes a table and [[urls]] a list of tables, hence their
  // different messages.
  const Case cases[] = {
      {"", {}, ""},
      {"urls = []", {}, ""},
      {"urls = [\"a\"]", {"a"}, ""},
      {"urls = [\"b\", \"a\", \"b\"]", {"b", "a", "b"}, ""},
      {"urls = \"x\"", {}, "`urls` is \"x\", and is a list of strings"},
      {"urls = 'it\"s'", {}, "`urls` is \"it\\\"s\", and is a list of strings"},
      {"urls = 5", {}, "`urls` is 5, and is a list of strings"},
      {"urls = -5", {}, "`urls` is -5, and is a list of strings"},
      {"urls = 0x1F", {}, "`urls` is 31, and is a list of strings"},
      {"urls = true", {}, "`urls` is true, and is a list of strings"},
      {"urls = 1.5", {}, "`urls` is 1.5, and is a list of strings"},
      {"urls = { a = \"x\", b = 1 }",
       {},
       "`urls` is { a = \"x\", b = 1 }, and is a list of strings"},
      {"[urls]\nfirst = \"x\"", {}, "`urls` is { first = \"x\" }, and is a list of strings"},
      {"urls = 1979-05-27", {}, "`urls` is 1979-05-27, and is a list of strings"},
      {"urls = [\"a\", 3]", {}, "`urls` holds 3, and holds strings"},
      {"urls = [\"a\", [\"b\"], 3]", {}, "`urls` holds [\"b\"], and holds strings"},
      {"urls = [{ u = \"a\" }]", {}, "`urls` holds { u = \"a\" }, and holds strings"},
      {"[[urls]]\nu = \"a\"", {}, "`urls` holds { u = \"a\" }, and holds strings"},
      {"urls = [false]", {}, "`urls` holds false, and holds strings"},
  };
  for (const Case& c : cases) {
    Config config = config_of(c.toml);
    auto got = adapter::string_list(config, "urls");
    if (c.message.empty()) {
      ASSERT_TRUE(got.has_value()) << c.toml << ": " << got.error();
      EXPECT_EQ(*got, c.list) << c.toml;
    } else {
      ASSERT_FALSE(got.has_value()) << c.toml;
      EXPECT_EQ(got.error(), c.message) << c.toml;
    }
  }
}

TEST(TomlNotation, Values) {
  struct Case {
    std::string toml;  // the value as written in a file
    std::string notation;
  };
  // Every string comes out in double quotes on one line, with control characters escaped and other
  // non-ASCII text left as UTF-8. Integers become decimal, so 0o17 gives 15, and 3.0 keeps its
  // point so that it does not read back as an integer. Table keys are sorted, and quoted only
  // where a bare key is not possible, as with "two words" or the empty key.
  const Case cases[] = {
      {"\"plain\"", "\"plain\""},
      {"'literal \\ text'", R"("literal \\ text")"},
      {R"("q\" b\\ t\t n\n r\r f\f b\b e\u001b d\u007f")",
       R"("q\" b\\ t\t n\n r\r f\f b\b e\u001B d\u007F")"},
      {"\"\"\"\nline one\nline two\"\"\"", R"("line one\nline two")"},
      {"\"caf\\u00e9 \\u2028\"", "\"caf\xC3\xA9 \xE2\x80\xA8\""},
      {"0", "0"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"1_000", "1000"},
      {"0o17", "15"},
      {"1.5", "1.5"},
      {"3.0", "3.0"},
      {"-0.0", "-0.0"},
      {"0.1", "0.1"},
      {"1e300", "1e+300"},
      {"1e-7", "1e-07"},
      {"inf", "inf"},
      {"+inf", "inf"},
      {"-inf", "-inf"},
      {"nan", "nan"},
      {"true", "true"},
      {"1979-05-27T07:32:00Z", "1979-05-27T07:32:00Z"},
      {"1979-05-27 07:32:00.25+05:30", "1979-05-27T07:32:00.25+05:30"},
      {"1979-05-27T07:32:00", "1979-05-27T07:32:00"},
      {"1979-05-27", "1979-05-27"},
      {"07:32:00", "07:32:00"},
      {"[]", "[]"},
      {"[1, [2, 'a'], [[]]]", R"([1, [2, "a"], [[]]])"},
      {"{}", "{}"},
      {"{ b = 1, a = { c = 'd' } }", R"({ a = { c = "d" }, b = 1 })"},
      {"{ \"two words\" = 1, \"\" = 2, bare-key_1 = 3 }",
       R"({ "" = 2, bare-key_1 = 3, "two words" = 1 })"},
      {"[{ x = [1.5, inf] }]", "[{ x = [1.5, inf] }]"},
  };
  for (const Case& c : cases) {
    // A TOML document holds key-value pairs and not bare values, so each value is wrapped under
    // the key `v`.
    toml::table table = toml::parse("v = " + c.toml);
    std::string notation = adapter::toml_notation(*table.get("v"));
    EXPECT_EQ(notation, c.notation) << c.toml;
    // The notation reads back as the same value.
    toml::table back = toml::parse("v = " + notation);
    // A floating-point NaN is not equal to itself, so that case rests on the spelling checked
    // above and on the notation parsing again. Floating-point equality does not tell -0.0 from 0.0
    // either; there too the spelling check guards the sign.
    if (c.toml != "nan") {
      EXPECT_EQ(back, table) << notation;
    }
  }
}

}  // namespace
