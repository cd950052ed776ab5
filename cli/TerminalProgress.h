#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

namespace skn::cli {

// A progress line such as "unpack: 120/1000 entries" on standard error while a command
// works, as archivers show one: only when `err` is std::cerr, standard error is a terminal
// and the command is not quiet, so that a pipe, a file or a test gets the same bytes as
// without it. The line is written over in place, at most ten times a second, and cleared by
// Clear or when it is destroyed; nothing may be written to standard error while it is shown.
// Advance is called one call at a time and never stops the work; it takes the counts that
// the document flows' steps tell (ExtractPlanned, UnpackPackage, PackFolder).
class TerminalProgress {
  public:
    // `what` leads the line ("unpack"); `unit` follows the counts ("entries").
    TerminalProgress(std::ostream& err, bool quiet, std::string what, std::string unit,
                     std::size_t total = 0);
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    // True when the line is shown at all.
    bool shown() const { return shown_; }
    // Shows `done` of the total; the first call shows at once, later ones when a tenth of a
    // second has passed since the line was last written. Returns true.
    bool Advance(std::size_t done);
    // As Advance, with the total learnt on the way.
    void Advance(std::size_t done, std::size_t total);
    // Takes the line off the terminal; a later Advance shows it again.
    void Clear();

  private:
    std::ostream& err_;
    bool shown_ = false;
    std::string what_;
    std::string unit_;
    std::size_t total_ = 0;
    std::size_t written_ = 0;  // the length of the line on the terminal, 0 for none
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace skn::cli
