#include "python/convert/node_objects.h"

#include <algorithm>
#include <string_view>

#include "python/convert/values.h"

namespace tw::py {
namespace {

// Nodes past this index get fresh objects on every call: the cache costs
// about 136 bytes a node for as long as the graph object lives, which a
// graph of millions of nodes should not pay for one read-out.
constexpr size_t kKeptNodes = size_t{1} << 17;

}  // namespace

NodeObjects::Entry& NodeObjects::entry(const DirGraph& graph, NodeIndex n) {
    // Sized for every slot at once, so a walk in rank order does not grow it
    // step by step.
    if (n >= entries_.size()) {
        entries_.resize(std::min(kKeptNodes, std::max<size_t>(n + 1, graph.node_slot_count())));
    }
    return entries_[n];
}

PyObject* NodeObjects::new_title_text(const DirGraph& graph, NodeIndex n) {
    const Value& title = graph.node_title(n);
    const std::string_view text = title.kind() == ValueKind::String ? title.as_string() : "";
    PyRef made =
        own(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    if (n >= kKeptNodes) return made.release();
    Entry& e = entry(graph, n);
    e.title = title;
    e.title_text = std::move(made);
    return Py_NewRef(e.title_text.get());
}

PyObject* NodeObjects::new_id(const DirGraph& graph, NodeIndex n) {
    const Value& id = graph.node_id(n);
    PyRef made = own(value_to_py(id));
    if (id.kind() == ValueKind::Float64 || n >= kKeptNodes) return made.release();
    Entry& e = entry(graph, n);
    e.id_value = id;
    e.id = std::move(made);
    return Py_NewRef(e.id.get());
}

}  // namespace tw::py
