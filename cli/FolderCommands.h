#pragma once

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "pictures/ImageFileCodec.h"

namespace skn::cli {

// What the folder commands are asked for besides their operands.
struct FolderOptions {
    bool force = false;    // unpack: write into a folder that is not empty; pack: replace
    bool quiet = false;    // no summary line
    bool verbose = false;  // each file written (unpack) or entry packed (pack), one a line
    bool git = false;      // unpack: write a .gitattributes too (GitAttributesText)
    // unpack: --exclude patterns, whose entries stay out of the folder (and so of what pack
    // builds from it).
    std::vector<std::string> exclude{};
};

// What `unpack --git` writes as the folder's .gitattributes: git keeps every file's bytes
// (no line-end conversion, which would change an untouched text) and shows PNGs as binary.
std::string GitAttributesText();

// Writes the package's entries into the folder with its manifest (UnpackPackage), naming each
// file written as FOLDER/FILE when verbose, with `git` a .gitattributes too (refused before
// anything is written when an entry's file would take its name), then prints "unpacked N entries
// into DIR" unless quiet. Returns an exit status after reporting any failure.
ExitStatus UnpackToFolder(const std::string& package, const std::string& folder,
                          const FolderOptions& options, const ImageFileCodec& codec,
                          std::ostream& out, std::ostream& err);

// Builds the package from the folder (PackFolder, the PACKAGE it replaces lending its streams)
// and writes it atomically, naming each entry
// of it in order when verbose, then prints "PACKAGE: K kept, C changed, A added, R removed"
// unless quiet. An existing PACKAGE is replaced only with `force`; a PACKAGE inside the folder
// is refused, since it would become an entry. Returns an exit status after reporting any
// failure; a failed build leaves PACKAGE as it was.
ExitStatus PackFolderTo(const std::string& folder, const std::string& package,
                        const FolderOptions& options, const ImageFileCodec& codec,
                        std::ostream& out, std::ostream& err);

struct WatchOptions {
    // How long the folder must stay unchanged after a change before it is built again.
    std::chrono::milliseconds settle{400};
    // How often the folder is looked at where the kernel does not tell of changes (inotify
    // refused, or the folder gone and not yet back).
    std::chrono::milliseconds poll{100};
    // Set to stop watching (by SIGINT in the program, by a test directly); looked at within
    // a quarter of a second.
    const std::atomic<bool>* stop = nullptr;
    // False looks every `poll` as if inotify were refused, to test that way.
    bool kernelEvents = true;
};

// PackFolderTo once (replacing PACKAGE as `options.force` allows), then again each time the
// folder's files have changed and settled, until `watch.stop` is set. The kernel tells of the
// changes (inotify), so an idle watch costs nothing; the folder is looked at every
// `watch.poll` only where it cannot. a later build may
// replace the package it wrote. Each good build prints what PackFolderTo prints (quiet: nothing);
// a failed one is reported on `err` with "(kept the last good package)" and changes nothing
// on disk. Returns 0 when stopped.
ExitStatus WatchFolder(const std::string& folder, const std::string& package,
                       const FolderOptions& options, const ImageFileCodec& codec,
                       const WatchOptions& watch, std::ostream& out, std::ostream& err);

// "unpack [--force] PACKAGE DIR" and "pack [--force] [--watch] DIR PACKAGE", with Qt's image
// files; pack --watch stops at SIGINT or SIGTERM.
Command UnpackCommand();
Command PackCommand();

}  // namespace skn::cli
