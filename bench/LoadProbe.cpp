// Runs "skntool verify PACKAGE" in a process of its own, linked as skntool is, and prints the
// resident memory before and its high-water mark after, in KiB, for skn_bench_runner.
//   skn_bench_loadprobe PACKAGE [THREADS]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/Cli.h"
#include "core/Parallel.h"

namespace {

long StatusField(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: skn_bench_loadprobe PACKAGE [THREADS]\n");
        return 2;
    }
    if (argc == 3) skn::SetWorkerCount(std::strtoul(argv[2], nullptr, 10));
    const long before = StatusField("VmRSS:");
    std::ostringstream out, err;
    const int status = skn::cli::Run(skn::cli::BuiltinCommands(), {"verify", argv[1]}, out, err);
    if (status != skn::cli::kExitSuccess) {
        std::fprintf(stderr, "%s", err.str().c_str());
        return 1;
    }
    std::printf("%ld %ld\n", before, StatusField("VmHWM:"));
    return 0;
}
