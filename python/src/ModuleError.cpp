/*
 * Makes the module's exception type and raises it by setting a pending Python exception and
 * throwing the C++ exception that pybind11 turns back into it, so callers must hold the
 * interpreter's lock.
 */
#include "python/src/ModuleError.h"

#include "tonvex/tonvex.h"

namespace {

// Owned by the module for the life of the process, as every extension's exception type is.
PyObject* errorType = nullptr;

} // namespace

void defineError(py::module_& module)
{
    errorType = PyErr_NewExceptionWithDoc(
        "tonvex.Error",
        "A failure of a tonvex call: str() says why, `status` is the library's status (a negative\n"
        "number: -1 the file cannot be read, -2 not a Standard MIDI File, -3 a setting or argument\n"
        "out of range, -4 a four-op bank without four-op channels, -5 out of memory, -6 a call the\n"
        "player does not take, -7 the synth's message queue is full, -8 not a usable bank file).",
        nullptr, nullptr);
    if (!errorType)
        throw py::error_already_set();
    // The module gets a reference of its own, so errorType stays valid even if Python code deletes
    // the attribute.
    module.add_object("Error", py::handle(errorType));
}

void raiseError(int status, const std::string& message)
{
    // The instance is built by hand because `status` must be set on the very object that the
    // caller will catch.
    py::object error = py::reinterpret_borrow<py::object>(errorType)(message);
    error.attr("status") = status;
    PyErr_SetObject(errorType, error.ptr());
    throw py::error_already_set();
}

double realNumber(const char* name, const py::object& value)
{
    // py::float_ would parse the text "3.5", so strings are refused first. A complex number passes
    // this test and fails in the conversion with Python's own TypeError.
    if (!PyNumber_Check(value.ptr()) || py::isinstance<py::str>(value))
        throw py::type_error(std::string(name) + ": a number");
    return py::float_(value);
}

void raiseRangeError(const std::string& what)
{
    raiseError(TONVEX_ERANGE, std::string(tonvex_strerror(TONVEX_ERANGE)) + ": " + what);
}
