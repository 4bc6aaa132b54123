#include "python/graph_object.h"

#include <string>

#include "python/args.h"

namespace tw::py {

BorrowGuard::BorrowGuard(GraphObject* object, Borrow kind) : kind_(kind) {
    if (kind == Borrow::Exclusive) {
        Py_ssize_t expected = 0;
        if (!object->borrow.compare_exchange_strong(expected, -1)) {
            raise(PyExc_RuntimeError, "Already borrowed");
        }
    } else {
        Py_ssize_t current = object->borrow.load();
        do {
            if (current < 0) raise(PyExc_RuntimeError, "Already mutably borrowed");
        } while (!object->borrow.compare_exchange_weak(current, current + 1));
    }
    object_ = object;
}

BorrowGuard::~BorrowGuard() {
    if (!object_) return;
    if (kind_ == Borrow::Exclusive) {
        object_->borrow.store(0);
    } else {
        object_->borrow.fetch_sub(1);
    }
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
    new (&graph->borrow) std::atomic<Py_ssize_t>(0);
    return obj;
}

}  // namespace tw::py
