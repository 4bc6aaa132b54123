// The dicts of the bulk loads (add_nodes_bulk, add_connections_bulk, ...):
// a list argument whose items are read with messages that name the list, the
// position and the key, such as "nodes[1]['node_type']: ...".
#pragma once

#include <string>

#include "python/dict_items.h"
#include "python/py_ref.h"

namespace tw::py {

// A snapshot tuple of the list argument `arg` (TypeError "argument '{name}':
// ..." for anything but a list). Loading runs pandas code, which could change
// the caller's list; the walk goes over the snapshot.
PyRef bulk_spec_list(PyObject* arg, const char* name);

class BulkSpec {
  public:
    // Item `position` of a bulk_spec_list snapshot; TypeError when it is not
    // a dict. `kind` ("node", "connection") goes into "Missing '{key}' in
    // {kind} spec".
    BulkSpec(PyObject* items, Py_ssize_t position, const char* name, const char* kind);

    // The value under `key` (KeyError "Missing '{key}' in {kind} spec").
    PyRef value(const char* key) const;
    // A str value under `key`, as UTF-8.
    std::string text(const char* key) const;
    // "nodes[1]['data']", for the messages about one value.
    std::string place(const char* key) const;

  private:
    // The dict's items as given: a lookup in the dict itself may run a key's
    // __eq__, which may change the dict before the next lookup.
    DictItems items_;
    std::string place_;
    const char* kind_;
};

}  // namespace tw::py
