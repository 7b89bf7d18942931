// HTML's named character references in HTML text, against the WHATWG's list they come from.
#include "page/html_references.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "files.hpp"
#include "page/page_text.hpp"
#include "xml/entities.hpp"

namespace page {
namespace {

struct Case {
  std::string html;
  std::string text;
};

const std::string longest_name = "CounterClockwiseContourIntegral";  // 31 letters

// As page_text reads the text of a page or of an item's HTML content.
TEST(HtmlReferences, InHtmlText) {
  const Case cases[] = {
      {"Milchstra&szlig;e",
       "Milchstra\xC3\x9F"
       "e"},
      {"&eacute;t&eacute;", "\xC3\xA9t\xC3\xA9"},
      {"Wait&hellip;", "Wait\xE2\x80\xA6"},
      {"&" + longest_name + ";", "\xE2\x88\xB3"},
      {"&" + longest_name + "x;", "&" + longest_name + "x;"},  // longer than any name
      {"&acE;", "\xE2\x88\xBE\xCC\xB3"},                       // two code points
      {"&Afr;", "\xF0\x9D\x94\x84"},                           // beyond the BMP
      // Case as written: these are names of their own, or none.
      {"&AMP;", "&"},
      {"&Lt;", "\xE2\x89\xAA"},
      {"&lt;&LT;", "<<"},
      {"&Eacute;&EAcute;", "\xC3\x89&EAcute;"},
      // An "&" that is not decoded stays, and the reading goes on right after it.
      {"AT&T &eacute;", "AT&T \xC3\xA9"},
      {"&&amp;", "&&"},
      {"&nosuchname;&eacute;", "&nosuchname;\xC3\xA9"},
      {"&;", "&;"},
      {"&e acute;", "&e acute;"},
      {"a & b &c; d", "a & b &c; d"},
      {"& " + std::string(40, 'x') + "&amp;", "& " + std::string(40, 'x') + "&"},
      // A decoded "&" is not read again.
      {"&amp;eacute;", "&eacute;"},
      {"&#x26;eacute;", "&eacute;"},
      // Names without their ";" (HTML's legacy forms) stay as written.
      {"&copy 2024", "&copy 2024"},
      {"caf&eacute", "caf&eacute"},
      {"&nbsp;", ""},  // an ordinary space, which folds away at the end
      {"a&nbsp;b", "a b"},
      // Numeric references as in XML text.
      {"&#65;&#x42;&#X43;&#+68;", "ABCD"},
      {"&#0000000065;", "A"},
      {"&#00000000065;", "&#00000000065;"},
      {"&#xD800;&#;&#x;&#-1;", "&#xD800;&#;&#x;&#-1;"},
      {"&#&amp;", "&#&"},
      {"<title>Caf&eacute; &copy;</title>x", "Caf\xC3\xA9 \xC2\xA9x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(html_to_text(c.html).text, c.text) << "html: " << c.html;
  }
  EXPECT_EQ(page_text("<title>Caf&eacute; &copy;</title>x").title, "Caf\xC3\xA9 \xC2\xA9");
}

// XML text keeps its own few names.
TEST(HtmlReferences, NotInXmlText) {
  EXPECT_EQ(xml::decode_entities("&copy; &eacute; &amp;"), "&copy; &eacute; &");
}

// Every name of the list that ends in ";" gives its characters, and is found as written only.
TEST(HtmlReferences, EveryNameOfTheList) {
  const nlohmann::json list = nlohmann::json::parse(testing_support::read_file(ENTITIES_JSON));
  ASSERT_EQ(list.size(), 2231u);
  std::size_t names = 0, longest = 0;
  for (const auto& [key, value] : list.items()) {
    const std::string characters = value.at("characters").get<std::string>();
    std::string decoded;
    append_html_decoded(decoded, key);
    if (!key.ends_with(';')) {
      EXPECT_EQ(decoded, key) << "the legacy form stays";
      continue;
    }
    ++names;
    const std::string name = key.substr(1, key.size() - 2);
    longest = std::max(longest, name.size());
    EXPECT_EQ(named_reference(name), characters) << key;
    EXPECT_EQ(decoded, name == "nbsp" ? " " : characters) << key;
  }
  EXPECT_EQ(names, 2125u);
  EXPECT_EQ(longest, longest_name.size());
  for (const char* none : {"", "Amp", "amP", "eAcute", "nbs", "nbspx", "zwnjx", "AEli"})
    EXPECT_EQ(named_reference(none), std::nullopt) << none;
}

}  // namespace
}  // namespace page
