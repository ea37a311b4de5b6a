#include "common/error_report.h"

namespace tolvo {

std::string ErrorReportText(long number, std::string_view description, std::string_view sourceTag) {
    std::string text = "Error " + std::to_string(number) + "\r\n";
    text.append(description);
    text.append("\r\n");
    text.append(sourceTag);
    return text;
}

std::string SourceTag(std::string_view program, std::string_view operation) {
    std::string tag = "[Source: ";
    tag.append(program);
    tag.append(" - ");
    tag.append(operation);
    tag.append("]");
    return tag;
}

}  // namespace tolvo
