/*
 * Buffers output for a file descriptor and turns a lost write into an exit status. Bytes gather in
 * buffer_ until it is full or flushed, then Drain writes them; the first errno stays in error_ and
 * stops later writes. FinishStandardOutput belongs after the last output, since its flush shows
 * whether the buffered rest got out.
 */
#include "cli/StandardOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/Cli.h"
#include "core/SystemError.h"

namespace skn::cli {

void DescriptorOutput::Drain(const char* data, std::size_t count) {
    while (count > 0 && error_ == 0) {
        const ssize_t written = ::write(descriptor_, data, count);
        if (written < 0) {
            // A write that a signal interrupted is tried again; another error ends the loop
            // through error_.
            if (errno != EINTR) error_ = errno;
            continue;
        }
        // write may take fewer bytes than asked: when 60 of 100 are taken, the last 40 follow.
        data += written;
        count -= static_cast<std::size_t>(written);
    }
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
    if (used_ == buffer_.size()) sync();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        buffer_[used_++] = traits_type::to_char_type(c);
    }
    return error_ == 0 ? traits_type::not_eof(c) : traits_type::eof();
}

std::streamsize DescriptorOutput::xsputn(const char* data, std::streamsize count) {
    const auto size = static_cast<std::size_t>(count);
    if (used_ + size <= buffer_.size()) {
        std::memcpy(buffer_.data() + used_, data, size);
        used_ += size;
    } else {
        // The buffered bytes go first to keep the order; the new data then skips the buffer.
        sync();
        Drain(data, size);
    }
    return error_ == 0 ? count : 0;
}

int DescriptorOutput::sync() {
    Drain(buffer_.data(), used_);
    // Emptied after a failure too, so that overflow has room for its character.
    used_ = 0;
    return error_ == 0 ? 0 : -1;
}

int FinishStandardOutput(std::ostream& out, DescriptorOutput& output, int status,
                         std::ostream& err) {
    out.flush();
    if (output.error() == 0) return status;
    err << kProgramName << ": standard output: " << SystemErrorText(output.error()) << "\n";
    return status == kExitSuccess ? kExitFailure : status;
}

}  // namespace skn::cli
