// Plane figures: circles, annuli and triangles. The solve procedures take the
// bound inputs and give their result dict or a refusal; the checks take the
// inputs and the rounded outputs and give a residual or a verdict.
#pragma once

#include "engine/py.hpp"

namespace merido {

PyResult circle_measures(PyValue radius);
PyResult check_circle_measures(PyValue inputs, PyValue outputs);

PyResult annulus_area(PyValue outer, PyValue inner);
PyResult check_annulus_area(PyValue inputs, PyValue outputs);

}  // namespace merido
