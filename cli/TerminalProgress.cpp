#include "cli/TerminalProgress.h"

#include <unistd.h>

#include <iostream>
#include <utility>

namespace skn::cli {

TerminalProgress::TerminalProgress(std::ostream& err, bool quiet, std::string what,
                                   std::string unit, std::size_t total)
    : err_(err),
      shown_(!quiet && &err == &std::cerr && ::isatty(STDERR_FILENO) == 1),
      what_(std::move(what)),
      unit_(std::move(unit)),
      total_(total) {}

TerminalProgress::~TerminalProgress() { Clear(); }

bool TerminalProgress::Advance(std::size_t done) {
    if (!shown_) return true;
    // A clock check, not a timer: the work never waits for the line.
    const auto now = std::chrono::steady_clock::now();
    if (written_ > 0 && now - last_ < std::chrono::milliseconds(100)) return true;
    last_ = now;
    std::string line = what_ + ": " + std::to_string(done) + "/" + std::to_string(total_);
    if (!unit_.empty()) line += " " + unit_;
    // Spaces over what a longer line left, rather than an escape that a dumb terminal shows.
    if (line.size() < written_) line.append(written_ - line.size(), ' ');
    err_ << '\r' << line << std::flush;
    written_ = line.size();
    return true;
}

void TerminalProgress::Advance(std::size_t done, std::size_t total) {
    total_ = total;
    Advance(done);
}

void TerminalProgress::Clear() {
    if (written_ == 0) return;
    err_ << '\r' << std::string(written_, ' ') << '\r' << std::flush;
    written_ = 0;
}

}  // namespace skn::cli
