/*
 * Supplies a progress object that shows nothing: BeginWork ignores its arguments, and Advance
 * returns true on each call, whatever the count.
 */
#include "document/Prompt.h"

namespace skn {

namespace {

class NoProgress : public WorkProgress {
  public:
    bool Advance(std::size_t /*done*/) override { return true; }
};

}  // namespace

std::unique_ptr<WorkProgress> Prompt::BeginWork(const std::string& /*what*/, std::size_t /*total*/,
                                                bool /*cancellable*/) {
    return std::make_unique<NoProgress>();
}

}  // namespace skn
