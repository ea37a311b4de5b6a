// The system's own escaping of message text. It is applied before the text is set as element
// text and undone after it is read, so files hold such text escaped twice (A&B stands in the
// file as A&amp;amp;B). Ampersand first on the way in and last on the way out: the pair is exact.
#pragma once

#include <string>
#include <string_view>

namespace tolvo {

std::string Escape(std::string_view text);
std::string Unescape(std::string_view text);

}  // namespace tolvo
