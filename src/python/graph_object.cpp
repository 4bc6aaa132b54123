#include "python/graph_object.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "python/args.h"

namespace tw::py {
namespace {

struct HeldBorrow {
    const GraphObject* object;
    Borrow kind;
};

// The borrows the current thread holds, innermost last: a conflict with one
// of them is a re-entry, a conflict with any other borrow another thread's.
thread_local std::vector<HeldBorrow> held_borrows;

const HeldBorrow* held_by_this_thread(const GraphObject* object) {
    const auto found = std::find_if(held_borrows.rbegin(), held_borrows.rend(),
                                    [&](const HeldBorrow& held) { return held.object == object; });
    return found == held_borrows.rend() ? nullptr : &*found;
}

// Removes the innermost entry of `object` of that kind, if any.
void forget_held(const GraphObject* object, Borrow kind) noexcept {
    const auto found = std::find_if(
        held_borrows.rbegin(), held_borrows.rend(),
        [&](const HeldBorrow& held) { return held.object == object && held.kind == kind; });
    if (found != held_borrows.rend()) held_borrows.erase(std::next(found).base());
}

// Gives the other threads the interpreter for a moment. A pending signal
// (Ctrl-C) ends the wait with its exception.
void wait_for_other_threads() {
    if (PyErr_CheckSignals() != 0) throw PyErrorAlreadySet{};
    Py_BEGIN_ALLOW_THREADS;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    Py_END_ALLOW_THREADS;
}

// Counts this thread among the writers waiting for as long as it waits.
class WaitingWriter {
  public:
    explicit WaitingWriter(BorrowState& state) : state_(state) { ++state_.writers_waiting; }
    ~WaitingWriter() { --state_.writers_waiting; }
    WaitingWriter(const WaitingWriter&) = delete;
    WaitingWriter& operator=(const WaitingWriter&) = delete;

  private:
    BorrowState& state_;
};

void take_exclusive(BorrowState& state) {
    Py_ssize_t expected = 0;
    if (state.count.compare_exchange_strong(expected, -1)) return;
    const WaitingWriter waiting(state);
    do {
        wait_for_other_threads();
        expected = 0;
    } while (!state.count.compare_exchange_strong(expected, -1));
}

// A thread that holds a borrow already (of this graph or, in a set operation
// or a callback, of another one) does not queue behind waiting writers: one
// of them may wait for the borrow it holds.
void take_shared(BorrowState& state) {
    const bool queue_behind_writers = held_borrows.empty();
    for (;;) {
        Py_ssize_t current = state.count.load();
        if (current >= 0 && (!queue_behind_writers || state.writers_waiting.load() == 0) &&
            state.count.compare_exchange_strong(current, current + 1)) {
            return;
        }
        wait_for_other_threads();
    }
}

}  // namespace

BorrowGuard::BorrowGuard(GraphObject* object, Borrow kind) : kind_(kind) {
    const HeldBorrow* held = held_by_this_thread(object);
    if (kind == Borrow::Exclusive) {
        if (held) raise(PyExc_RuntimeError, "Already borrowed");
        take_exclusive(object->borrow);
    } else {
        if (held && held->kind != Borrow::Shared) {
            raise(PyExc_RuntimeError, "Already mutably borrowed");
        }
        take_shared(object->borrow);
        store_ = object->record.inner;
        selection_ = object->record.selection;
    }
    held_borrows.push_back({object, kind});
    object_ = object;
}

void BorrowGuard::release() noexcept {
    if (!object_) return;
    store_.reset();
    selection_.reset();
    if (kind_ == Borrow::Exclusive) {
        object_->borrow.count.store(0);
    } else {
        object_->borrow.count.fetch_sub(1);
    }
    forget_held(object_, kind_);
    object_ = nullptr;
}

CallMark::CallMark(GraphObject* object) : object_(object) {
    if (held_by_this_thread(object)) raise(PyExc_RuntimeError, "Already borrowed");
    held_borrows.push_back({object, Borrow::InBody});
}

CallMark::~CallMark() {
    forget_held(object_, Borrow::InBody);
}

BorrowGuard borrow_for_call(GraphObject* self, Borrow kind) {
    forget_held(self, Borrow::InBody);
    return BorrowGuard(self, kind);
}

GraphObject* as_graph(PyObject* obj) {
    if (!PyObject_TypeCheck(obj, graph_type())) {
        raise(PyExc_TypeError, std::string("'") + Py_TYPE(obj)->tp_name +
                                   "' object cannot be cast as 'KnowledgeGraph'");
    }
    return reinterpret_cast<GraphObject*>(obj);
}

OtherGraph extract_other_graph(PyObject* obj, const char* param_name) {
    if (!PyObject_TypeCheck(obj, graph_type())) {
        raise_argument_type_error(param_name, std::string("'") + Py_TYPE(obj)->tp_name +
                                                  "' object cannot be cast as 'KnowledgeGraph'");
    }
    auto* other = reinterpret_cast<GraphObject*>(obj);
    return OtherGraph{other, BorrowGuard(other, Borrow::Shared)};
}

PyObject* wrap_in_python_object(GraphRecord record) {
    PyTypeObject* type = graph_type();
    PyObject* obj = type->tp_alloc(type, 0);
    if (!obj) throw PyErrorAlreadySet{};  // `record` is released by its destructor
    auto* graph = reinterpret_cast<GraphObject*>(obj);
    new (&graph->record) GraphRecord(std::move(record));
    new (&graph->borrow) BorrowState();
    new (&graph->node_objects) NodeObjects();
    return obj;
}

}  // namespace tw::py
