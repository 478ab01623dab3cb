// Python's codecs for source files. Host files (*_host.cpp) are compiled into the
// extension module only; with it, they are the only code that includes Python.h.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "common/host/owned_object.h"
#include "common/source_encoding/source_codec.h"
#include "common/source_encoding/source_codec_host.h"

namespace vorn::source_encoding {

namespace {

using host::OwnedObject;

// Holds the interpreter lock: callers may have released it (the remover does while
// it works on a file).
class InterpreterHeld {
 public:
  InterpreterHeld() : state_(PyGILState_Ensure()) {}
  InterpreterHeld(const InterpreterHeld&) = delete;
  InterpreterHeld& operator=(const InterpreterHeld&) = delete;
  ~InterpreterHeld() { PyGILState_Release(state_); }

 private:
  PyGILState_STATE state_;
};

// Takes the raised exception out of the interpreter: its text, and where a Unicode
// error says the input went wrong.
CodecFailure take_failure() {
  OwnedObject exception(PyErr_GetRaisedException());
  CodecFailure failure;
  if (!exception) return failure;
  OwnedObject text(PyObject_Str(exception.get()));
  const char* message = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
  failure.message = message != nullptr ? message : "the codec failed";
  Py_ssize_t start = 0;
  if (PyErr_GivenExceptionMatches(exception.get(), PyExc_UnicodeDecodeError) &&
      PyUnicodeDecodeError_GetStart(exception.get(), &start) == 0) {
    failure.position = static_cast<size_t>(start);
  }
  PyErr_Clear();
  return failure;
}

CodecResult as_utf8(PyObject* text) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) return make_err(take_failure());
  return std::string(data, static_cast<size_t>(size));
}

CodecResult decode_with_python(const std::string& encoding, std::string_view bytes) {
  InterpreterHeld held;
  OwnedObject text(PyUnicode_Decode(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), encoding.c_str(), "strict"));
  if (!text) return make_err(take_failure());
  return as_utf8(text.get());
}

CodecResult encode_with_python(const std::string& encoding, std::string_view text) {
  InterpreterHeld held;
  OwnedObject unicode(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict"));
  if (!unicode) return make_err(take_failure());
  OwnedObject bytes(PyUnicode_AsEncodedString(unicode.get(), encoding.c_str(), "backslashreplace"));
  if (!bytes) return make_err(take_failure());
  return std::string(PyBytes_AS_STRING(bytes.get()), static_cast<size_t>(PyBytes_GET_SIZE(bytes.get())));
}

const SourceCodec kHostCodec{decode_with_python, encode_with_python};

}  // namespace

void install_host_source_codec() { install_source_codec(kHostCodec); }

}  // namespace vorn::source_encoding
