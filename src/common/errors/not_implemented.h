#pragma once

// Thrown by an operation whose work is not built yet; the boundary raises it as
// NotImplementedError after converting the arguments and running the steps before it.

#include <stdexcept>
#include <string>

namespace vorn {

class NotImplemented : public std::logic_error {
 public:
  explicit NotImplemented(const std::string& operation) : std::logic_error(operation + " is not implemented yet") {}
};

}  // namespace vorn
