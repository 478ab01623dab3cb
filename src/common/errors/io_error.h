#pragma once

// A failed file-system operation, as a value. The boundary raises it as the OSError
// subclass of its kind, with text() as the single argument.

#include <string>
#include <variant>

#include "common/result.h"

namespace vorn {

enum class IoErrorKind {
  not_found,
  permission_denied,
  connection_refused,
  connection_reset,
  connection_aborted,
  broken_pipe,
  already_exists,
  would_block,
  not_a_directory,
  is_a_directory,
  timed_out,
  interrupted,
  out_of_memory,
  invalid_data,
  other,
};

// The kind of an operating-system error number (ENOENT is not found, EACCES and EPERM
// are both permission denied, ...); numbers without a kind of their own are `other`.
IoErrorKind io_error_kind_from_errno(int error_number);

class IoError {
 public:
  // An error reported by the operating system, with its error number.
  static IoError from_errno(int error_number);
  // Contents that cannot be what they must be (text that has no bytes in a file's
  // encoding), described by `text`.
  static IoError invalid_data(std::string text);
  // A path holding a NUL byte, which no system call can be given.
  static IoError nul_in_path();

  IoErrorKind kind() const { return kind_; }
  // The error number, or 0 when the error did not come from the operating system.
  int error_number() const { return error_number_; }
  // "<description> (os error N)" for operating-system errors, else a fixed description.
  const std::string& text() const { return text_; }

 private:
  IoError(IoErrorKind kind, int error_number, std::string text)
      : kind_(kind), error_number_(error_number), text_(std::move(text)) {}

  IoErrorKind kind_;
  int error_number_;
  std::string text_;
};

template <class T>
using IoResult = Result<T, IoError>;

// The result of a file-system operation that has no value to give.
using IoStatus = IoResult<std::monostate>;

}  // namespace vorn
