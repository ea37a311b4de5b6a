// Message boxes of programs without a window: they never block. The text goes to standard
// error and to syslog under the program's name.
#pragma once

#include <string_view>

namespace tolvo {

void Alert(std::string_view program, std::string_view text);

}  // namespace tolvo
