#pragma once

#include <string>
#include <utility>

namespace skn {

// Why an operation failed; callers and tests compare codes, people read the message.
enum class ErrorCode {
    Ok = 0,
    OpenFailed,   // a file could not be opened or created
    ReadFailed,   // a file could not be read whole
    WriteFailed,  // writing, flushing or renaming failed
    Malformed,    // the bytes do not follow the package layout
    FormatLimit,  // a value that the format cannot hold
    Encoding,     // a text that the package code page cannot hold
    OutOfMemory,  // the package needs more memory than the budget allows
    NotAFile,     // a folder or other non-regular file where a file was expected
    NameRefused,  // an entry name that is unsafe to use as a file name
    Damaged,      // an entry whose stream failed to unpack
    Compression,  // zlib reported an error
    NotFound,     // no entry of that name
    BadPicture,   // picture bytes that the layout does not fit
    Exists,       // a file that is there already and may not be replaced
    Cancelled,    // the user stopped the work
    TooLarge,     // a picture beyond the sizes that are drawn
};

// Outcome of an operation that returns nothing else. Default-constructed means success.
// A failure names its subject (a file or an entry, empty when the caller supplies it), the
// cause in words, and optionally the system's or zlib's own detail.
class Status {
  public:
    Status() = default;
    Status(ErrorCode code, std::string subject, std::string cause, std::string detail = {})
        : code_(code),
          subject_(std::move(subject)),
          cause_(std::move(cause)),
          detail_(std::move(detail)) {}

    // A failure whose subject the caller adds with Within.
    Status(ErrorCode code, std::string cause) : code_(code), cause_(std::move(cause)) {}

    static Status Success() { return {}; }

    bool ok() const { return code_ == ErrorCode::Ok; }
    explicit operator bool() const { return ok(); }
    ErrorCode code() const { return code_; }
    const std::string& subject() const { return subject_; }
    const std::string& cause() const { return cause_; }
    const std::string& detail() const { return detail_; }

    // "SUBJECT: cause: detail", leaving out the parts that are empty; "" for success.
    std::string message() const;

    // The same failure as part of `outer`'s: the subject becomes `outer`, and a subject it
    // had moves in front of the cause ("outer: inner: cause"). Success stays success.
    Status Within(const std::string& outer) const;

  private:
    ErrorCode code_ = ErrorCode::Ok;
    std::string subject_;
    std::string cause_;
    std::string detail_;
};

// A value or the Status that explains its absence.
template <class T>
class Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    Result(Status status) : status_(std::move(status)) {}

    bool ok() const { return status_.ok(); }
    explicit operator bool() const { return ok(); }
    const Status& status() const { return status_; }
    const T& value() const& { return value_; }
    T& value() & { return value_; }
    T&& value() && { return std::move(value_); }

  private:
    T value_{};
    Status status_;
};

}  // namespace skn
