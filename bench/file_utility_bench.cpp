// Figures of the file utility: the memory ReadFileFirstLine takes for the first line of a file of
// 312 MB, through the C ABI as a script binding calls it.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "common/program_info.h"
#include "common/testing/temp_folder.h"
#include "file_utility/dorvak.h"

namespace {

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

constexpr const char* kHelp =
    "usage: file_utility_bench\n"
    "       file_utility_bench --help | --version\n"
    "Prints how much the peak resident memory grows while MyDorvak.ReadFileFirstLine reads\n"
    "the first line of a file of 312 MB (a short line, then no line break).\n"
    "Exit status: 0 figure printed; 1 the line read was not the first line.\n"
    "Files: a temporary folder under TMPDIR, removed at the end; the file is sparse.\n"
    "Environment: TMPDIR.\n";

int main(int argc, char** argv) {
    if (const std::optional<int> status =
            tolvo::AnswerInfoRequest(argc, argv, "file_utility_bench", kHelp)) {
        return *status;
    }
    const tolvo::TempFolder folder;
    // Sparse: cheap to make, as costly to read as any other file of its size.
    const std::string path = folder.Write("big.txt", "first line\r\n");
    if (truncate(path.c_str(), 312L << 20) != 0) return 1;
    MyDorvakObject* dorvak = MyDorvak_New();
    const long before = PeakKb();
    size_t length = 0;
    const std::string line = MyDorvak_ReadFileFirstLine(dorvak, path.data(), path.size(), &length);
    std::printf(
        "ReadFileFirstLine, first line of a file of 312 MB: peak resident memory grew by "
        "%ld MB (target: none beyond noise)\n",
        (PeakKb() - before) / 1024);
    MyDorvak_Free(dorvak);
    return line == "first line" ? 0 : 1;
}
