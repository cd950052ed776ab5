// Measures the package work, the drawing and the editor's whole-list commands beside their
// floors in one run and prints a table of ratios for each thread count. Run by hand:
//   skn_bench_runner [--entries N]... [--repeat R] [--dir FOLDER] [--threads N]... [--quick]
// Each --threads N (0: all cores) is one table, measured with the runner and every process it
// starts bound to N processors; without it the tables are 2 threads and all cores.
// --quick is the small run that CI makes to keep the runner working.
#include "bench/Runner.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "cli/Cli.h"
#include "core/PackageIo.h"
#include "core/Parallel.h"
#include "pictures/B15.h"
#include "pictures/PictureSurface.h"
#include "pictures/Tgf.h"

// POSIX leaves this declaration to the program. The spawn calls below pass it on, so that child
// processes get this process's environment.
extern char** environ;

namespace skn::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs prepare untimed and work timed, at least once even for a repeat of 0, and returns the
// middle of the sorted times in seconds. For an even count that is the upper of the two middle
// values: of 4 runs, the third fastest.
double Median(int repeat, const std::function<void()>& prepare, const std::function<void()>& work) {
    std::vector<double> times;
    for (int r = 0; r < std::max(repeat, 1); ++r) {
        // An empty function means there is nothing to prepare; calling it would throw.
        if (prepare) prepare();
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Measures several works in alternation and returns their medians in the order of works. The count
// is rounded up to whole turns: a repeat of 9 starts turns at 0, 4 and 8, so each work runs 12
// times. The prepares may be fewer than the works or hold empty functions; those works just run
// unprepared.
std::vector<double> MedianByTurns(int repeat, const std::vector<std::function<void()>>& works,
                                  const std::vector<std::function<void()>>& prepares) {
    // Turns of a few runs each, so that every run but a turn's first finds the caches as the
    // work itself left them.
    constexpr int kTurn = 4;
    std::vector<std::vector<double>> times(works.size());
    for (int r = 0; r < std::max(repeat, 1); r += kTurn) {
        for (std::size_t k = 0; k < works.size(); ++k) {
            for (int t = 0; t < kTurn; ++t) {
                if (k < prepares.size() && prepares[k]) prepares[k]();
                const auto start = Clock::now();
                works[k]();
                times[k].push_back(std::chrono::duration<double>(Clock::now() - start).count());
            }
        }
    }
    std::vector<double> medians;
    for (std::vector<double>& each : times) {
        std::sort(each.begin(), each.end());
        medians.push_back(each[each.size() / 2]);
    }
    return medians;
}

namespace {

// The scratch folder this run made, removed on the way out.
std::string gMadeFolder;

// Ends the run from any depth. std::exit destroys no local objects, so the scratch folder has to
// be removed here. A folder given with --dir is not in gMadeFolder and stays, with whatever the
// run had put there.
[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "skn_bench_runner: %s\n", what.c_str());
    if (!gMadeFolder.empty()) fs::remove_all(gMadeFolder);
    std::exit(1);
}

// For calls that return a Status: carries on when it is good and ends the whole run otherwise,
// since a failed step would leave a meaningless time.
void Check(const Status& status, const char* what) {
    if (!status) Die(std::string(what) + ": " + status.message());
}

void WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream buffers, so a full disk may show only at the flush; checking before it could miss
    // the failure.
    if (!out.flush()) Die("cannot write " + path);
}

ByteBuffer ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a skntool command inside this process, with its output collected in memory, so the time
// holds no process start. The first argument is the command's name and must be there, as the
// failure message uses it. Any other status than success ends the run.
int RunCli(const std::vector<std::string>& args) {
    // Built on the first call and then kept, so later timed runs do not pay for it again.
    static const cli::CommandTable table = cli::BuiltinCommands();
    std::ostringstream out, err;
    const int status = cli::Run(table, args, out, err);
    if (status != cli::kExitSuccess) Die("skntool " + args[0] + " failed: " + err.str());
    return status;
}

// Runs a shell command line; true when it ran and exited with 0.
bool Shell(const std::string& command) {
    pid_t pid = 0;
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended; the loop then waits again, and
    // leaves on success or on a different error.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The exit code has a meaning only when the child exited by itself; a child killed by a signal
    // counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The lookup goes through Shell because command is built into the shell and is not a program to
// start.
bool HaveProgram(const char* name) {
    return Shell(std::string("command -v ") + name + " >/dev/null 2>&1");
}

// The wall time of one run of the program argv[0] with its output thrown away; dies when it
// cannot start or does not exit with 0.
double TimeProcess(const std::vector<std::string>& argv) {
    // The pointers refer to the strings in argv, which outlive the call. The null at the end is
    // how posix_spawn finds the end of the list.
    std::vector<char*> pointers;
    for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The clock starts before the spawn and stops after the wait, so the time covers starting the
    // program, its run and its exit.
    const auto start = Clock::now();
    // No search through PATH happens here, so argv[0] has to be the path of a program; callers
    // reach unzip through /usr/bin/env for that reason.
    const int spawned = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself instead of setting errno, so the message is made
    // from its result.
    if (spawned != 0) Die("cannot run " + argv[0] + ": " + std::strerror(spawned));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line;
        // A create command may name 100000 files, so each argument is cut to 80 characters and the
        // whole line to 400.
        for (const std::string& arg : argv) line += (line.empty() ? "" : " ") + arg.substr(0, 80);
        Die("failed: " + line.substr(0, 400));
    }
    return seconds;
}

// A process to time, with what must be done (untimed) before each run of it.
struct ProcessRun {
    // The program's path first, then its arguments, as TimeProcess wants them.
    std::vector<std::string> argv;
    // May be left empty when the run needs no preparation.
    std::function<void()> prepare;
};

// The median wall time of each run, the runs taking turns one after the other `repeat` times,
// so that a run and its floor meet the machine in the same state.
std::vector<double> PairedMedians(int repeat, const std::vector<ProcessRun>& runs) {
    std::vector<std::vector<double>> times(runs.size());
    for (int r = 0; r < std::max(repeat, 1); ++r) {
        for (std::size_t k = 0; k < runs.size(); ++k) {
            // Done before TimeProcess starts its clock, so clearing old output costs the run
            // nothing.
            if (runs[k].prepare) runs[k].prepare();
            times[k].push_back(TimeProcess(runs[k].argv));
        }
    }
    std::vector<double> medians;
    for (std::vector<double>& each : times) {
        std::sort(each.begin(), each.end());
        // The callers pass odd counts, such as 2 x 5 + 1 = 11, so this is the true middle value,
        // here the sixth.
        medians.push_back(each[each.size() / 2]);
    }
    return medians;
}

// A program built beside this one.
std::string Beside(const char* name) {
    // The link /proc/self/exe leads to the running binary, so its neighbours are found whatever
    // the current directory is.
    return (fs::read_symlink("/proc/self/exe").parent_path() / name).string();
}

// The processors this process may run on.
std::vector<int> AllowedCpus() {
    // Sets that were restricted before the start, by taskset for instance, are respected: the list
    // holds just the processors the mask allows, in ascending order.
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) Die("cannot read the affinity mask");
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    }
    return cpus;
}

// Binds this process, and so every process it starts, to `threads` of the processors
// (0: all); as taskset -c 2,3 does for two, the first two are left to the rest of the system.
// Returns the processors as a list for the table's heading.
std::string BindTo(const std::vector<int>& allowed, std::size_t threads) {
    std::vector<int> chosen = allowed;
    if (threads > 0 && threads < allowed.size()) {
        // Skips two processors when enough remain, and fewer otherwise: 2 of 8 gives the third and
        // fourth, while 2 of 3 can skip only one. A count of 0, or one that reaches the number
        // allowed, takes them all.
        const std::size_t first = std::min<std::size_t>(2, allowed.size() - threads);
        chosen.assign(allowed.begin() + static_cast<std::ptrdiff_t>(first),
                      allowed.begin() + static_cast<std::ptrdiff_t>(first + threads));
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    std::string list;
    for (const int c : chosen) {
        CPU_SET(c, &set);
        list += (list.empty() ? "" : ",") + std::to_string(c);
    }
    // The mask applies to the calling thread, and threads and processes started from it afterwards
    // inherit it. Binding therefore has to come before the work that is measured.
    if (sched_setaffinity(0, sizeof set, &set) != 0) Die("cannot bind to processors " + list);
    return list;
}

// The file's directory as the floor reads it: where each stream lies and its declared size.
struct Stream {
    // Byte offset of the stream from the start of the file.
    std::size_t at = 0;
    // Length of the zlib stream in the file.
    std::size_t packed = 0;
    // Length after unpacking, as the directory declares it.
    std::size_t size = 0;
};

// Reads four bytes, lowest first: 78 56 34 12 gives 0x12345678. The top byte is widened to
// unsigned before its shift, as an int could not hold 0x80 or more shifted by 24.
std::uint32_t Get32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Expects a complete package such as BuildPackage writes and follows its numbers as they stand.
// The streams come back in directory order.
std::vector<Stream> Streams(std::span<const std::uint8_t> file) {
    // The first byte fixes where the directory starts: a value of 20 puts it at offset 30, with
    // the entry count in the four bytes from 22 and the records of 16 bytes each at 30, 46, 62 and
    // so on.
    const std::size_t directory = file[0] - 2u + 12;
    const std::uint32_t count = Get32(file.data() + directory - 8);
    std::vector<Stream> streams(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* record = file.data() + directory + 16 * i;
        // The record holds the size at 4, the packed length at 8 and the offset at 12, so the
        // fields are read in reverse to suit the order in Stream.
        streams[i] = {Get32(record + 12), Get32(record + 8), Get32(record + 4)};
    }
    return streams;
}

// The load floor: one read of the file and one uncompress per entry into its own buffer.
void LoadFloor(const std::string& path, std::vector<std::unique_ptr<std::uint8_t[]>>& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    fstat(fd, &info);
    std::unique_ptr<std::uint8_t[]> file(new std::uint8_t[static_cast<std::size_t>(info.st_size)]);
    std::size_t done = 0;
    // One read may return fewer bytes than asked for, so it is repeated until the size from fstat
    // is reached. A result of 0 before that means the file ended early, and the run stops.
    while (done < static_cast<std::size_t>(info.st_size)) {
        const ssize_t n =
            read(fd, file.get() + done, static_cast<std::size_t>(info.st_size) - done);
        if (n <= 0) Die("cannot read " + path);
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    const std::vector<Stream> streams = Streams({file.get(), done});
    out.resize(streams.size());
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const Stream& s = streams[i];
        // One byte more than declared, so that the buffer has room even for an entry of size 0.
        out[i].reset(new std::uint8_t[s.size + 1]);
        // uncompress takes the room through this variable and puts the unpacked length in it, so
        // it has to be set again for each entry.
        uLongf length = static_cast<uLongf>(s.size + 1);
        if (uncompress(out[i].get(), &length, file.get() + s.at, static_cast<uLong>(s.packed)) !=
            Z_OK) {
            Die("the floor cannot unpack entry " + std::to_string(i));
        }
    }
}

}  // namespace

// The floor for extraction: one open, write and close per entry, with no checks of names and no
// syncing. The folder must exist, and the entries must hold their unpacked data and plain file
// names, because each name is appended to the folder as it is.
void WriteLoop(const std::string& folder, const SkinPackage& package) {
    for (const SkinEntry& entry : package.entries) {
        const std::string path = folder + "/" + entry.name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        // A write that takes fewer bytes than asked counts as a failure here, so a finished loop
        // has written each file whole.
        if (fd < 0 || write(fd, entry.data.data(), entry.data.size()) !=
                          static_cast<ssize_t>(entry.data.size())) {
            Die("cannot write " + path);
        }
        close(fd);
    }
}

namespace {

// Sums the data held in memory, so it gives the unpacked total only for a package whose entries
// are unpacked, as LoadPackage's result is used here.
std::uint64_t UnpackedBytes(const SkinPackage& package) {
    std::uint64_t total = 0;
    for (const SkinEntry& entry : package.entries) total += entry.data.size();
    return total;
}

// Both values arrive from the probe in KiB and are stored in MiB.
struct Peak {
    double base = 0;  // resident before loading, MiB
    double peak = 0;  // the high-water mark after it
};

// The peak resident memory of "skntool verify" on the file, from skn_bench_loadprobe beside
// this program, which reports VmRSS before and VmHWM after from /proc.
Peak PeakLoad(const std::string& path) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) Die("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the writing end of the pipe, where the probe prints its
    // two numbers.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const std::string probe =
        (fs::read_symlink("/proc/self/exe").parent_path() / "skn_bench_loadprobe").string();
    // The probe is told this process's worker count, so that both load with the same number of
    // threads.
    const std::string threads = std::to_string(WorkerCount());
    const char* argv[] = {probe.c_str(), path.c_str(), threads.c_str(), nullptr};
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, probe.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own writing end; while it stayed open, the read loop below would
    // never see the end of the data.
    close(pipeEnds[1]);
    if (spawned != 0) Die("cannot run the memory probe");
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
    close(pipeEnds[0]);
    int status = 0;
    // Waiting comes after the pipe has been read to its end, so the child cannot hang on a full
    // pipe while the parent waits for it.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("the memory probe failed");
    Peak peak;
    std::istringstream in(text);
    in >> peak.base >> peak.peak;
    // From KiB to MiB: 51200 becomes 50.
    peak.base /= 1024;
    peak.peak /= 1024;
    return peak;
}

std::string Entries(std::size_t n) { return std::to_string(n) + " entries"; }

// Measures loading, saving, extracting and creating inside this process, each against a floor
// doing the bare system and zlib work. Later rows reuse earlier results: the loaded package feeds
// the save and the write loop, the saved file gives the save floor its bytes, and the load times
// go into the extract rows. The order of the blocks therefore matters.
void MeasurePackage(const Setting& s, std::vector<Row>& rows, bool peers) {
    const std::string corpus = Entries(s.files.size());
    const int repeat = s.repeat;

    std::unique_ptr<SkinPackage> loaded;
    // The package from the run before is dropped in the untimed step, so freeing it is not counted
    // and two packages are not held at once.
    const double load = Median(
        repeat, [&] { loaded.reset(); },
        [&] {
            auto package = std::make_unique<SkinPackage>();
            Check(LoadPackage(s.packagePath, *package), "load");
            loaded = std::move(package);
        });
    std::vector<std::unique_ptr<std::uint8_t[]>> floorOut;
    // Same arrangement as for the load: the old buffers go before the clock starts.
    const double loadFloor = Median(
        repeat, [&] { floorOut.clear(); }, [&] { LoadFloor(s.packagePath, floorOut); });
    floorOut.clear();
    rows.push_back(
        {"load (LoadPackage)", corpus, load, "read + uncompress per entry", loadFloor, "s", 1.1});

    // Median runs its work at least once, so a package is there, the one from the last load.
    const SkinPackage& package = *loaded;
    const double fileMiB = static_cast<double>(fs::file_size(s.packagePath)) / (1 << 20);
    const double unpackedMiB = static_cast<double>(UnpackedBytes(package)) / (1 << 20);
    const Peak peak = PeakLoad(s.packagePath);
    char label[64];
    std::snprintf(label, sizeof label, "skntool verify peak memory (%.1f MiB before)", peak.base);
    // With a 20 MiB file holding 60 MiB the limit is 1.2 x 80 + 10 = 106 MiB. It stands in the
    // floor column, and a goal ratio of 1.0 makes the row a plain upper bound.
    rows.push_back({label, corpus, peak.peak, "1.2 x (file + unpacked) + 10 MiB",
                    1.2 * (fileMiB + unpackedMiB) + 10, "MiB", 1.0});

    // Saving works on a copy, so the write loop further down still uses the package as it was
    // loaded.
    SkinPackage saving = package;
    const std::string savePath = s.folder + "/saved.skn";
    const double save = Median(repeat, {}, [&] { Check(SavePackage(savePath, saving), "save"); });
    // The floor writes the very bytes that SavePackage produced, so the two rows differ in work
    // and not in amount.
    const ByteBuffer image = ReadBytes(savePath);
    const std::string floorPath = s.folder + "/floor.skn";
    const double saveFloor = Median(repeat, {}, [&] {
        const int fd = open(floorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        // The fsync is part of the timed work: the floor also waits until the data has been handed
        // to the disk.
        if (fd < 0 || write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size()) ||
            fsync(fd) != 0) {
            Die("cannot write " + floorPath);
        }
        close(fd);
    });
    rows.push_back({"save (SavePackage)", corpus, save, "write the bytes + one fsync", saveFloor});

    const std::string out = s.folder + "/out";
    // Gives each extraction an empty folder, so that files are created every time and not
    // overwritten, and keeps the clearing out of the time.
    auto freshOut = [&] {
        fs::remove_all(out);
        fs::create_directory(out);
    };
    const double extract = Median(repeat, freshOut, [&] {
        RunCli({"extract", "-C", out, s.packagePath});
    });
    const double writeLoop = Median(repeat, freshOut, [&] { WriteLoop(out, package); });
    // The floor is the sum of two medians measured apart: reading and unpacking, then writing the
    // files.
    rows.push_back({"extract all (skntool extract -C)", corpus, extract,
                    "read + uncompress, open/write/close loop", loadFloor + writeLoop});
    // An estimate made by subtraction: the extract median less the load median leaves roughly the
    // time spent on writing.
    rows.push_back({"  its writing alone vs the loop", corpus, extract - load,
                    "open/write/close loop", writeLoop});

    // The output of the run before is still there when the next one starts, hence --force.
    std::vector<std::string> create = {"create", "--force", s.folder + "/created.skn"};
    create.insert(create.end(), s.filePaths.begin(), s.filePaths.end());
    const double created = Median(repeat, {}, [&] { RunCli(create); });
    const double compressFloor = Median(repeat, {}, [&] {
        for (const CorpusFile& file : s.files) {
            // compressBound gives the largest size the stream can reach, so compress cannot run
            // out of room even when the data does not shrink.
            uLongf length = compressBound(static_cast<uLong>(file.content.size()));
            std::unique_ptr<std::uint8_t[]> packed(new std::uint8_t[length]);
            compress(packed.get(), &length, file.content.data(),
                     static_cast<uLong>(file.content.size()));
            Clobber(packed.get());
        }
    });
    // The goal is at most 0.3 of the time that compressing the same contents takes on one thread.
    rows.push_back({"create (skntool create)", corpus, created, "single-thread compress",
                    compressFloor, "s", 0.3});

    if (peers) {
        const std::string zipPath = s.folder + "/corpus.zip";
        const std::string files = s.folder + "/files";
        // zip updates an archive it finds, which is different work from making one, so the old
        // file is removed before each run.
        const double zip = Median(
            repeat, [&] { fs::remove(zipPath); },
            [&] {
                // Changing into the folder first keeps the archive's names relative to it.
                if (!Shell("cd '" + files + "' && zip -q -6 -r '" + zipPath + "' ."))
                    Die("zip failed");
            });
        rows.push_back({"create (skntool create)", corpus, created, "zip -6 (process)", zip});
        // Reads the archive that the last zip run left, so this has to follow the zip measurement.
        const double unzip = Median(repeat, freshOut, [&] {
            if (!Shell("unzip -q -o '" + zipPath + "' -d '" + out + "'")) Die("unzip failed");
        });
        rows.push_back({"extract all (skntool extract -C)", corpus, extract, "unzip (process)",
                        unzip, "s", 1.0});
    }
    fs::remove_all(out);
}

// Whole processes, as a build script meets them: skntool against the one-thread floor
// (skn_bench_inflatefloor beside this program), unzip, zip and /bin/true, in paired runs.
void MeasureProcesses(const Setting& s, const std::string& skntool, std::vector<Row>& rows,
                      bool peers, bool fewCores) {
    const std::string corpus = Entries(s.files.size());
    // An odd number of runs gives a true middle value: a repeat of 5 makes 11.
    const int repeat = std::max(s.repeat, 1) * 2 + 1;
    const std::string out = s.folder + "/out";
    auto freshOut = [&] {
        fs::remove_all(out);
        fs::create_directory(out);
    };
    // The two processes alternate, and the results come back in the order given: skntool first,
    // the floor second.
    const std::vector<double> load =
        PairedMedians(repeat, {{{skntool, "verify", s.packagePath}, {}},
                               {{Beside("skn_bench_inflatefloor"), s.packagePath}, {}}});
    // The goal depends on the binding: 120 ms against a floor of 200 ms is 0.60, which meets the
    // goal on few cores and misses the 0.3 set for many.
    rows.push_back({"skntool verify (process)", corpus, load[0],
                    "one-thread uncompress per entry (process)", load[1], "s",
                    fewCores ? 0.6 : 0.3});

    std::vector<std::string> create = {skntool, "create", "--force", s.folder + "/created.skn"};
    create.insert(create.end(), s.filePaths.begin(), s.filePaths.end());
    if (peers) {
        const std::string zipPath = s.folder + "/corpus.zip";
        const std::string files = s.folder + "/files";
        // exec lets zip take the place of the shell, so no second process stays around for the
        // time measured. The archive of the last run remains for unzip below.
        const std::vector<double> created = PairedMedians(
            repeat,
            {{create, {}},
             {{"/bin/sh", "-c", "cd '" + files + "' && exec zip -q -6 -r '" + zipPath + "' ."},
              [&] { fs::remove(zipPath); }}});
        rows.push_back({"skntool create (process)", corpus, created[0], "zip -6 (process)",
                        created[1], "s", fewCores ? 0.4 : 0.1});
        // Both commands write to the same folder, and each finds it newly emptied because freshOut
        // runs before every single run.
        const std::vector<double> extracted = PairedMedians(
            repeat, {{{skntool, "extract", "-C", out, s.packagePath}, freshOut},
                     {{"/usr/bin/env", "unzip", "-q", "-o", zipPath, "-d", out}, freshOut}});
        rows.push_back({"skntool extract -C (process)", corpus, extracted[0], "unzip (process)",
                        extracted[1], "s", fewCores ? 0.5 : 0.4});
        fs::remove(zipPath);
    } else {
        const double created = PairedMedians(repeat, {{create, {}}})[0];
        // Without peers there is nothing to compare with: the floor of 0 makes PrintTable show a
        // ratio of 0 and no goal.
        rows.push_back({"skntool create (process)", corpus, created, "-", 0});
    }
    fs::remove_all(out);
}

// skntool starting, and listing a package of one entry, against a process that does nothing.
void MeasureStartUp(int repeat, const std::string& folder, const std::string& skntool,
                    std::vector<Row>& rows) {
    const std::string one = folder + "/one.skn";
    // The package holds a single small file, so the list run shows mostly the cost of starting up.
    WriteBytes(one, BuildPackage(MakeCorpus(1)));
    // These processes are very short, so they run far more often than the others: a repeat of 5
    // makes 101 runs of each.
    const std::vector<double> times = PairedMedians(
        std::max(repeat, 1) * 20 + 1,
        {{{skntool, "--version"}, {}}, {{skntool, "list", one}, {}}, {{"/bin/true"}, {}}});
    rows.push_back({"skntool --version (process)", "-", times[0], "/bin/true", times[2]});
    Row list{"skntool list (process)", "1 entry", times[1], "/bin/true", times[2]};
    // An absolute limit of 3 ms. PrintTable looks at it only when the row has no goal ratio.
    list.goalSeconds = 0.003;
    rows.push_back(list);
    fs::remove(one);
}

// A package of `count` entries of `size` bytes each, pseudo-random so that they stay their size
// packed, written to path without holding it whole.
void WriteLargePackage(const std::string& path, int count, std::size_t size) {
    // Holds the entries in packed form only; the unpacked content lives in one buffer that is
    // filled anew for each entry.
    std::vector<SkinEntry> entries;
    ByteBuffer content(size);
    // The start value is fixed, so each run writes the same bytes. It must not be 0, since
    // shifting and xoring zero gives zero for good. The state carries on from entry to entry, so
    // their contents differ.
    std::uint64_t state = 88172645463325252ull;
    for (int i = 0; i < count; ++i) {
        for (std::uint8_t& b : content) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            b = static_cast<std::uint8_t>(state);
        }
        ByteBuffer packed(compressBound(static_cast<uLong>(size)));
        // On entry the room in the buffer, after the call the length of the stream; the resize
        // below then cuts the buffer to it.
        uLongf length = static_cast<uLongf>(packed.size());
        // Level 1 is zlib's fastest; a higher one would cost time and gain nothing on data that
        // does not shrink.
        compress2(packed.data(), &length, content.data(), static_cast<uLong>(size), 1);
        packed.resize(length);
        SkinEntry entry;
        entry.name = "entry" + std::to_string(i) + ".bin";
        // The size is set by hand because no unpacked data is attached. It has to fit in 31 bits;
        // 16 MiB does.
        entry.size = static_cast<std::int32_t>(size);
        entry.packedData = std::move(packed);
        entries.push_back(std::move(entry));
    }
    SkinPackage package;
    ResetPackage(package);
    // Each entry is moved into the package, so its packed bytes are not held twice.
    for (SkinEntry& entry : entries) Check(AppendEntry(std::move(entry), package), "append");
    Check(SavePackage(path, package), "save");
}

// The high-water mark of resident memory of one run of argv, in MiB, as /usr/bin/time reports
// it: the rusage of a child spawned from here would count this process's memory, which the
// child shares until it runs the program.
double PeakOfProcess(const std::vector<std::string>& argv, const std::string& scratch) {
    // The report goes to a file with -o because TimeProcess throws away both output streams. The
    // program must be at /usr/bin/time; the callers check that before they come here.
    std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", scratch};
    timed.insert(timed.end(), argv.begin(), argv.end());
    TimeProcess(timed);
    std::ifstream report(scratch);
    double kib = 0;
    // The file holds the one number that %M stands for, the peak in KiB.
    report >> kib;
    fs::remove(scratch);
    return kib / 1024;
}

// A peak-memory row of argv whose goal is 64 MiB and `held` times the largest entry (2: an
// entry packed and unpacked; 4: that twice), for commands whose memory follows the largest
// entry rather than the package.
Row EntryBoundPeak(const char* work, const std::string& corpus,
                   const std::vector<std::string>& argv, const std::string& scratch,
                   std::size_t largestEntry, int held) {
    const double entryMiB = static_cast<double>(largestEntry) / (1 << 20);
    char goal[64];
    // The text spells out the same sum as the limit below: 16 MiB entries give 64 + 2 x 16 = 96
    // MiB when held is 2, and 64 + 4 x 16 = 128 MiB when it is 4.
    std::snprintf(goal, sizeof goal, "64 MiB + %s%.0f MiB entry", held == 4 ? "2 x 2 x " : "2 x ",
                  entryMiB);
    return {work, corpus, PeakOfProcess(argv, scratch), goal, 64 + held * entryMiB, "MiB", 1.0};
}

// list and info of a package of large entries read its header, directory and names, and info
// the streams a piece at a time, so that neither time nor memory follows the entries' size.
void MeasureLargePackage(int repeat, const std::string& path, const std::string& skntool,
                         const std::string& corpus, std::size_t largestEntry,
                         std::vector<Row>& rows) {
    const std::vector<double> times = PairedMedians(
        std::max(repeat, 1) * 2 + 1,
        {{{skntool, "list", path}, {}}, {{skntool, "info", path}, {}}, {{"/bin/true"}, {}}});
    Row list{"skntool list (process)", corpus, times[0], "/bin/true", times[2]};
    // Listing must finish within 50 ms; the ratio to /bin/true is shown beside it without being
    // judged.
    list.goalSeconds = 0.05;
    rows.push_back(list);
    rows.push_back({"skntool info (process)", corpus, times[1], "/bin/true", times[2]});
    // The rows below need that program for their numbers; without it the table simply ends with
    // the times.
    if (!fs::exists("/usr/bin/time")) return;
    rows.push_back({"skntool list peak memory", corpus,
                    PeakOfProcess({skntool, "list", path}, path + ".peak"), "16 MiB", 16, "MiB",
                    1.0});
    rows.push_back({"skntool info peak memory", corpus,
                    PeakOfProcess({skntool, "info", path}, path + ".peak"), "64 MiB", 64, "MiB",
                    1.0});
    // verify, extract and check hold a few entries at a time, however large the package.
    const std::string peak = path + ".peak";
    rows.push_back(EntryBoundPeak("skntool verify peak memory", corpus, {skntool, "verify", path},
                                  peak, largestEntry, 2));
    const std::string out = path + ".out";
    // A stopped run in a folder given with --dir may have left files here, so the folder is
    // cleared before use.
    fs::remove_all(out);
    fs::create_directory(out);
    rows.push_back(EntryBoundPeak("skntool extract peak memory", corpus,
                                  {skntool, "extract", "-C", out, path}, peak, largestEntry, 2));
    // The extracted files go before unpack is measured, which is given the same path and makes the
    // folder itself.
    fs::remove_all(out);
    rows.push_back(EntryBoundPeak("skntool check peak memory", corpus, {skntool, "check", path},
                                  peak, largestEntry, 2));
    // unpack holds, beside each entry in hand, the file made of it.
    rows.push_back(EntryBoundPeak("skntool unpack peak memory", corpus,
                                  {skntool, "unpack", path, out}, peak, largestEntry, 4));
    fs::remove_all(out);
    // diff holds a pair at a time, an entry of each package.
    rows.push_back(EntryBoundPeak("skntool diff peak memory", corpus, {skntool, "diff", path, path},
                                  peak, largestEntry, 4));
}

// verify of a package of twice as many large entries, and create of its entries as files:
// memory follows the largest entry, not the package.
void MeasureLargerPackage(const std::string& path, const std::string& skntool,
                          const std::string& corpus, std::size_t largestEntry,
                          std::vector<Row>& rows) {
    if (!fs::exists("/usr/bin/time")) return;
    rows.push_back(EntryBoundPeak("skntool verify peak memory", corpus, {skntool, "verify", path},
                                  path + ".peak", largestEntry, 2));
    const std::string files = path + ".files";
    fs::remove_all(files);
    fs::create_directory(files);
    // Extracting is preparation here, not a measurement: it provides the files that create packs
    // again.
    TimeProcess({skntool, "extract", "-C", files, path});
    std::vector<std::string> create = {skntool, "create", "--force", path + ".created"};
    // The directory is read in no particular order, so the paths are sorted afterwards to give
    // create the same command on each run.
    for (const auto& entry : fs::directory_iterator(files)) create.push_back(entry.path());
    // The first four elements are the program, the command, the flag and the output path, and must
    // keep their places. The rest is sorted as text, so entry10.bin comes before entry2.bin.
    std::sort(create.begin() + 4, create.end());
    rows.push_back(EntryBoundPeak("skntool create peak memory", corpus, create, path + ".peak",
                                  largestEntry, 2));
    fs::remove(path + ".created");
    fs::remove_all(files);
}

// The folder round trip of pictures of 724 x 724 (1 MiB each) as whole processes: unpack
// against unzip of the same .B15 files, pack of the folder against zip -6 of it, and the
// memory of unpack, pack, diff and create, which hold a few pictures at a time.
void MeasurePictureFolder(int repeat, const std::string& root, const std::string& skntool,
                          std::size_t timed, std::size_t many, bool peers, std::vector<Row>& rows) {
    // 724 x 724 pixels of two bytes are 1048352 bytes, just under 1 MiB.
    constexpr unsigned kSide = 724;
    const std::string folder = root + "/pictures";
    // The smaller set serves the timings and the larger one the memory rows. If the two counts
    // were equal, both parts would run, and run twice.
    for (const std::size_t count : {timed, many}) {
        const std::string corpus = std::to_string(count) + " pictures of 724 x 724";
        // Each round starts from an empty folder, so nothing from the smaller set gets into the
        // larger.
        fs::remove_all(folder);
        fs::create_directories(folder + "/files");
        std::vector<std::string> create = {skntool, "create", "--force", folder + "/p.skn"};
        for (std::size_t i = 0; i < count; ++i) {
            char name[48];
            // Padding to four digits makes the names sort in number order: p0009 before p0010.
            std::snprintf(name, sizeof name, "/files/p%04zu.B15", i);
            WriteBytes(folder + name,
                       B15Picture(kSide, kSide, static_cast<unsigned>(i) * 7919u + 1u));
            create.push_back(folder + name);
        }
        TimeProcess(create);
        const std::string package = folder + "/p.skn";
        const std::string unpacked = folder + "/unpacked";
        const std::string out = folder + "/out";
        // Returns a function that removes the folder. The path is captured by value, because the
        // reference may be gone by the time PairedMedians calls it.
        const auto fresh = [](const std::string& dir) { return [dir] { fs::remove_all(dir); }; };
        const auto freshOut = [out] {
            fs::remove_all(out);
            fs::create_directory(out);
        };
        if (count == timed && peers) {
            const std::string zipPath = folder + "/p.zip";
            // Made once and untimed: the archive is only the input for the unzip run.
            if (!Shell("cd '" + folder + "/files' && zip -q -6 -r '" + zipPath + "' ."))
                Die("zip failed");
            const int runs = std::max(repeat, 1) * 2 + 1;
            // unpack starts with no target folder at all, unzip with an empty one, and both
            // clearings are untimed.
            const std::vector<double> unpack = PairedMedians(
                runs, {{{skntool, "unpack", package, unpacked}, fresh(unpacked)},
                       {{"/usr/bin/env", "unzip", "-q", "-o", zipPath, "-d", out}, freshOut}});
            rows.push_back({"skntool unpack (process)", corpus, unpack[0],
                            "unzip of the .B15 files (process)", unpack[1], "s", 1.0});
            fs::remove_all(unpacked);
            // Leaves one fresh unpacked folder, which both pack and zip read in the runs below.
            TimeProcess({skntool, "unpack", package, unpacked});
            const std::string folderZip = folder + "/unpacked.zip";
            // Removing the old result before each run makes pack build a new package and zip a new
            // archive, instead of working on an existing one.
            const std::vector<double> pack = PairedMedians(
                runs, {{{skntool, "pack", unpacked, folder + "/packed.skn"},
                        [&] { fs::remove(folder + "/packed.skn"); }},
                       {{"/bin/sh", "-c",
                         "cd '" + unpacked + "' && exec zip -q -6 -r '" + folderZip + "' ."},
                        [&] { fs::remove(folderZip); }}});
            rows.push_back({"skntool pack, new package (process)", corpus, pack[0],
                            "zip -6 of the folder (process)", pack[1], "s", 1.0});
            fs::remove(zipPath);
            fs::remove(folderZip);
        }
        if (count == many && fs::exists("/usr/bin/time")) {
            constexpr std::size_t kPicture = std::size_t{1} << 20;
            const std::string peak = package + ".peak";
            fs::remove_all(unpacked);
            // Each thread holds a picture, its image (twice its bytes) and its PNG.
            const double threads = static_cast<double>(WorkerCount());
            char unpackGoal[64];
            std::snprintf(unpackGoal, sizeof unpackGoal, "64 MiB + %.0f threads x 4 x 1 MiB",
                          threads);
            // The limit grows with the workers: 8 threads allow 64 + 4 x 8 = 96 MiB, however many
            // pictures the package has.
            rows.push_back({"skntool unpack peak memory", corpus,
                            PeakOfProcess({skntool, "unpack", package, unpacked}, peak), unpackGoal,
                            64 + 4 * threads, "MiB", 1.0});
            fs::remove(folder + "/packed.skn");
            // Packs the folder that the unpack run just before has written, so the two must stay
            // in this order.
            rows.push_back(EntryBoundPeak("skntool pack peak memory", corpus,
                                          {skntool, "pack", unpacked, folder + "/packed.skn"}, peak,
                                          kPicture, 4));
            // Compares the first package with the one pack has just made from it, which therefore
            // has to exist by now.
            rows.push_back(EntryBoundPeak("skntool diff peak memory", corpus,
                                          {skntool, "diff", package, folder + "/packed.skn"}, peak,
                                          kPicture, 4));
            // Element 3 is the output path. It is changed so that the package the other commands
            // read is not overwritten.
            create[3] = folder + "/created.skn";
            rows.push_back(
                EntryBoundPeak("skntool create peak memory", corpus, create, peak, kPicture, 4));
        }
    }
    fs::remove_all(folder);
}

void MeasureDrawing(int repeat, std::vector<Row>& rows, int width, int height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    const ByteBuffer b15 =
        B15Picture(static_cast<unsigned>(width), static_cast<unsigned>(height), 7);
    const ByteBuffer tgf =
        TgfPicture(static_cast<unsigned>(width), static_cast<unsigned>(height), 7);
    // Drawing is short, so it repeats more often: a repeat of 5 asks for 41 runs, which
    // MedianByTurns rounds up to 44.
    const int drawRepeat = std::max(repeat, 1) * 8 + 1;

    // The plain pass: every pixel of a surface of the same size written once.
    std::vector<Rgb> plain(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Both formats draw on this one surface, run after run, so its making is not timed.
    PixelBuffer surface({240, 240, 240});
    const std::vector<double> times =
        MedianByTurns(drawRepeat, {[&] {
                                       for (std::size_t i = 0; i < plain.size(); ++i) {
                                           plain[i] = {static_cast<std::uint8_t>(i),
                                                       static_cast<std::uint8_t>(i >> 8),
                                                       static_cast<std::uint8_t>(i >> 16)};
                                       }
                                       Clobber(plain.data());
                                   },
                                   [&] { Check(DrawB15(surface, b15), "DrawB15"); },
                                   [&] { Check(DrawTgf(surface, tgf), "DrawTgf"); }});
    // The times follow the order of the works above: the plain pass, then B15, then TGF.
    const double floor = times[0];
    const double b15Time = times[1];
    const double tgfTime = times[2];
    rows.push_back(
        {"draw B15 (PixelBuffer)", size, b15Time, "one pass writing every pixel", floor, "s", 3.0});
    rows.push_back(
        {"draw TGF (PixelBuffer)", size, tgfTime, "one pass writing every pixel", floor, "s", 3.0});
    // The same two pictures go to the Qt measurement, and its rows join the same table.
    for (Row& row : MeasureQtDrawing(drawRepeat, b15, tgf, width, height)) {
        rows.push_back(std::move(row));
    }
}

// Picks unit and precision by size: 0.0042 becomes 4.20 ms, 0.25 becomes 250.0 ms and 1.5 becomes
// 1.50 s.
std::string Seconds(double s) {
    char text[32];
    if (s < 0.01) {
        std::snprintf(text, sizeof text, "%.2f ms", s * 1000);
    } else if (s < 1) {
        std::snprintf(text, sizeof text, "%.1f ms", s * 1000);
    } else {
        std::snprintf(text, sizeof text, "%.2f s", s);
    }
    return text;
}

// Times go through Seconds to find a fitting unit; other values keep theirs, with one decimal.
std::string Amount(double value, const std::string& unit) {
    if (unit == "s") return Seconds(value);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, unit.c_str());
    return text;
}

// Prints a Markdown table, one line per row. A goal ratio takes precedence over a goal in seconds,
// and a row with neither shows a dash.
void PrintTable(const std::vector<Row>& rows) {
    std::printf("| work | corpus | time | floor or peer | its time | ratio | goal |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        // A row without a floor has 0 there; the test avoids dividing by it and shows 0.00x.
        const double ratio = row.floor > 0 ? row.value / row.floor : 0;
        std::string goal = "-";
        if (row.goalRatio > 0) {
            char text[48];
            std::snprintf(text, sizeof text, "<= %.2gx: %s", row.goalRatio,
                          ratio <= row.goalRatio ? "met" : "MISSED");
            goal = text;
        } else if (row.goalSeconds > 0) {
            goal = "<= " + Seconds(row.goalSeconds) + ": " +
                   (row.value <= row.goalSeconds ? "met" : "MISSED");
        }
        std::printf("| %s | %s | %s | %s | %s | %.2fx | %s |\n", row.work.c_str(),
                    row.corpus.c_str(), Amount(row.value, row.unit).c_str(), row.floorName.c_str(),
                    Amount(row.floor, row.unit).c_str(), ratio, goal.c_str());
    }
}

// Prepares one corpus on disk in both shapes: loose files for the commands that create, and a
// package for those that read. The folder is emptied first, so leftovers cannot mix in.
Setting MakeSetting(const std::string& root, std::size_t entries, int repeat) {
    Setting s;
    s.repeat = repeat;
    s.folder = root + "/corpus" + std::to_string(entries);
    fs::remove_all(s.folder);
    fs::create_directories(s.folder + "/files");
    // The seed is left at its default, so the same number of entries gives the same files in each
    // run.
    s.files = MakeCorpus(entries);
    for (const CorpusFile& file : s.files) {
        // The paths are in the same order as the files, so create receives the entries in the
        // order BuildPackage packs them.
        s.filePaths.push_back(s.folder + "/files/" + file.name);
        WriteBytes(s.filePaths.back(), file.content);
    }
    s.packagePath = s.folder + "/corpus.skn";
    WriteBytes(s.packagePath, BuildPackage(s.files));
    return s;
}

struct Arguments {
    // One corpus is built and measured for each number.
    std::vector<std::size_t> entries;
    int repeat = 5;
    std::vector<std::size_t> threads;  // one table each; 0 is all cores
    // Stays empty without --dir; RunnerMain then makes a scratch folder and removes it at the end.
    std::string folder;
    // Path of the skntool program that the process measurements start.
    std::string skntool;
    bool quick = false;
    // Size of the pictures in the drawing rows; no option sets it, just the quick run makes it
    // smaller.
    int width = 1024;
    int height = 768;
};

// Collects the options first and fills in the defaults afterwards, so their order on the command
// line does not matter. An unknown option or a missing value ends the run before any folder has
// been made.
Arguments Parse(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves the loop's index on to the value, so that the value is not read as an option in
        // the next round.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Die(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--entries") {
            a.entries.push_back(std::stoul(value()));
        } else if (arg == "--repeat") {
            a.repeat = std::stoi(value());
        } else if (arg == "--threads") {
            a.threads.push_back(std::stoul(value()));
        } else if (arg == "--skntool") {
            a.skntool = value();
        } else if (arg == "--dir") {
            a.folder = value();
        } else if (arg == "--quick") {
            a.quick = true;
        } else {
            Die("unknown argument " + arg +
                "; usage: skn_bench_runner [--entries N]... [--repeat R] [--threads N]... "
                "[--dir FOLDER] [--skntool PATH] [--quick]");
        }
    }
    // A quick run overrides --repeat but keeps numbers given with --entries and --threads. It must
    // come before the general defaults, which would otherwise put the large corpora in place of
    // the 300 entries.
    if (a.quick) {
        if (a.entries.empty()) a.entries = {300};
        a.repeat = 1;
        a.width = 256;
        a.height = 192;
    }
    if (a.entries.empty()) a.entries = {10000, 100000};
    if (a.threads.empty()) a.threads = {2, 0};
    if (a.skntool.empty()) a.skntool = SKN_SKNTOOL_PATH;
    return a;
}

}  // namespace

// Measures everything first and prints the tables at the end. The corpora form the outer loop, so
// each is built once and measured under each thread setting; the rows are gathered per setting.
// The work that does not depend on a corpus follows in a second loop.
int RunnerMain(int argc, char** argv) {
    const Arguments a = Parse(argc, argv);
    std::string root = a.folder;
    if (root.empty()) {
        std::string pattern = (fs::temp_directory_path() / "skn-bench-XXXXXX").string();
        // mkdtemp replaces the six X in place, so it needs the writable buffer of a string that is
        // not const.
        if (!mkdtemp(pattern.data())) Die("cannot make a scratch folder");
        // Set at once, so that any failure from here on removes the folder.
        gMadeFolder = pattern;
        root = pattern;
    }
    // The quick run does not even look for the programs; both must be there, as the unzip rows
    // read what zip wrote.
    const bool peers = !a.quick && HaveProgram("zip") && HaveProgram("unzip");
    // Read before the first binding: afterwards the mask would hold just the chosen processors,
    // and later settings could not get the others back.
    const std::vector<int> allowed = AllowedCpus();

    std::vector<std::string> tables;
    std::string corpora;
    // One list of rows for each thread setting, at the same index as in a.threads.
    std::vector<std::vector<Row>> rows(a.threads.size());
    for (const std::size_t entries : a.entries) {
        const Setting s = MakeSetting(root, entries, a.repeat);
        std::size_t unpacked = 0;
        for (const CorpusFile& file : s.files) unpacked += file.content.size();
        char line[160];
        std::snprintf(line, sizeof line,
                      "corpus of %zu entries: a %.1f MB package holding %.1f MB\n", entries,
                      static_cast<double>(fs::file_size(s.packagePath)) / 1e6,
                      static_cast<double>(unpacked) / 1e6);
        // Goes to standard error right away as a sign of progress and is kept for the report, so
        // standard output holds nothing but the final result.
        std::fputs(line, stderr);
        corpora += line;
        for (std::size_t t = 0; t < a.threads.size(); ++t) {
            // Comes before the measurements, since the processes they start inherit the binding.
            BindTo(allowed, a.threads[t]);
            // The worker count follows the binding, as it does under taskset; the goals are
            // looser on a laptop's two cores than on many.
            const bool fewCores = a.threads[t] != 0 && a.threads[t] <= 2;
            MeasureProcesses(s, a.skntool, rows[t], peers, fewCores);
            MeasurePackage(s, rows[t], peers);
            for (Row& row : MeasureEditor(s)) rows[t].push_back(std::move(row));
            for (Row& row : MeasureFolder(s)) rows[t].push_back(std::move(row));
        }
        // Removed before the next corpus is built, so only one takes up space at a time.
        fs::remove_all(s.folder);
    }
    // 32 entries of 16 MiB, or of 1 MiB for a quick run.
    const std::string large = root + "/large.skn";
    // A shift by 20 multiplies by 1048576, so these are 1 MiB and 16 MiB in bytes.
    const std::size_t largeEntry = a.quick ? std::size_t{1} << 20 : std::size_t{16} << 20;
    WriteLargePackage(large, 32, largeEntry);
    const std::string largeCorpus = "32 x " + std::to_string(largeEntry >> 20) + " MiB";
    // Twice as many: 1 GiB, or 64 MiB for a quick run.
    const std::string larger = root + "/larger.skn";
    WriteLargePackage(larger, 64, largeEntry);
    const std::string largerCorpus = "64 x " + std::to_string(largeEntry >> 20) + " MiB";
    for (std::size_t t = 0; t < a.threads.size(); ++t) {
        // The list that comes back goes into the heading of this setting's table.
        const std::string cpus = BindTo(allowed, a.threads[t]);
        MeasureStartUp(a.repeat, root, a.skntool, rows[t]);
        MeasureLargePackage(a.repeat, large, a.skntool, largeCorpus, largeEntry, rows[t]);
        MeasureLargerPackage(larger, a.skntool, largerCorpus, largeEntry, rows[t]);
        MeasurePictureFolder(a.repeat, root, a.skntool, a.quick ? 20 : 200, a.quick ? 40 : 1000,
                             peers, rows[t]);
        MeasureDrawing(a.repeat, rows[t], a.width, a.height);
        const std::string name =
            a.threads[t] == 0 ? "all cores" : std::to_string(a.threads[t]) + " threads";
        // Built while the binding still holds, so that WorkerCount gives the number for this table
        // and not for the last one.
        tables.push_back("\n" + name + ": processors " + cpus + ", " +
                         std::to_string(WorkerCount()) + " worker threads\n\n");
    }
    // Back to all the processors that were allowed at the start.
    BindTo(allowed, 0);
    // With --dir the folder itself stays, so the two large packages are deleted one by one.
    fs::remove(large);
    fs::remove(larger);

    if (!gMadeFolder.empty()) fs::remove_all(gMadeFolder);
    std::printf("%s%u hardware threads, median of %d runs (processes: of %d paired runs)\n",
                corpora.c_str(), std::thread::hardware_concurrency(), a.repeat,
                std::max(a.repeat, 1) * 2 + 1);
    // The headings and the rows share the index of the thread setting, which pairs each table with
    // its binding.
    for (std::size_t t = 0; t < a.threads.size(); ++t) {
        std::fputs(tables[t].c_str(), stdout);
        PrintTable(rows[t]);
    }
    return 0;
}

}  // namespace skn::bench
