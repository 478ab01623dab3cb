#include "common/errors/io_error.h"

#include <cerrno>
#include <cstring>

namespace vorn {

namespace {

// The system's description of an error number. GNU's strerror_r may return a static
// text instead of filling the buffer, so the returned pointer is the one to read.
std::string describe_errno(int error_number) {
  char buffer[256];
  const char* description = strerror_r(error_number, buffer, sizeof buffer);
  return description;
}

}  // namespace

IoErrorKind io_error_kind_from_errno(int error_number) {
  switch (error_number) {
    case ENOENT:
      return IoErrorKind::not_found;
    case EACCES:
    case EPERM:
      return IoErrorKind::permission_denied;
    case ECONNREFUSED:
      return IoErrorKind::connection_refused;
    case ECONNRESET:
      return IoErrorKind::connection_reset;
    case ECONNABORTED:
      return IoErrorKind::connection_aborted;
    case EPIPE:
      return IoErrorKind::broken_pipe;
    case EEXIST:
      return IoErrorKind::already_exists;
    case EAGAIN:  // EWOULDBLOCK has the same number on Linux
      return IoErrorKind::would_block;
    case ENOTDIR:
      return IoErrorKind::not_a_directory;
    case EISDIR:
      return IoErrorKind::is_a_directory;
    case ETIMEDOUT:
      return IoErrorKind::timed_out;
    case EINTR:
      return IoErrorKind::interrupted;
    case ENOMEM:
      return IoErrorKind::out_of_memory;
    default:
      return IoErrorKind::other;
  }
}

IoError IoError::from_errno(int error_number) {
  return IoError(io_error_kind_from_errno(error_number), error_number,
                 describe_errno(error_number) + " (os error " + std::to_string(error_number) + ")");
}

IoError IoError::invalid_data(std::string text) { return IoError(IoErrorKind::invalid_data, 0, std::move(text)); }

IoError IoError::nul_in_path() {
  return IoError(IoErrorKind::other, 0, "file name contained an unexpected NUL byte");
}

}  // namespace vorn
