#pragma once

// Each instance is free, in exclusive use by one caller (a method or an attribute
// assignment), or in shared use by any number of attribute reads. Python code that runs
// during an operation (the host callback, __fspath__, __index__) may try to use the
// running object; the rule makes that fail with RuntimeError instead of touching state
// that is being changed.

#include <cstdint>

namespace vorn::python {

class AccessCounter {
 public:
  bool is_free() const { return users_ == 0; }
  bool is_exclusive() const { return users_ == kExclusive; }

 private:
  friend class ExclusiveUse;
  friend class SharedUse;
  static constexpr int64_t kExclusive = -1;
  int64_t users_ = 0;
};

// Holds the object for exclusive use for its lifetime; gives it back on every path.
class ExclusiveUse {
 public:
  // Raises the in-use error (and throws PythonErrorRaised) when the object is in any use.
  explicit ExclusiveUse(AccessCounter& counter);
  ExclusiveUse(const ExclusiveUse&) = delete;
  ExclusiveUse& operator=(const ExclusiveUse&) = delete;
  ~ExclusiveUse() { counter_.users_ = 0; }

 private:
  AccessCounter& counter_;
};

// Holds the object for shared use for its lifetime; gives it back on every path.
class SharedUse {
 public:
  // Raises the exclusive-use error (and throws PythonErrorRaised) when the object is in exclusive use.
  explicit SharedUse(AccessCounter& counter);
  SharedUse(const SharedUse&) = delete;
  SharedUse& operator=(const SharedUse&) = delete;
  ~SharedUse() { --counter_.users_; }

 private:
  AccessCounter& counter_;
};

}  // namespace vorn::python
