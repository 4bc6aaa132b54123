#include "python/convert/bulk_specs.h"

#include <algorithm>

#include "datatypes/text_join.h"
#include "python/args.h"
#include "python/convert/dataframe.h"
#include "python/dict_items.h"

namespace tw::py {
namespace {

// A snapshot tuple of the list argument `arg` (TypeError "argument '{name}':
// ..." for anything but a list). Reading the entries runs pandas code, which
// could change the caller's list; the walk goes over the snapshot.
PyRef bulk_spec_list(PyObject* arg, const char* name) {
    if (!PyList_Check(arg)) raise_argument_type_error(name, cannot_convert(arg, "list"));
    return items_snapshot(arg);
}

class BulkSpec {
  public:
    // Item `position` of a bulk_spec_list snapshot; TypeError when it is not
    // a dict. `kind` ("node", "connection") goes into "Missing '{key}' in
    // {kind} spec".
    BulkSpec(PyObject* items, Py_ssize_t position, const char* name, const char* kind)
        : place_(std::string(name) + "[" + std::to_string(position) + "]"), kind_(kind) {
        PyObject* dict = PyTuple_GET_ITEM(items, position);
        if (!PyDict_Check(dict)) throw type_error(place_ + ": " + cannot_convert(dict, "dict"));
        items_ = dict_items_snapshot(dict);
    }

    // The value under `key` (KeyError "{place}: Missing '{key}' in {kind} spec").
    PyRef value(const char* key) const {
        PyObject* value = value_under_text(items_, key);
        if (!value) {
            throw key_error(place_ + ": Missing '" + key + "' in " + kind_ + " spec");
        }
        return PyRef::borrow(value);
    }

    // A str value under `key`, as UTF-8.
    std::string text(const char* key) const {
        PyRef found = value(key);
        if (!PyUnicode_Check(found.get())) {
            throw type_error(place(key) + ": " + cannot_convert(found.get(), "str"));
        }
        return str_of(found.get());
    }

    // The DataFrame under `key` and the names of its columns.
    template <class Spec>
    void read_frame(const char* key, BulkEntry<Spec>& entry) const {
        entry.data = value(key);
        require_dataframe(entry.data.get(), place(key));
        entry.columns = dataframe_column_names(entry.data.get(), place(key));
    }

    // "nodes[1]['data']", for the messages about one value.
    std::string place(const char* key) const { return place_ + "['" + key + "']"; }
    // "nodes[1]"
    const std::string& place() const { return place_; }

  private:
    // The dict's items as given: a lookup in the dict itself may run a key's
    // __eq__, which may change the dict before the next lookup.
    DictItems items_;
    std::string place_;
    const char* kind_;
};

void require_spec_column(const std::vector<std::string>& columns, const std::string& connection,
                         const char* name) {
    if (std::find(columns.begin(), columns.end(), name) != columns.end()) return;
    throw value_error("Connection spec for '" + connection + "' missing required '" + name +
                      "' column. Available: [" + join_texts(columns, ", ") + "]");
}

}  // namespace

std::vector<BulkEntry<NodeLoadSpec>> node_bulk_entries(PyObject* nodes) {
    PyRef items = bulk_spec_list(nodes, "nodes");
    std::vector<BulkEntry<NodeLoadSpec>> entries;
    entries.reserve(static_cast<size_t>(PyTuple_GET_SIZE(items.get())));
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.get()); ++i) {
        const BulkSpec item(items.get(), i, "nodes", "node");
        BulkEntry<NodeLoadSpec>& entry = entries.emplace_back();
        entry.place = item.place();
        entry.spec.node_type = item.text("node_type");
        entry.spec.id_field = item.text("unique_id_field");
        entry.spec.title_field = item.text("node_title_field");
        item.read_frame("data", entry);
        at_entry(entry.place, [&] { check_node_columns(entry.columns, entry.spec); });
    }
    return entries;
}

std::vector<BulkEntry<ConnectionLoadSpec>> connection_bulk_entries(const DirGraph& graph,
                                                                   PyObject* connections,
                                                                   bool only_loaded_types) {
    PyRef items = bulk_spec_list(connections, "connections");
    std::vector<BulkEntry<ConnectionLoadSpec>> entries;
    entries.reserve(static_cast<size_t>(PyTuple_GET_SIZE(items.get())));
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.get()); ++i) {
        const BulkSpec item(items.get(), i, "connections", "connection");
        BulkEntry<ConnectionLoadSpec> entry;
        entry.place = item.place();
        entry.spec.source_type = item.text("source_type");
        entry.spec.target_type = item.text("target_type");
        entry.spec.connection_type = item.text("connection_name");
        entry.spec.source_id_field = "source_id";
        entry.spec.target_id_field = "target_id";
        // Read for its KeyError alone: a spec left out must still be whole.
        item.value("data");
        if (only_loaded_types && !connection_node_types_exist(graph, entry.spec)) continue;
        item.read_frame("data", entry);
        at_entry(entry.place, [&] {
            require_spec_column(entry.columns, entry.spec.connection_type, "source_id");
            require_spec_column(entry.columns, entry.spec.connection_type, "target_id");
            check_connection_node_types(graph, entry.spec);
        });
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace tw::py
