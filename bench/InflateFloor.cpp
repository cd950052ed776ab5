// The load floor as a process of its own, linked with zlib alone: one read of the package and
// one uncompress per entry, on one thread, into a buffer of its own.
//   skn_bench_inflatefloor PACKAGE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

std::uint32_t Get32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: skn_bench_inflatefloor PACKAGE\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) return 1;
    const auto size = static_cast<std::size_t>(info.st_size);
    std::unique_ptr<std::uint8_t[]> file(new std::uint8_t[size]);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, file.get() + done, size - done);
        if (n <= 0) return 1;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    const std::size_t directory = file[0] - 2u + 12;
    const std::uint32_t count = Get32(file.get() + directory - 8);
    std::vector<std::unique_ptr<std::uint8_t[]>> out(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* record = file.get() + directory + 16 * static_cast<std::size_t>(i);
        const std::uint32_t unpacked = Get32(record + 4);
        out[i].reset(new std::uint8_t[unpacked + 1]);
        uLongf length = unpacked + 1;
        if (uncompress(out[i].get(), &length, file.get() + Get32(record + 12), Get32(record + 8)) !=
            Z_OK) {
            std::fprintf(stderr, "skn_bench_inflatefloor: entry %u does not unpack\n", i + 1);
            return 1;
        }
    }
    return 0;
}
