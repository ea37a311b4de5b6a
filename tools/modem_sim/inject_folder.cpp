#include "tools/modem_sim/inject_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/text.h"
#include "common/unique_fd.h"

namespace tolvo::modem_sim {

std::vector<InjectFile> ListInjectFiles(const std::string& folder) {
    std::vector<InjectFile> files;
    UniqueDir dir(opendir(folder.c_str()));
    if (!dir) return files;
    while (dirent* entry = readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name.empty() || name.front() == '.') continue;
        std::size_t dot = name.find('.');
        if (dot == std::string::npos || dot == 0) continue;
        InjectFile file{folder + "/" + name, name.substr(0, dot), InjectFile::Kind::Pdu};
        if (EndsWithIgnoreCase(name, ".txt")) {
            file.kind = InjectFile::Kind::Text;
        } else if (EndsWithIgnoreCase(name, ".raw")) {
            file.kind = InjectFile::Kind::Raw;
        } else if (EndsWithIgnoreCase(name, ".sent")) {
            file.kind = InjectFile::Kind::Sent;
        } else if (!EndsWithIgnoreCase(name, ".pdu")) {
            continue;
        }
        files.push_back(std::move(file));
    }
    std::sort(files.begin(), files.end(),
              [](const InjectFile& a, const InjectFile& b) { return a.path < b.path; });
    return files;
}

Result<std::string> ReadInjectFile(const std::string& path, std::size_t maxBytes) {
    UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.valid()) return Error{"cannot open: " + std::string(std::strerror(errno))};
    struct stat info {};
    if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return Error{"not a regular file"};
    if (static_cast<std::size_t>(info.st_size) > maxBytes) {
        return Error{"larger than " + std::to_string(maxBytes) + " bytes"};
    }
    std::string content;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Error{"cannot read: " + std::string(std::strerror(errno))};
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
        if (content.size() > maxBytes) return Error{"larger than " + std::to_string(maxBytes)};
    }
    return content;
}

Result<TextFile> ParseTextFile(std::string_view content) {
    std::size_t lineEnd = content.find('\n');
    if (lineEnd == std::string_view::npos) return Error{"no line break after the sender"};
    std::string from(content.substr(0, lineEnd));
    if (!from.empty() && from.back() == '\r') from.pop_back();
    from = Trim(from);
    if (from.empty()) return Error{"empty sender on the first line"};
    std::string text(content.substr(lineEnd + 1));
    if (text.ends_with("\r\n")) {
        text.resize(text.size() - 2);
    } else if (text.ends_with("\n")) {
        text.pop_back();
    }
    if (!IsValidUtf8(text) || !IsValidUtf8(from)) return Error{"not UTF-8"};
    return TextFile{from, text};
}

std::string CleanHex(std::string_view content) {
    std::string hex;
    for (char c : content) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') hex.push_back(c);
    }
    return hex;
}

}  // namespace tolvo::modem_sim
