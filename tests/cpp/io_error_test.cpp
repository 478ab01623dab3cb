/*
 * Checks how errno values become error kinds and message texts, both through the free function and
 * through IoError::from_errno, and that an error built from a description alone keeps that text
 * and has no error number.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "common/errors/io_error.h"

using vorn::IoError;
using vorn::IoErrorKind;
using vorn::io_error_kind_from_errno;

TEST(IoError, KindFollowsErrorNumber) {
  struct Case {
    int error_number;
    IoErrorKind kind;
  };
  // EAGAIN and EWOULDBLOCK are the same number on Linux, so there both rows test one mapping. The
  // last four rows have no kind of their own and must fall back to other.
  const Case cases[] = {
      {ENOENT, IoErrorKind::not_found},
      {EACCES, IoErrorKind::permission_denied},
      {EPERM, IoErrorKind::permission_denied},
      {ECONNREFUSED, IoErrorKind::connection_refused},
      {ECONNRESET, IoErrorKind::connection_reset},
      {ECONNABORTED, IoErrorKind::connection_aborted},
      {EPIPE, IoErrorKind::broken_pipe},
      {EEXIST, IoErrorKind::already_exists},
      {EAGAIN, IoErrorKind::would_block},
      {EWOULDBLOCK, IoErrorKind::would_block},
      {ENOTDIR, IoErrorKind::not_a_directory},
      {EISDIR, IoErrorKind::is_a_directory},
      {ETIMEDOUT, IoErrorKind::timed_out},
      {EINTR, IoErrorKind::interrupted},
      {ENOMEM, IoErrorKind::out_of_memory},
      {ENOTEMPTY, IoErrorKind::other},
      {ENOSPC, IoErrorKind::other},
      {EINVAL, IoErrorKind::other},
      {EIO, IoErrorKind::other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(io_error_kind_from_errno(c.error_number), c.kind) << c.error_number;
    EXPECT_EQ(IoError::from_errno(c.error_number).kind(), c.kind) << c.error_number;
  }
}

TEST(IoError, OperatingSystemErrorTextEndsWithItsNumber) {
  struct Case {
    int error_number;
    const char* text;
  };
  // The wording and the numbers are those of Linux: ENOTEMPTY is 39 there but 66 on macOS, where
  // this row would fail.
  const Case cases[] = {
      {ENOENT, "No such file or directory (os error 2)"},
      {EACCES, "Permission denied (os error 13)"},
      {EISDIR, "Is a directory (os error 21)"},
      {ENOTEMPTY, "Directory not empty (os error 39)"},
  };
  for (const Case& c : cases) {
    const IoError error = IoError::from_errno(c.error_number);
    EXPECT_EQ(error.text(), c.text);
    EXPECT_EQ(error.error_number(), c.error_number);
  }
}

TEST(IoError, InvalidDataCarriesItsDescription) {
  const IoError error = IoError::invalid_data("'ascii' codec can't encode character");
  EXPECT_EQ(error.kind(), IoErrorKind::invalid_data);
  EXPECT_EQ(error.text(), "'ascii' codec can't encode character");
  // No errno value was involved, so the number is 0 and the text above has no "(os error ...)"
  // ending.
  EXPECT_EQ(error.error_number(), 0);
}
