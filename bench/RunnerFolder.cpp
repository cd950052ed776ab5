// The runner's rows of unpack and pack, each beside the commands a user ran before them on the
// same entries: extract + export, and create + import.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "bench/Runner.h"
#include "cli/Cli.h"
#include "cli/FolderCommands.h"
#include "cli/PictureCommands.h"
#include "document/FolderManifest.h"

namespace skn::bench {

namespace {

namespace fs = std::filesystem;

void RunTool(const std::vector<std::string>& args) {
    static const cli::CommandTable table = [] {
        cli::CommandTable commands = cli::BuiltinCommands();
        commands.Add(cli::ExportCommand());
        commands.Add(cli::ImportCommand());
        commands.Add(cli::UnpackCommand());
        commands.Add(cli::PackCommand());
        return commands;
    }();
    std::ostringstream out, err;
    if (cli::Run(table, args, out, err) != cli::kExitSuccess) {
        std::fprintf(stderr, "skn_bench_runner: skntool %s failed: %s", args[0].c_str(),
                     err.str().c_str());
        std::exit(1);
    }
}

bool IsPicture(const std::string& name) {
    const std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : name;
    return tail == ".B15" || tail == ".TGF" || tail == ".b15" || tail == ".tgf";
}

void Fresh(const std::string& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

}  // namespace

std::vector<Row> MeasureFolder(const Setting& s) {
    const std::string corpus = std::to_string(s.files.size()) + " entries";
    const std::string extracted = s.folder + "/extracted";
    const std::string exported = s.folder + "/exported";
    const std::string unpacked = s.folder + "/unpacked";
    const std::string created = s.folder + "/created.skn";
    const std::string packed = s.folder + "/packed.skn";
    const std::string plain = s.folder + "/plain.skn";

    // The loose files that are not pictures go in by create; the pictures by import, as PNG.
    std::vector<std::string> create = {"create", "--force", created};
    for (const std::string& path : s.filePaths) {
        if (!IsPicture(path)) create.push_back(path);
    }
    Fresh(exported);
    RunTool({"export", "-C", exported, s.packagePath});
    std::vector<std::string> import = {"import", created};
    for (const auto& entry : fs::directory_iterator(exported)) import.push_back(entry.path());
    Fresh(unpacked);
    RunTool({"unpack", "--force", s.packagePath, unpacked});
    // Create of the same files as the folder holds, the goal for an untouched pack.
    std::vector<std::string> createFolder = {"create", "--force", plain};
    for (const auto& entry : fs::directory_iterator(unpacked)) {
        if (entry.path().filename() != kManifestFileName) createFolder.push_back(entry.path());
    }

    // Onto its package, as the round trip and --watch go, the unchanged entries keep their
    // streams; a new package has every entry packed again.
    const std::string fresh = s.folder + "/fresh.skn";
    fs::copy_file(s.packagePath, packed, fs::copy_options::overwrite_existing);
    const std::vector<double> times =
        MedianByTurns(s.repeat,
                      {[&] {
                           Fresh(unpacked);
                           RunTool({"unpack", "--force", s.packagePath, unpacked});
                       },
                       [&] {
                           Fresh(extracted);
                           Fresh(exported);
                           RunTool({"extract", "-C", extracted, s.packagePath});
                           RunTool({"export", "-C", exported, s.packagePath});
                       },
                       [&] {
                           RunTool({"pack", "--force", unpacked, packed});
                       },
                       [&] {
                           RunTool(create);
                           RunTool(import);
                       },
                       [&] { RunTool(createFolder); },
                       [&] {
                           RunTool({"pack", unpacked, fresh});
                       }},
                      {{}, {}, {}, {}, {}, [&] { fs::remove(fresh); }});
    fs::remove_all(extracted);
    fs::remove_all(exported);
    fs::remove_all(unpacked);
    return {
        {"unpack (skntool unpack)", corpus, times[0], "extract + export (skntool)", times[1], "s",
         1.0},
        {"pack, untouched, onto its package", corpus, times[2], "create + import (skntool)",
         times[3], "s", 1.0},
        {"pack, untouched, onto its package", corpus, times[2], "create of the folder's files",
         times[4], "s", 1.0},
        {"pack, untouched, new package", corpus, times[5], "create of the folder's files",
         times[4]},
    };
}

}  // namespace skn::bench
