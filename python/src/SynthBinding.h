#pragma once
#include <pybind11/pybind11.h>

// tonvex.Synth: the library's synth, fed MIDI messages and rendered on demand.
void bindSynth(pybind11::module_& module, const pybind11::object& defaultDtype);
