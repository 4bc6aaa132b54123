/*
 * Builds, once at import, the state every call reads later: the datetime date type, the
 * InternalFailure exception type and the interned result keys. init_module_state must succeed
 * before module_state() is read.
 */
#include "python/module_state.h"

// clang-format off
#include <datetime.h>
// clang-format on

#include <utility>

#include "graph/query/retrieval.h"

namespace tw::py {
namespace {

ModuleState state;

// The slot keeps the new reference for the life of the process.
int intern(PyObject*& slot, const char* text) {
    slot = PyUnicode_InternFromString(text);
    return slot ? 0 : -1;
}

// Stops at the first failure with the error set; slots interned before it stay filled.
int intern_keys(ResultKeys& k) {
    const std::pair<PyObject**, const char*> texts[] = {
        {&k.id, "id"},
        {&k.title, "title"},
        {&k.type, "type"},
        {&k.nodes, "nodes"},
        {&k.children, "children"},
        {&k.node_id, "node_id"},
        {&k.incoming, "incoming"},
        {&k.outgoing, "outgoing"},
        {&k.connection_properties, "connection_properties"},
        {&k.node_properties, "node_properties"},
        {&k.connections, "connections"},
        {&k.parent_id, "parent_id"},
        {&k.parent_type, "parent_type"},
        {&k.parent_idx, "parent_idx"},
        {&k.parent_title, "parent_title"},
        {&k.unknown, kUnknownTitle.data()},
        {&k.columns, "columns"},
        {&k.score, "score"},
    };
    for (const auto& [slot, text] : texts) {
        if (intern(*slot, text) < 0) return -1;
    }
    return 0;
}

}  // namespace

int init_module_state() {
    // PyDateTime_IMPORT fills PyDateTimeAPI, which stays null, with an error set, when the import
    // fails.
    PyDateTime_IMPORT;
    if (!PyDateTimeAPI) return -1;
    state.date_type = PyDateTimeAPI->DateType;
    state.internal_failure = PyErr_NewExceptionWithDoc(
        "tamblewick.InternalFailure",
        "An internal expectation of the engine did not hold. Derived from BaseException so "
        "that `except Exception` does not swallow it.",
        PyExc_BaseException, nullptr);
    if (!state.internal_failure) return -1;
    return intern_keys(state.keys);
}

const ModuleState& module_state() noexcept {
    return state;
}

}  // namespace tw::py
