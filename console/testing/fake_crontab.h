// Test-only: a crontab program that keeps its table in a file beside it, so tests never touch
// the user's own crontab. "-l" prints the table ("no crontab for" and status 1 while there is
// none), "-" replaces it with standard input.
#pragma once

#include <sys/stat.h>

#include <string>

#include "common/testing/temp_folder.h"

namespace tolvo::console {

class FakeCrontab {
  public:
    // The program at `program`; its table is `program` + ".table".
    explicit FakeCrontab(std::string program) : program_(std::move(program)) {
        WriteProgram(
            "case \"$1\" in\n"
            "  -l) [ -f \"$0.table\" ] || { echo \"no crontab for tester\" >&2; exit 1; }\n"
            "      cat \"$0.table\" ;;\n"
            "  -) cat > \"$0.new\" && mv \"$0.new\" \"$0.table\" ;;\n"
            "  *) echo \"usage\" >&2; exit 2 ;;\n"
            "esac\n");
    }
    // A crontab that fails every call with `message` and status 3.
    void Fail(const std::string& message) { WriteProgram("echo '" + message + "' >&2\nexit 3\n"); }

    const std::string& Program() const { return program_; }
    std::string Table() const { return FileText(program_ + ".table"); }
    void SetTable(const std::string& text) const {
        std::ofstream(program_ + ".table", std::ios::binary) << text;
    }

  private:
    void WriteProgram(const std::string& body) const {
        std::ofstream(program_, std::ios::binary | std::ios::trunc) << "#!/bin/sh\n" << body;
        chmod(program_.c_str(), 0755);
    }

    std::string program_;
};

}  // namespace tolvo::console
