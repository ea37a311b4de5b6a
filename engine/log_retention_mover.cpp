// Test-only: one retention pass over a log folder, as the engine's worker runs it.
//   log_retention_mover <log folder> <days> <batch>
// Prints what it moved and exits 0, or 1 with the problems on standard error.
#include <cstdio>
#include <string>

#include "common/clock.h"
#include "common/text.h"
#include "engine/log_retention.h"

int main(int argc, char** argv) {
    long days = 0;
    long batch = 0;
    if (argc != 4 || !tolvo::ParseWholeNumber(argv[2], days) ||
        !tolvo::ParseWholeNumber(argv[3], batch) || days < 1 || batch < 1) {
        std::fprintf(stderr, "usage: log_retention_mover <log folder> <days> <batch>\n");
        return 2;
    }
    const tolvo::engine::RetentionCount count = tolvo::engine::RunRetentionPass(
        argv[1], days, tolvo::SystemClock().Now(), static_cast<size_t>(batch));
    for (const std::string& problem : count.problems)
        std::fprintf(stderr, "%s\n", problem.c_str());
    std::printf("archived %zu, duplicates %zu\n", count.archived, count.duplicates);
    return count.problems.empty() ? 0 : 1;
}
