/*
 * Turns the C++ exception in flight into a pending Python exception by rethrowing it and letting
 * the first matching handler choose the type.
 */
#include "module/entry_point.h"

#include <exception>
#include <new>
#include <string>

#include "common/errors/fatal_error.h"
#include "common/errors/not_implemented.h"
#include "module/fatal_error_exception.h"
#include "module/python_error.h"

namespace vorn::python {

void set_exception_for_current() noexcept {
  try {
    // Needs an exception being handled: a bare throw without one calls std::terminate.
    throw;
  } catch (const PythonErrorRaised&) {
    // The exception is already set.
  } catch (const vorn::FatalError& error) {
    raise_fatal_error(error);
  } catch (const vorn::NotImplemented& error) {
    PyErr_SetString(PyExc_NotImplementedError, error.what());
  } catch (const std::bad_alloc&) {
    // Must precede the handler for std::exception, its base, or memory exhaustion would become a
    // fatal error.
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    raise_fatal_error(vorn::FatalError(std::string("unexpected C++ exception: ") + error.what(),
                                       std::source_location::current()));
  } catch (...) {
    raise_fatal_error(vorn::FatalError("unexpected C++ exception of unknown type", std::source_location::current()));
  }
}

}  // namespace vorn::python
