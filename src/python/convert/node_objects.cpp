#include "python/convert/node_objects.h"

#include <algorithm>

#include "python/convert/values.h"

namespace tw::py {

NodeObjects::Entry& NodeObjects::entry(const DirGraph& graph, NodeIndex n) {
    // Sized for every slot at once, so a walk in rank order does not grow it
    // step by step.
    if (n >= entries_.size()) entries_.resize(std::max<size_t>(n + 1, graph.node_slot_count()));
    return entries_[n];
}

PyObject* NodeObjects::title_text(const DirGraph& graph, NodeIndex n) {
    const Value& title = graph.node_title(n);
    if (title.kind() != ValueKind::String) return check(PyUnicode_FromStringAndSize("", 0));
    Entry& e = entry(graph, n);
    if (!e.title_text || !e.title.identical(title)) {
        const auto text = title.as_string();
        e.title_text = own(
            PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
        e.title = title;
    }
    return Py_NewRef(e.title_text.get());
}

PyObject* NodeObjects::id(const DirGraph& graph, NodeIndex n) {
    const Value& id = graph.node_id(n);
    if (id.kind() == ValueKind::Float64) return check(value_to_py(id));
    Entry& e = entry(graph, n);
    if (!e.id || !e.id_value.identical(id)) {
        e.id = own(value_to_py(id));
        e.id_value = id;
    }
    return Py_NewRef(e.id.get());
}

}  // namespace tw::py
