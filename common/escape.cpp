#include "common/escape.h"

#include <utility>

namespace tolvo {
namespace {

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    std::string out;
    size_t start = 0;
    for (size_t hit; (hit = text.find(from, start)) != std::string::npos;
         start = hit + from.size()) {
        out.append(text, start, hit - start);
        out.append(to);
    }
    if (start == 0) return text;
    out.append(text, start, std::string::npos);
    return out;
}

constexpr std::pair<std::string_view, std::string_view> kEscapes[] = {
    {"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"'", "&apos;"}, {"\"", "&quot;"}};

}  // namespace

std::string Escape(std::string_view text) {
    std::string out(text);
    for (const auto& [plain, escaped] : kEscapes)
        out = ReplaceAll(std::move(out), plain, escaped);
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out(text);
    for (auto it = std::rbegin(kEscapes); it != std::rend(kEscapes); ++it) {
        out = ReplaceAll(std::move(out), it->second, it->first);
    }
    return out;
}

}  // namespace tolvo
