#include "common/files/file_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorn::files {

namespace {

// A path that holds a NUL byte would reach the system call cut short, naming another file.
bool has_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

// Must run straight after the failing call, before anything else can change errno. In the returns
// below the error is built before the descriptor's destructor closes the file.
IoError last_error() { return IoError::from_errno(errno); }

// Closes a descriptor when it goes out of use.
class FileDescriptor {
 public:
  // Takes ownership of the descriptor. A negative one is accepted, so the result of open can be
  // wrapped first and checked afterwards.
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  // A copy would close the same descriptor number twice.
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

}  // namespace

IoResult<std::string> read_file(const std::filesystem::path& path) {
  if (has_nul(path)) return make_err(IoError::nul_in_path());
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return make_err(last_error());
  // Read straight into the text, sized from the file's length (one byte more, so that the
  // read that meets the end has room); it grows only if the file is longer than that.
  struct stat info {};
  // The size is just a starting guess, 0 when it is unknown or the file is not regular. A 10-byte
  // file gets an 11-byte buffer: one read fills 10, the next finds the end without growing it.
  size_t expected = ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) : 0;
  std::string text(expected + 1, '\0');
  size_t filled = 0;
  while (true) {
    // Growing has to come before the read: a full buffer would ask for zero bytes, and the 0
    // returned would look like the end of the file.
    if (filled == text.size()) text.resize(text.size() * 2 + 64 * 1024);
    ssize_t count = ::read(file.get(), text.data() + filled, text.size() - filled);
    if (count < 0) {
      if (errno == EINTR) continue;
      return make_err(last_error());
    }
    if (count == 0) break;
    filled += static_cast<size_t>(count);
  }
  text.resize(filled);
  return text;
}

IoStatus write_file(const std::filesystem::path& path, std::string_view text) {
  if (has_nul(path)) return make_err(IoError::nul_in_path());
  // Overwritten, then cut to the new length, rather than opened with O_TRUNC: ext4
  // writes a file's data out on close once it was truncated to nothing, and rewriting
  // hundreds of files that were just copied then costs three times as long.
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (file.get() < 0) return make_err(last_error());
  const off_t length = static_cast<off_t>(text.size());
  while (!text.empty()) {
    ssize_t count = ::write(file.get(), text.data(), text.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return make_err(last_error());
    }
    text.remove_prefix(static_cast<size_t>(count));
  }
  // EINVAL: not a regular file (a pipe, a device), which has no length to cut.
  while (::ftruncate(file.get(), length) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL) break;
    return make_err(last_error());
  }
  return std::monostate{};
}

IoStatus delete_file(const std::filesystem::path& path) {
  if (has_nul(path)) return make_err(IoError::nul_in_path());
  if (::unlink(path.c_str()) != 0) return make_err(last_error());
  return std::monostate{};
}

IoResult<std::size_t> count_directory_entries(const std::filesystem::path& directory) {
  if (has_nul(directory)) return make_err(IoError::nul_in_path());
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return make_err(last_error());
  std::size_t count = 0;
  while (true) {
    // readdir returns null both at the end and on failure, and just a failure sets errno, so it is
    // cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) break;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    ++count;
  }
  // Saved before closedir, which may change errno; the listing is closed on success and failure
  // alike.
  int read_error = errno;
  ::closedir(listing);
  if (read_error != 0) return make_err(IoError::from_errno(read_error));
  return count;
}

IoStatus remove_directory(const std::filesystem::path& directory) {
  if (has_nul(directory)) return make_err(IoError::nul_in_path());
  if (::rmdir(directory.c_str()) != 0) return make_err(last_error());
  return std::monostate{};
}

}  // namespace vorn::files
