// The Python class KnowledgeGraph: object layout, borrows and wrapping.
#pragma once

#include <atomic>

#include "graph/query/graph_record.h"
#include "python/py_ref.h"

namespace tw::py {

struct GraphObject {
    PyObject_HEAD GraphRecord record;
    // 0 free, n > 0 shared borrows, -1 exclusive borrow.
    std::atomic<Py_ssize_t> borrow;
};

PyTypeObject* graph_type();
// Fills in the class's methods and properties and readies it; once.
int ready_graph_type();

enum class Borrow { Shared, Exclusive };

// Holds a borrow of a graph object for one call; released on every path.
class BorrowGuard {
  public:
    BorrowGuard() = default;
    BorrowGuard(GraphObject* object, Borrow kind);
    BorrowGuard(const BorrowGuard&) = delete;
    BorrowGuard& operator=(const BorrowGuard&) = delete;
    BorrowGuard(BorrowGuard&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)), kind_(other.kind_) {}
    ~BorrowGuard();

  private:
    GraphObject* object_ = nullptr;
    Borrow kind_ = Borrow::Shared;
};

// The graph behind `obj`; TypeError "'{}' object cannot be cast as
// 'KnowledgeGraph'" when it is something else.
GraphObject* as_graph(PyObject* obj);

// A graph passed as an argument (`other` of the set operations), borrowed
// shared for the call.
struct OtherGraph {
    GraphObject* object;
    BorrowGuard guard;
};
OtherGraph extract_other_graph(PyObject* obj, const char* param_name);

// A new Python object owning `record` (never null: an allocation failure
// releases the record and throws with the interpreter's error set).
PyObject* wrap_in_python_object(GraphRecord record);

}  // namespace tw::py
