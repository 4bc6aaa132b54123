// The Python class KnowledgeGraph: object layout, borrows and wrapping.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "graph/query/graph_record.h"
#include "python/convert/node_objects.h"
#include "python/py_ref.h"

namespace tw::py {

// The borrows of one graph object. Calls hold one while they use the record;
// calls of other threads wait for a conflicting one to end, while a conflict
// with a borrow the same thread holds (a callback re-entering the graph) is
// refused.
struct BorrowState {
    // 0 free, n > 0 shared borrows, -1 exclusive borrow.
    std::atomic<Py_ssize_t> count{0};
    // Threads waiting for an exclusive borrow; shared borrows of other
    // threads queue behind them, so a stream of readers cannot starve a writer.
    std::atomic<Py_ssize_t> writers_waiting{0};
};

struct GraphObject {
    PyObject_HEAD GraphRecord record;
    BorrowState borrow;
    NodeObjects node_objects;
};

PyTypeObject* graph_type();
// Fills in the class's methods and properties and readies it; once.
int ready_graph_type();

// What a method row borrows before its function runs. `InBody`: only a
// CallMark; the function converts its arguments first and then takes the
// borrow itself (borrow_for_call), as its kind depends on them or as the
// conversion runs Python code that should not hold up other threads.
enum class Borrow { Shared, Exclusive, InBody };

// Holds a borrow of a graph object for one call; released on every path (or
// earlier, by `release`). Raises RuntimeError "Already borrowed" (exclusive
// asked) or "Already mutably borrowed" (shared asked) when the borrow
// conflicts with one this thread holds; waits, with the interpreter lock
// released, while it conflicts with another thread's.
//
// A shared borrow also holds the store and the selection the record points
// to at its start, for as long as it lasts: whatever a call that runs
// meanwhile does to the objects sharing them (a signal handler on this
// thread, another thread while this one gives up the interpreter lock),
// they are not freed under the call reading them. An exclusive borrow holds
// nothing more: no other call reaches the object while it lasts, and a
// reference of its own would make every write copy the store.
class BorrowGuard {
  public:
    BorrowGuard() = default;
    BorrowGuard(GraphObject* object, Borrow kind);
    BorrowGuard(const BorrowGuard&) = delete;
    BorrowGuard& operator=(const BorrowGuard&) = delete;
    BorrowGuard(BorrowGuard&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)),
          kind_(other.kind_),
          store_(std::move(other.store_)),
          selection_(std::move(other.selection_)) {}
    ~BorrowGuard() { release(); }

    // Ends the borrow before the guard goes, once the call no longer reads
    // the record (its Python result is built from what it took out).
    void release() noexcept;

  private:
    GraphObject* object_ = nullptr;
    Borrow kind_ = Borrow::Shared;
    std::shared_ptr<const DirGraph> store_;
    std::shared_ptr<const CurrentSelection> selection_;
};

// For the call of an InBody row, from its start until its function takes
// the borrow: the receiver counts as borrowed exclusively by this thread, so
// a callback of the argument conversion that re-enters the graph is refused,
// while other threads go on using it. Raises "Already borrowed" when this
// thread holds a borrow of the graph already.
class CallMark {
  public:
    explicit CallMark(GraphObject* object);
    ~CallMark();
    CallMark(const CallMark&) = delete;
    CallMark& operator=(const CallMark&) = delete;

  private:
    GraphObject* object_;
};

// In the function of an InBody row, once its arguments are converted: ends
// the call's mark and takes the borrow the call needs.
BorrowGuard borrow_for_call(GraphObject* self, Borrow kind);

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
