#pragma once

#include <string>
#include <utility>

namespace skn {

// Why an operation failed; tests compare codes, people read the message.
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
};

// Outcome of an operation that returns nothing else. Default-constructed means success.
class Status {
  public:
    Status() = default;
    Status(ErrorCode code, std::string message) : code_(code), message_(std::move(message)) {}

    static Status Success() { return {}; }

    bool ok() const { return code_ == ErrorCode::Ok; }
    explicit operator bool() const { return ok(); }
    ErrorCode code() const { return code_; }
    const std::string& message() const { return message_; }

  private:
    ErrorCode code_ = ErrorCode::Ok;
    std::string message_;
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
