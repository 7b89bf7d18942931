/*
 * Checks how adapter records turn into lines of JSON and how writing those lines to a stream
 * succeeds or fails. The format tests send a record through emit_to into a memory stream by way of
 * line_of and compare exact bytes, so the order of fields and the absence of unset ones count too.
 * json_text narrows this to the text field, whose escaping and UTF-8 repair are held against fixed
 * strings or nlohmann::json. The Emit tests write to real files, pipes and devices instead; those
 * with a broken pipe ignore SIGPIPE for their duration.
 */
#include "adapter/records.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "memory_stream.hpp"
#include "text/text.hpp"

namespace {

using adapter::Doc;
using adapter::Hello;

// The record's line as emit_to writes it, without its line feed.
std::string line_of(const adapter::Record& record) {
  // EXPECT stands here because gtest's ASSERT macros return without a value and so compile only in
  // a void function. The null stream is therefore handled by hand, with an empty string as the
  // result.
  testing_support::MemoryStream stream;
  EXPECT_NE(stream.file(), nullptr);
  if (stream.file() == nullptr) return {};
  EXPECT_TRUE(adapter::emit_to(stream.file(), record).has_value());
  std::string line = stream.text();
  EXPECT_TRUE(line.ends_with('\n')) << line;
  if (!line.empty()) line.pop_back();
  return line;
}

Doc doc_with_text(std::string text) {
  Doc doc;
  doc.address = "a";
  doc.text = std::move(text);
  return doc;
}

// The text as it appears in a doc record line, between the quotes of "text".
std::string json_text(const std::string& text) {
  std::string line = line_of(doc_with_text(text));
  std::string head = R"({"t":"doc","address":"a","text":")";
  EXPECT_TRUE(line.starts_with(head)) << line;
  EXPECT_TRUE(line.ends_with("\"}")) << line;
  // This works because text is the last field of such a doc. The head has 33 bytes, so for the
  // text "t" the line has 36 and substr(33, 1) returns t; the 2 covers the closing quote and
  // brace.
  return line.substr(head.size(), line.size() - head.size() - 2);
}

// Everything a stream received, read back from a temporary file.
std::string contents(std::FILE* file) {
  // A stream open for reading and writing needs a flush or a reposition between a write and the
  // next read. After both, buffered bytes are in the file and reading starts at its beginning.
  std::fflush(file);
  std::rewind(file);
  std::string out;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    out.append(buffer, got);
  return out;
}

TEST(RecordLine, ExampleLines) {
  Hello hello;
  hello.interface = 1;
  hello.adapter = "tarvex/feed";
  hello.indexing = adapter::Keywords{15};
  hello.catalog_version = "feed-1";

  Doc doc;
  doc.address = "https://host.example/a";
  doc.text = "First line\nSecond line";
  doc.title = "A title";
  doc.published = "2024-03-01T11:00:00Z";
  doc.url = "https://host.example/a";
  doc.extra["text_from"] = "page";

  Hello full_text = hello;
  full_text.ends = true;
  full_text.divisible = true;
  full_text.address_space = adapter::AddressSpace::per_corpus;
  full_text.indexing = adapter::FullText{};

  Doc with_language = doc_with_text("t");
  with_language.language = "en";

  struct Case {
    adapter::Record record;
    std::string line;
  };
  const Case cases[] = {
      {hello,
       R"({"t":"hello","interface":1,"adapter":"tarvex/feed","ends":false,"divisible":false,)"
       R"("address_space":"global","indexing":{"mode":"keywords","terms":15},)"
       R"("catalog_version":"feed-1"})"},
      {full_text,
       R"({"t":"hello","interface":1,"adapter":"tarvex/feed","ends":true,"divisible":true,)"
       R"("address_space":"per-corpus","indexing":{"mode":"full_text"},)"
       R"("catalog_version":"feed-1"})"},
      {adapter::Done{false}, R"({"t":"done","complete":false})"},
      {adapter::Done{true}, R"({"t":"done","complete":true})"},
      {adapter::Mark{"feed-1:"}, R"({"t":"mark","cursor":"feed-1:"})"},
      {adapter::Mark{"feed-1:00000000000000ff", true},
       R"({"t":"mark","cursor":"feed-1:00000000000000ff"})"},
      {doc,
       R"({"t":"doc","address":"https://host.example/a","text":"First line\nSecond line",)"
       R"("title":"A title","published":"2024-03-01T11:00:00Z","url":"https://host.example/a",)"
       R"("extra":{"text_from":"page"}})"},
      {with_language, R"({"t":"doc","address":"a","text":"t","language":"en"})"},
      {adapter::Skip{"https://host.example/b", "no text in the item or at its link"},
       R"({"t":"skip","address":"https://host.example/b",)"
       R"("reason":"no text in the item or at its link"})"},
      {adapter::Delete{"https://host.example/c"},
       R"({"t":"delete","address":"https://host.example/c"})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(line_of(c.record), c.line);
}

// Text is written even when it is empty, while fields that were never set, such as title, url and
// extra, leave no key behind, not even one with null.
TEST(RecordLine, BareDocHasOnlyTypeAddressAndText) {
  EXPECT_EQ(line_of(doc_with_text("")), R"({"t":"doc","address":"a","text":""})");
}

TEST(RecordLine, LargeNumbersInHello) {
  Hello hello;
  // Both numbers are the largest of their type. A detour through double would round
  // 18446744073709551615 up to 18446744073709551616.
  hello.interface = std::numeric_limits<std::uint32_t>::max();
  hello.indexing = adapter::Keywords{std::numeric_limits<std::uint64_t>::max()};
  std::string line = line_of(hello);
  EXPECT_NE(line.find(R"("interface":4294967295,)"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("terms":18446744073709551615})"), std::string::npos) << line;
}

TEST(JsonString, Escapes) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"tab\there", R"(tab\there)"},
      {"say \"hi\"", R"(say \"hi\")"},
      {"back\\slash", R"(back\\slash)"},
      {"\x01", R"(\u0001)"},
      {"\x1b[0m", R"(\u001b[0m)"},
      {"\x1f", R"(\u001f)"},
      {std::string("\0", 1), R"(\u0000)"},
      {"\b\f\n\r", R"(\b\f\n\r)"},
      {"\x0b", R"(\u000b)"},
      {"a/b", "a/b"},
      {"\x7f", "\x7f"},
      {"\xE2\x80\xA8 \xE2\x80\xA9", "\xE2\x80\xA8 \xE2\x80\xA9"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"\t\"\\\x01", R"(\t\"\\\u0001)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(json_text(c.text), c.json);
}

TEST(JsonString, EveryByteEscapedAsJsonLibraryDoes) {
  // At every place within and across eight-byte blocks of plain text.
  for (int b = 0; b < 0x100; ++b) {
    // Nineteen letters and the byte make 20, so the byte visits each place in two full blocks of
    // eight and in the partial block after them.
    for (std::size_t at = 0; at < 20; ++at) {
      std::string text(19, 'a');
      text.insert(at, 1, static_cast<char>(b));
      if (b >= 0x80) text.insert(at, "\xC3");  // keep it UTF-8 where b can follow C3
      // The replace handler makes the library write U+FFFD for broken UTF-8 where it would
      // otherwise throw. This matters for b from 0xC0 up, since only 0x80 to 0xBF can follow C3.
      std::string expected =
          nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      ASSERT_EQ("\"" + json_text(text) + "\"", expected) << b << " at " << at;
    }
  }
}

TEST(JsonString, InvalidUtf8BecomesReplacementCharacters) {
  const std::string R = "\xEF\xBF\xBD";
  const std::string e = "\xC3\xA9", ascii(40, 'a');
  struct Case {
    std::string text;
    std::string json;
  };
  // One replacement stands for the longest run of bytes that could begin a valid character, so E2
  // 82 gives one. The surrogate ED A0 80 already fails at its second byte and gives three, and F4
  // 90 80 80, above U+10FFFF, gives four. The first literal is cut before b because b would be
  // read as one more hex digit.
  const Case cases[] = {
      {"a\xFF"
       "b",
       "a" + R + "b"},
      {"\xE2\x82\n", R + "\\n"},
      {"\xC3", R},
      {"\"\xC3", "\\\"" + R},
      {"\xC3\"", R + "\\\""},
      {"\x80\\\x01", R + "\\\\\\u0001"},
      {ascii + "\xC3", ascii + R},
      {ascii + "\xF0\x9F\x98", ascii + R},
      {ascii + "\t" + e + "\xED\xA0\x80" + e + "\n", ascii + "\\t" + e + R + R + R + e + "\\n"},
      {e + e + e + e + e + e + e + e + "\x7F\xC0\x7F" + ascii,
       e + e + e + e + e + e + e + e + "\x7F" + R + "\x7F" + ascii},
      {"\x1F\xF4\x90\x80\x80\x1F", "\\u001f" + R + R + R + R + "\\u001f"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(json_text(c.text), c.json) << c.text;
  Doc doc = doc_with_text("t");
  doc.extra["k\xFF"] = std::string("v\xC3");
  EXPECT_EQ(line_of(doc),
            R"({"t":"doc","address":"a","text":"t","extra":{"k)" + R + R"(":"v)" + R + R"("}})");
}

TEST(JsonString, MixedTextAsJsonLibraryWritesItsLossyReading) {
  // Runs of plain ASCII, characters of every length, bytes to escape and now and then a byte
  // that breaks the UTF-8, at random places across the blocks the writer scans.
  const std::string pieces[] = {
      "plain text ", "\n",       "\"",       "\\",           "\x01",
      "\x1F",        "\x7F",     "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
      "\xFF",        "\xE2\x82", "\x80",     "\xED\xA0\x80"};
  std::mt19937 random(14);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::size_t count = random() % 40;
    // Most texts are UTF-8 throughout; the last four pieces are not.
    const std::size_t kinds = std::size(pieces) - (round % 3 == 0 ? 0 : 4);
    // Pieces that are broken alone can form a character together: E2 82 followed by 80 is valid.
    // That is why the finished text is tested below, and not the choice of pieces.
    for (std::size_t k = 0; k < count; ++k)
      text += pieces[random() % kinds];
    // This dump keeps the default strict handler, which throws on broken UTF-8, so such a text has
    // to pass through lossy_utf8 first.
    const std::string expected =
        nlohmann::json(text::valid_utf8(text) ? text : text::lossy_utf8(text)).dump();
    ASSERT_EQ("\"" + json_text(text) + "\"", expected) << testing::PrintToString(text);
  }
}

TEST(Extra, KeysInByteOrderAtEveryDepth) {
  Doc doc = doc_with_text("t");
  // Keys are added out of order, so that keeping insertion order would fail. By bytes Z (0x5A)
  // comes before a (0x61), which a comparison without case would turn round.
  doc.extra["b"] = 1;
  doc.extra["a"] = 2;
  doc.extra["\xC3\xA9"] = 3;  // é sorts after every ASCII key
  doc.extra["Z"] = 4;
  nlohmann::json nested = nlohmann::json::object();
  nested["y"] = true;
  nested["x"] = nullptr;
  nested["\xC3\xA9"] = "e";
  nested["A"] = nlohmann::json::array({3, "s", nlohmann::json::object({{"q", 1}, {"p", 2}})});
  doc.extra["n"] = nested;
  const std::string e = "\xC3\xA9";
  EXPECT_EQ(line_of(doc), R"({"t":"doc","address":"a","text":"t","extra":{"Z":4,"a":2,"b":1,)"
                          R"("n":{"A":[3,"s",{"p":2,"q":1}],"x":null,"y":true,")" +
                              e + R"(":"e"},")" + e + R"(":3}})");
}

TEST(Extra, Values) {
  struct Case {
    nlohmann::json value;
    std::string json;
  };
  const Case cases[] = {
      {nullptr, "null"},
      {true, "true"},
      {false, "false"},
      {0, "0"},
      {-42, "-42"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {"line\none/\x1b", R"("line\none/\u001b")"},
      {nlohmann::json::array(), "[]"},
      {nlohmann::json::object(), "{}"},
      {nlohmann::json::array({1, nullptr, "a"}), R"([1,null,"a"])"},
  };
  for (const Case& c : cases) {
    Doc doc = doc_with_text("t");
    doc.extra["k"] = c.value;
    EXPECT_EQ(line_of(doc), R"({"t":"doc","address":"a","text":"t","extra":{"k":)" + c.json + "}}");
  }
}

TEST(Extra, FiniteFloatsReadBackToTheSameValue) {
  for (double x : {0.1, 1.5, -2.25, 1e300, 5e-324, 3.0, -0.0, 123456789.125}) {
    Doc doc = doc_with_text("t");
    doc.extra["k"] = x;
    nlohmann::json back = nlohmann::json::parse(line_of(doc));
    // A 3.0 written as plain 3 would be parsed as an integer and fail here, so the output has to
    // keep a fraction or an exponent.
    ASSERT_TRUE(back["extra"]["k"].is_number_float()) << x;
    EXPECT_EQ(back["extra"]["k"].get<double>(), x);
  }
}

TEST(Emit, EachRecordIsOneLine) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string long_text(1 << 20, 'x');
  long_text += "\n\r";
  // A cursor as the poll cycle hands it over, known to need no escapes, and as any other text.
  const std::string cursor = "feed-1:" + std::string(32768, 'f');
  std::vector<adapter::Record> records = {Hello{},
                                          doc_with_text("a\nb"),
                                          adapter::Mark{cursor, true},
                                          doc_with_text(long_text),
                                          adapter::Mark{cursor, false},
                                          adapter::Done{true}};
  for (const auto& record : records)
    ASSERT_TRUE(adapter::emit_to(file, record).has_value());
  std::string written = contents(file);
  std::string expected;
  // The expected bytes come from the same emit_to, one fresh stream per record, so this checks how
  // records join; the layout itself is pinned by the tests above.
  for (const auto& record : records)
    expected += line_of(record) + "\n";
  EXPECT_EQ(written, expected);
  std::size_t lines = 0;
  for (char c : written)
    lines += c == '\n';
  EXPECT_EQ(lines, records.size());
  EXPECT_EQ(written.find('\r'), std::string::npos);
  std::fclose(file);
}

TEST(Emit, RecordsFromManyThreadsNeverInterleave) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::vector<std::thread> threads;
  // Each thread repeats its own letter at its own length: t = 2 writes c 10002 times. From one
  // letter the loop below can thus work out what the whole line must be.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([file, t] {
      std::string text(10000 + t, static_cast<char>('a' + t));
      for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(adapter::emit_to(file, doc_with_text(text)));
    });
  }
  for (auto& thread : threads)
    thread.join();
  std::string written = contents(file);
  std::size_t start = 0, lines = 0;
  while (start < written.size()) {
    std::size_t end = written.find('\n', start);
    // Without this check an unfinished last line would give npos, and npos + 1 wraps to 0, so the
    // loop would start over at the beginning.
    ASSERT_NE(end, std::string::npos);
    std::string line = written.substr(start, end - start);
    // A line ends in the text's last letter, a quote and a brace, which puts the letter third from
    // the end.
    char c = line[line.size() - 3];
    ASSERT_EQ(line, line_of(doc_with_text(std::string(10000 + (c - 'a'), c))));
    start = end + 1;
    ++lines;
  }
  EXPECT_EQ(lines, 800u);
  std::fclose(file);
}

TEST(Emit, ReaderGoneGivesBrokenPipeAndTheProcessLives) {
  // As at the adapter's start: a write to a pipe without reader fails instead of killing.
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  std::FILE* stream = fdopen(fds[1], "w");
  ASSERT_NE(stream, nullptr);
  auto result = adapter::emit_to(stream, adapter::Mark{"feed-1:"});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Broken pipe");
  std::fclose(stream);
  // Signal handling belongs to the whole process, so the earlier handler returns for the tests
  // that follow. This comes after fclose because closing may still flush bytes into the broken
  // pipe.
  std::signal(SIGPIPE, previous);
}

TEST(Emit, FullDeviceGivesItsError) {
  std::FILE* stream = std::fopen("/dev/full", "w");
  if (stream == nullptr) GTEST_SKIP() << "no /dev/full";
  // The device opens normally and fails on writing. This short line would fit in the stream's
  // buffer, so the error can be reported here only if emit_to pushes the bytes out before it
  // returns.
  auto result = adapter::emit_to(stream, adapter::Done{false});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "No space left on device");
  std::fclose(stream);
}

TEST(Emit, DevNullSwallowsRecords) {
  std::FILE* stream = std::fopen("/dev/null", "w");
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(adapter::emit_to(stream, Hello{}).has_value());
  std::fclose(stream);
}

// Write failures that a line-buffered standard output hides from fwrite and fflush.
TEST(Emit, EveryRecordAfterTheReaderLeftFailsOnALineBufferedStream) {
  // The stream as the adapter sets up its standard output: line-buffered, SIGPIPE ignored.
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::FILE* stream = fdopen(fds[1], "w");
  ASSERT_NE(stream, nullptr);
  // setvbuf has to come before any other operation on the stream. The null pointer leaves the
  // allocation of the 65536 bytes to the library.
  ASSERT_EQ(std::setvbuf(stream, nullptr, _IOLBF, 1 << 16), 0);
  ASSERT_TRUE(adapter::emit_to(stream, adapter::Mark{"feed-1:"}).has_value());
  close(fds[0]);

  // The first three sizes go from well below the 65536 bytes of the buffer to above them. The
  // second 10 checks that a small record still fails after earlier failures and is not taken for
  // written because it fits in the buffer.
  for (std::size_t size : {10u, 1500u, 70000u, 10u}) {
    adapter::Doc doc;
    doc.address = "https://host.example/a";
    doc.text = std::string(size, 'x');
    auto result = adapter::emit_to(stream, doc);
    ASSERT_FALSE(result.has_value()) << size;
    EXPECT_EQ(result.error(), "Broken pipe") << size;
  }
  std::fclose(stream);
  std::signal(SIGPIPE, previous);
}

}  // namespace
