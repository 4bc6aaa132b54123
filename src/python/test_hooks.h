// Test-only module functions (present when built with TW_TEST_HOOKS).
#pragma once

#include "python/py_ref.h"

namespace tw::py {

// Adds the hooks to the module; does nothing in a build without them.
int add_test_hooks(PyObject* module);

}  // namespace tw::py
