// References in HTML text: HTML's named character references (the WHATWG's list, every name that
// ends in ";") beside the numeric references that XML text shares.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace page {

// The characters, in UTF-8, of the named reference written "&name;"; nothing when HTML has no
// such name. Names compare exactly, case included ("Lt" is not "lt").
std::optional<std::string_view> named_reference(std::string_view name);

// Appends the text with its references decoded as HTML text reads them: "&", a name of HTML's
// list (ASCII letters and digits) and ";" give the name's characters, "&nbsp;" an ordinary space;
// a numeric reference is read as in XML text. A reference that is not decoded leaves its "&" as
// it is, and reading goes on right after the "&", so no later reference hides behind it.
void append_html_decoded(std::string& out, std::string_view text);

}  // namespace page
