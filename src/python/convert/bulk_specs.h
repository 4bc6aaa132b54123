// The lists of dicts of the bulk loads (add_nodes_bulk, add_connections_bulk,
// ...) read into the engine's load specs. Every entry is read and checked
// before any loads, so a malformed entry fails the call with nothing loaded;
// the messages name the list, the position and, for one value, the key, such
// as "nodes[1]['node_type']: ..." or "connections[2]: Missing 'data' in
// connection spec".
#pragma once

#include <string>
#include <vector>

#include "datatypes/errors.h"
#include "graph/load/connection_loading.h"
#include "graph/load/node_loading.h"
#include "graph/store/dir_graph.h"
#include "python/py_ref.h"

namespace tw::py {

// One entry, read and checked: the load's spec, the DataFrame and the names
// of its columns as they were checked.
template <class Spec>
struct BulkEntry {
    Spec spec;
    PyRef data;
    std::vector<std::string> columns;
    std::string place;  // "nodes[1]"
};

// The items of the list `nodes` (TypeError "argument 'nodes': ..." for
// anything but a list): dicts with the str values 'node_type',
// 'unique_id_field' and 'node_title_field' and a DataFrame under 'data' that
// has the id and title columns.
std::vector<BulkEntry<NodeLoadSpec>> node_bulk_entries(PyObject* nodes);

// The items of the list `connections`: dicts with the str values
// 'source_type', 'target_type' and 'connection_name' and a DataFrame under
// 'data' with the columns 'source_id' and 'target_id', whose node types
// `graph` holds. With `only_loaded_types`, an entry naming a node type the
// graph lacks is left out: it needs its four keys and its three texts, but
// its data is not read.
std::vector<BulkEntry<ConnectionLoadSpec>> connection_bulk_entries(const DirGraph& graph,
                                                                   PyObject* connections,
                                                                   bool only_loaded_types);

// Runs `step` for the entry at `place`; an engine failure gets the place in
// front of its message, so a caller told that loading an entry failed knows
// which entries before it stay loaded.
template <class Step>
auto at_entry(const std::string& place, Step&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const Error& error) {
        throw Error(error.kind(), place + ": " + error.message());
    }
}

}  // namespace tw::py
