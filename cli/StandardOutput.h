#pragma once

#include <array>
#include <ostream>
#include <streambuf>

namespace skn::cli {

// A stream buffer over a file descriptor that remembers why the first write failed, so that
// output lost to a full disk or a closed file is reported instead of passing for success.
// After a failure, later output is dropped.
class DescriptorOutput : public std::streambuf {
  public:
    explicit DescriptorOutput(int descriptor) : descriptor_(descriptor) {}
    ~DescriptorOutput() override { sync(); }
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    // The errno of the first write that failed; 0 while every write succeeded.
    int error() const { return error_; }

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

  private:
    void Drain(const char* data, std::size_t count);

    int descriptor_;
    int error_ = 0;
    std::array<char, 1 << 16> buffer_{};
    std::size_t used_ = 0;
};

// Flushes `out`, which writes through `output`. When a write failed, writes
// "skntool: standard output: CAUSE" to `err` and returns 1 (or `status` when that already
// is a failure); otherwise returns `status`.
int FinishStandardOutput(std::ostream& out, DescriptorOutput& output, int status,
                         std::ostream& err);

}  // namespace skn::cli
