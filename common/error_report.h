// The text of an unexpected error, as every program reports it.
#pragma once

#include <string>
#include <string_view>

namespace tolvo {

// "Error " + number + CR LF + description + CR LF + source tag, e.g. the tag
// " [Source: tolvoGSM - LoadComDetails]".
std::string ErrorReportText(long number, std::string_view description, std::string_view sourceTag);

// "[Source: " + program + " - " + operation + "]".
std::string SourceTag(std::string_view program, std::string_view operation);

}  // namespace tolvo
