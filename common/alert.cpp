#include "common/alert.h"

#include <syslog.h>
#include <unistd.h>

#include <string>

namespace tolvo {

void Alert(std::string_view program, std::string_view text) {
    std::string line(program);
    line += ": ";
    line += text;
    line += '\n';
    // One write, so alerts of processes sharing a terminal do not interleave.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    syslog(LOG_USER | LOG_WARNING, "%.*s: %.*s", static_cast<int>(program.size()), program.data(),
           static_cast<int>(text.size()), text.data());
}

}  // namespace tolvo
