#pragma once

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>

#include "cli/Cli.h"
#include "pictures/ImageFileCodec.h"

namespace skn::cli {

// Writes the package's entries into the folder with its manifest (UnpackPackage) and prints
// "unpacked N entries into DIR". Returns an exit status after reporting any failure.
int UnpackToFolder(const std::string& package, const std::string& folder, bool force,
                   const ImageFileCodec& codec, std::ostream& out, std::ostream& err);

// Builds the package from the folder (PackFolder) and writes it atomically, then prints
// "PACKAGE: K kept, C changed, A added, R removed". An existing PACKAGE is replaced only
// with `force`; a PACKAGE inside the folder is refused, since it would become an entry.
// Returns an exit status after reporting any failure; a failed build leaves PACKAGE as it was.
int PackFolderTo(const std::string& folder, const std::string& package, bool force,
                 const ImageFileCodec& codec, std::ostream& out, std::ostream& err);

struct WatchOptions {
    // How long the folder must stay unchanged after a change before it is built again.
    std::chrono::milliseconds settle{400};
    // How often the folder is looked at.
    std::chrono::milliseconds poll{100};
    // Set to stop watching (by SIGINT in the program, by a test directly).
    const std::atomic<bool>* stop = nullptr;
};

// PackFolderTo once (replacing PACKAGE as `force` allows), then again each time the folder's
// files have changed and settled, one line each, until `options.stop` is set; a later build
// may replace the package it wrote. A failed build is reported with "(kept the last good
// package)" and changes nothing on disk. Returns 0 when stopped after a good first build.
int WatchFolder(const std::string& folder, const std::string& package, bool force,
                const ImageFileCodec& codec, const WatchOptions& options, std::ostream& out,
                std::ostream& err);

// "unpack [--force] PACKAGE DIR" and "pack [--force] [--watch] DIR PACKAGE", with Qt's image
// files; pack --watch stops at SIGINT or SIGTERM.
Command UnpackCommand();
Command PackCommand();

}  // namespace skn::cli
