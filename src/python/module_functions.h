// Functions of the tamblewick module itself.
#pragma once

#include "python/py_ref.h"

namespace tw::py {

// load(path): a saved graph as a new KnowledgeGraph.
extern PyMethodDef load_method_def;

}  // namespace tw::py
