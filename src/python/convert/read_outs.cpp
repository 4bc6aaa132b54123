/*
 * Turns graph read-outs into Python objects: single nodes and property lists, grouped nodes,
 * titles and property rows, connection groups and pandas data frames. NodeDictMaker is the piece
 * they share: it keeps one interned str per NameId, hands it out borrowed, and builds node dicts
 * that skip the node's own fields. The group and connection builders key their outer dicts by text
 * and add parent fields when asked; FrameColumns builds one column at a time and sends a column
 * whose cells are all ints, all floats or all booleans as a numpy array. New objects are held in
 * PyRefs and a failed call throws, so a partial result is released.
 */
#include "python/convert/read_outs.h"

#include <cstdint>
#include <vector>

#include "python/convert/dict_builder.h"
#include "python/convert/values.h"
#include "python/module_state.h"

namespace tw::py {
namespace {

const ResultKeys& keys() noexcept {
    return module_state().keys;
}

PyObject* text_str(std::string_view text) {
    // check throws when the str cannot be made, for instance from text that is not valid UTF-8.
    return check(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

PyObject* value_obj(const Value& v) {
    return check(value_to_py(v));
}

// Stores a new reference under `key`; the dict takes it over.
void put(PyObject* dict, PyObject* key, PyObject* new_value) {
    // Wrapped before the insert so the new reference is dropped even when PyDict_SetItem fails; on
    // success the dict holds its own reference.
    PyRef value(new_value);
    check_status(PyDict_SetItem(dict, key, value.get()));
}

}  // namespace

PyObject* properties_to_py_dict(const PropertyList& properties) {
    PyRef dict = presized_dict(properties.size());
    // A repeated name keeps the later value in the earlier key's place.
    for (const auto& [name, value] : properties) {
        PyRef key(text_str(name));
        put(dict.get(), key.get(), value_obj(value));
    }
    return dict.release();
}

PyObject* node_to_py_dict(const NodeData& node) {
    const ResultKeys& k = keys();
    // Room for id, title and type plus every property; skipped properties only leave room unused.
    PyRef dict = presized_dict(3 + node.properties.size());
    put(dict.get(), k.id, value_obj(node.id));
    put(dict.get(), k.title, value_obj(node.title));
    put(dict.get(), k.type, text_str(node.node_type));
    for (const auto& [name, value] : node.properties) {
        // Properties named like a fixed field are dropped so they cannot overwrite the id, title
        // or type written above.
        if (NodeFieldNames::contains(name)) continue;
        PyRef key(text_str(name));
        put(dict.get(), key.get(), value_obj(value));
    }
    return dict.release();
}

PyObject* NodeDictMaker::name_str(NameId name) {
    // The cache grows to the highest NameId asked for and leaves the slots in between empty;
    // asking for name 7 on an empty cache makes 8 slots.
    if (name >= names_.size()) names_.resize(name + 1);
    PyRef& slot = names_[name];
    if (!slot) {
        PyObject* text = text_str(graph_.name(name));
        // Interning may swap text for an str already interned; the slot then keeps that object,
        // and it is returned borrowed for as long as the maker lives.
        PyUnicode_InternInPlace(&text);
        slot = PyRef(text);
    }
    return slot.get();
}

PyObject* NodeDictMaker::node_dict(NodeIndex n) {
    const ResultKeys& k = keys();
    // The node's cells sit column by column in its table, at the node's row.
    const NodeTable& table = graph_.node_table(graph_.node_table_index(n));
    const uint32_t row = graph_.node_row(n);
    const PropertyColumns& props = table.props;
    PyRef dict = presized_dict(3 + props.column_count());
    put(dict.get(), k.id, value_obj(table.ids[row]));
    put(dict.get(), k.title, value_obj(table.titles[row]));
    // The type name is a borrowed cached str, so it is set directly and not through put, which
    // would take over a reference it does not own.
    check_status(PyDict_SetItem(dict.get(), k.type, name_str(table.type_name)));
    for (size_t c = 0; c < props.column_count(); ++c) {
        const Value& v = props.column(c)[row];
        // Absent cells and the node's own-field columns are left out, so the dict holds only
        // properties the node has.
        if (v.is_absent() || own_fields_.contains(props.column_name(c))) continue;
        put(dict.get(), name_str(props.column_name(c)), value_obj(v));
    }
    return dict.release();
}

PyObject* NodeDictMaker::id_dict(NodeIndex n) {
    const ResultKeys& k = keys();
    // Only the three fixed keys, with no properties.
    PyRef dict = presized_dict(3);
    put(dict.get(), k.id, value_obj(graph_.node_id(n)));
    put(dict.get(), k.title, value_obj(graph_.node_title(n)));
    check_status(PyDict_SetItem(dict.get(), k.type, name_str(graph_.node_type(n))));
    return dict.release();
}

PyObject* NodeDictMaker::node_list(std::span<const NodeIndex> nodes) {
    // One node dict per index, in the order given.
    return counted_list(nodes.size(), [&](size_t i) { return node_dict(nodes[i]); }).release();
}

PyObject* NodeDictMaker::edge_properties(EdgeIndex e) {
    PyRef dict = own(PyDict_New());
    graph_.for_each_edge_property(
        e, [&](NameId name, const Value& v) { put(dict.get(), name_str(name), value_obj(v)); });
    return dict.release();
}

PyObject* NodeDictMaker::node_properties(NodeIndex n) {
    PyRef dict = own(PyDict_New());
    graph_.for_each_node_property(n, [&](NameId name, const Value& v) {
        if (!own_fields_.contains(name)) put(dict.get(), name_str(name), value_obj(v));
    });
    return dict.release();
}

// ---- grouped nodes ----

namespace {

// {"id"?, "title", "type"?, <list_key>: list} for a group that has a parent index.
PyObject* parent_info_dict(NodeDictMaker& maker, const GroupHeader& header, PyObject* list_key,
                           PyObject* new_list) {
    const ResultKeys& k = keys();
    // Wrapped at once so the list is released if any earlier step throws.
    PyRef list(new_list);
    PyRef dict = presized_dict(4);
    // The id and type are written only when the header holds them; the title always is.
    if (header.parent_id) put(dict.get(), k.id, value_obj(*header.parent_id));
    put(dict.get(), k.title, text_str(header.parent_title));
    if (header.parent_type) {
        check_status(PyDict_SetItem(dict.get(), k.type, maker.name_str(*header.parent_type)));
    }
    check_status(PyDict_SetItem(dict.get(), list_key, list.get()));
    return dict.release();
}

}  // namespace

PyObject* node_groups_to_py(const DirGraph& graph, const std::vector<NodeGroup>& groups,
                            std::optional<std::string_view> parent_type, bool parent_info,
                            bool flatten_single_parent) {
    NodeDictMaker maker(graph);
    // A single group flattens to its list alone, or, with parent_info and a parent index, to a
    // parent dict holding the list under the nodes key.
    if (flatten_single_parent && groups.size() == 1) {
        const NodeGroup& group = groups.front();
        PyObject* list = maker.node_list(group.nodes);
        if (!(parent_info && group.header.parent_idx)) return list;
        return parent_info_dict(maker, group.header, keys().nodes, list);
    }

    const GroupKeyKind kind = group_key_kind(parent_type);
    std::vector<std::string> texts;
    texts.reserve(groups.size());
    // All key texts are gathered before make_keys_unique is called over them, then used one per
    // group in the same order.
    for (const NodeGroup& group : groups) texts.push_back(group_key(group.header, kind));
    make_keys_unique(texts);

    PyRef result = own(PyDict_New());
    for (size_t i = 0; i < groups.size(); ++i) {
        const NodeGroup& group = groups[i];
        PyObject* list = maker.node_list(group.nodes);
        // Groups with a parent index are wrapped under the children key when parent_info is set;
        // the others map straight to their list.
        PyObject* value = parent_info && group.header.parent_idx
                              ? parent_info_dict(maker, group.header, keys().children, list)
                              : list;
        PyRef key(text_str(texts[i]));
        put(result.get(), key.get(), value);
    }
    return result.release();
}

// ---- titles and properties ----

PyObject* titles_to_py(const std::vector<PropertyGroup>& groups) {
    PyRef result = own(PyDict_New());
    for (const PropertyGroup& group : groups) {
        PyRef list =
            counted_list(group.row_count, [&](size_t r) { return value_obj(group.values[r]); });
        PyRef key(text_str(group.title));
        check_status(PyDict_SetItem(result.get(), key.get(), list.get()));
    }
    return result.release();
}

PyObject* property_rows_to_py(const std::vector<PropertyGroup>& groups, size_t field_count) {
    PyRef result = own(PyDict_New());
    for (const PropertyGroup& group : groups) {
        PyRef list = counted_list(group.row_count, [&](size_t r) {
            // Values are stored row by row, field_count to a row: with 3 fields, row 2 starts at
            // index 6.
            const Value* values = group.values.data() + r * field_count;
            return filled_tuple(field_count, [&](size_t f) { return value_obj(values[f]); })
                .release();
        });
        PyRef key(text_str(group.title));
        check_status(PyDict_SetItem(result.get(), key.get(), list.get()));
    }
    return result.release();
}

// ---- connections ----

namespace {

// Writes the connection read-out: for each node, a dict of its id, type and its incoming and
// outgoing connections grouped by connection type. One NodeDictMaker serves every group, so each
// type and property name str is made once for the whole result.
class ConnectionWriter {
  public:
    ConnectionWriter(const DirGraph& graph, const ConnectionGroups& collected,
                     bool include_node_properties)
        : graph_(graph),
          collected_(collected),
          maker_(graph),
          include_node_properties_(include_node_properties) {}

    NodeDictMaker& maker() { return maker_; }

    // A String title as str, any other title as "Unknown".
    PyObject* title_key(NodeIndex n) {
        const Value& title = graph_.node_title(n);
        if (title.kind() == ValueKind::String) return text_str(title.as_string());
        // The shared key is owned by the module state, so the caller gets a new reference of its
        // own.
        return Py_NewRef(keys().unknown);
    }

    // Node title to node dictionary, for every node of the group; each
    // node and each connection counts as work that Ctrl-C can stop.
    void add_nodes(PyObject* target, const ConnectionGroup& group) {
        for (const NodeConnections& node : group.nodes) {
            poll_cancellation();
            PyRef key(title_key(node.node));
            put(target, key.get(), node_dict(node));
        }
    }

  private:
    PyObject* node_dict(const NodeConnections& node) {
        const ResultKeys& k = keys();
        // A node's entries form one run of collected_.entries starting at node.first, incoming
        // before outgoing: with first 10, incoming 2 and outgoing 3, incoming is 10 to 11 and
        // outgoing 12 to 14.
        const ConnectionEntry* first = collected_.entries.data() + node.first;
        PyRef dict = presized_dict(4);
        put(dict.get(), k.node_id, value_obj(graph_.node_id(node.node)));
        check_status(
            PyDict_SetItem(dict.get(), k.type, maker_.name_str(graph_.node_type(node.node))));
        put(dict.get(), k.incoming, direction_dict({first, node.incoming}));
        put(dict.get(), k.outgoing, direction_dict({first + node.incoming, node.outgoing}));
        return dict.release();
    }

    // Connection type -> other node's title -> entry; a later entry under the
    // same title replaces the earlier one.
    PyObject* direction_dict(std::span<const ConnectionEntry> entries) {
        const ResultKeys& k = keys();
        PyRef dict = own(PyDict_New());
        for (const ConnectionEntry& entry : entries) {
            poll_cancellation();
            PyObject* type_key = maker_.name_str(graph_.edge_type(entry.edge));
            // Borrowed or null; null with no error set means the type has no dict yet, while null
            // with an error set is a failure.
            PyObject* by_title = PyDict_GetItemWithError(dict.get(), type_key);
            if (!by_title) {
                if (PyErr_Occurred()) throw PyErrorAlreadySet{};
                PyRef fresh = own(PyDict_New());
                check_status(PyDict_SetItem(dict.get(), type_key, fresh.get()));
                // Still valid after fresh is dropped, since the outer dict holds its own
                // reference.
                by_title = fresh.get();
            }
            PyRef item = presized_dict(3);
            put(item.get(), k.node_id, value_obj(graph_.node_id(entry.other)));
            put(item.get(), k.connection_properties, maker_.edge_properties(entry.edge));
            // Node properties are added only when asked for, as each costs a dict per connection.
            if (include_node_properties_) {
                put(item.get(), k.node_properties, maker_.node_properties(entry.other));
            }
            PyRef title(title_key(entry.other));
            check_status(PyDict_SetItem(by_title, title.get(), item.get()));
        }
        return dict.release();
    }

    const DirGraph& graph_;
    const ConnectionGroups& collected_;
    NodeDictMaker maker_;
    bool include_node_properties_;
};

void put_parent_fields(PyObject* dict, NodeDictMaker& maker, const GroupHeader& header) {
    const ResultKeys& k = keys();
    // Each parent field is written only when the header holds it.
    if (header.parent_id) put(dict, k.parent_id, value_obj(*header.parent_id));
    if (header.parent_type) {
        check_status(PyDict_SetItem(dict, k.parent_type, maker.name_str(*header.parent_type)));
    }
    if (header.parent_idx) {
        put(dict, k.parent_idx, check(PyLong_FromUnsignedLong(*header.parent_idx)));
    }
}

}  // namespace

PyObject* connection_groups_to_py(const DirGraph& graph, const ConnectionGroups& collected,
                                  bool parent_info, bool include_node_properties,
                                  bool flatten_single_parent) {
    ConnectionWriter writer(graph, collected, include_node_properties);
    PyRef result = own(PyDict_New());
    // With one group, its parent fields, parent_title and node entries all go straight into the
    // result dict.
    if (flatten_single_parent && collected.groups.size() == 1) {
        const ConnectionGroup& group = collected.groups.front();
        if (parent_info) {
            put_parent_fields(result.get(), writer.maker(), group.header);
            put(result.get(), keys().parent_title, text_str(group.header.parent_title));
        }
        writer.add_nodes(result.get(), group);
        return result.release();
    }
    // Otherwise each group is keyed by its parent title and holds its nodes under the connections
    // key; a later group with an equal title replaces the earlier one.
    for (const ConnectionGroup& group : collected.groups) {
        PyRef group_dict = own(PyDict_New());
        if (parent_info) put_parent_fields(group_dict.get(), writer.maker(), group.header);
        PyRef connections = own(PyDict_New());
        writer.add_nodes(connections.get(), group);
        check_status(PyDict_SetItem(group_dict.get(), keys().connections, connections.get()));
        PyRef key(text_str(group.header.parent_title));
        check_status(PyDict_SetItem(result.get(), key.get(), group_dict.get()));
    }
    return result.release();
}

// ---- data frames ----

namespace {

// The kind shared by every cell of a column, when numpy can hold it.
enum class Packed { None, Int, Float, Bool };

Packed packed_kind(const Value* v) noexcept {
    // A missing cell counts as no packed kind, so any column with a missing cell becomes a list
    // holding None.
    if (!v) return Packed::None;
    switch (v->kind()) {
        case ValueKind::UniqueId:
        // UniqueId cells are written as int64, so they pack together with Int64 cells.
        case ValueKind::Int64:
            return Packed::Int;
        case ValueKind::Float64:
            return Packed::Float;
        case ValueKind::Boolean:
            return Packed::Bool;
        default:
            return Packed::None;
    }
}

// Writes `n` cells into a new numpy array of the given dtype.
template <class T, class Fill>
PyObject* numpy_array(PyObject* empty, const char* dtype, size_t n, Fill&& fill) {
    // numpy.empty(n, dtype) gives an uninitialised array whose writable C-contiguous buffer is
    // then filled cell by cell; the buffer is released before the array is returned.
    PyRef array = own(PyObject_CallFunction(empty, "ns", static_cast<Py_ssize_t>(n), dtype));
    Py_buffer view;
    check_status(PyObject_GetBuffer(array.get(), &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS));
    T* out = static_cast<T*>(view.buf);
    for (size_t r = 0; r < n; ++r) out[r] = fill(r);
    PyBuffer_Release(&view);
    return array.release();
}

// The columns of a frame, built column by column so each pass walks one
// store column. A column whose cells are all integers, all floats or all
// booleans goes to pandas as a numpy array of that dtype, which is the dtype
// pandas infers from the same values as a list, without one Python object
// per cell; any other column is a list of converted values.
class FrameColumns {
  public:
    FrameColumns(const DirGraph& graph, const FrameLayout& layout)
        : graph_(graph), layout_(layout), maker_(graph) {
        // numpy is imported once per frame, and numpy.empty is kept for every column.
        PyRef numpy = own(PyImport_ImportModule("numpy"));
        numpy_empty_ = own(PyObject_GetAttrString(numpy.get(), "empty"));
    }

    PyObject* titles() {
        return column([&](NodeIndex n) { return &graph_.node_title(n); });
    }
    PyObject* ids() {
        return column([&](NodeIndex n) { return &graph_.node_id(n); });
    }
    PyObject* property(size_t p) {
        return column([&](NodeIndex n) -> const Value* {
            const uint32_t t = graph_.node_table_index(n);
            // column_of maps a table index and a layout property to that table's column, or to
            // kNoColumn when the table lacks the property.
            const uint32_t c = layout_.column_of[t][p];
            if (c == kNoColumn) return nullptr;
            const Value& v = graph_.node_table(t).props.column(c)[graph_.node_row(n)];
            return v.is_absent() ? nullptr : &v;
        });
    }
    PyObject* types() {
        const std::vector<NodeIndex>& rows = layout_.rows;
        return counted_list(
                   rows.size(),
                   [&](size_t r) { return Py_NewRef(maker_.name_str(graph_.node_type(rows[r]))); })
            .release();
    }

    PyObject* name_str(NameId name) { return maker_.name_str(name); }

  private:
    // `cell(n)` gives the node's value, or nullptr when it has none.
    template <class Cell>
    PyObject* column(Cell&& cell) {
        const std::vector<NodeIndex>& rows = layout_.rows;
        const size_t n = rows.size();
        // rows[0] is read unchecked: frame_to_py returns before building any column when there are
        // no rows.
        Packed packed = packed_kind(cell(rows[0]));
        // The scan stops at the first cell of another kind: ints followed by a float give
        // Packed::None, so such a column becomes a list.
        for (size_t r = 1; r < n && packed != Packed::None; ++r) {
            if (packed_kind(cell(rows[r])) != packed) packed = Packed::None;
        }
        PyObject* empty = numpy_empty_.get();
        switch (packed) {
            case Packed::Int:
                return numpy_array<int64_t>(empty, "int64", n, [&](size_t r) {
                    const Value* v = cell(rows[r]);
                    // Every cell is an Int64 or a UniqueId here, as the scan above checked.
                    return v->kind() == ValueKind::UniqueId ? int64_t(v->as_unique_id())
                                                            : v->as_int64();
                });
            case Packed::Float:
                return numpy_array<double>(empty, "float64", n,
                                           [&](size_t r) { return cell(rows[r])->as_float64(); });
            case Packed::Bool:
                // Written as one byte per cell, 0 or 1.
                return numpy_array<uint8_t>(
                    empty, "bool", n, [&](size_t r) { return uint8_t(cell(rows[r])->as_bool()); });
            case Packed::None:
                break;
        }
        return counted_list(n,
                            [&](size_t r) {
                                const Value* v = cell(rows[r]);
                                // A missing cell becomes None.
                                return v ? value_obj(*v) : Py_NewRef(Py_None);
                            })
            .release();
    }

    const DirGraph& graph_;
    const FrameLayout& layout_;
    NodeDictMaker maker_;
    PyRef numpy_empty_;
};

}  // namespace

PyObject* frame_to_py(const DirGraph& graph, const FrameLayout& layout, bool include_type,
                      bool include_id) {
    PyRef pandas = own(PyImport_ImportModule("pandas"));
    PyRef frame_class = own(PyObject_GetAttrString(pandas.get(), "DataFrame"));
    // No rows give an empty DataFrame with no columns.
    if (layout.rows.empty()) return check(PyObject_CallNoArgs(frame_class.get()));

    const ResultKeys& k = keys();
    // Each bool adds 0 or 1: the title column, the optional type and id columns, then one per
    // property.
    const size_t column_count = 1 + include_type + include_id + layout.properties.size();
    FrameColumns columns(graph, layout);
    PyRef data = presized_dict(column_count);
    // Borrowed: the keys and the column maker's names outlive the frame call.
    std::vector<PyObject*> names;
    names.reserve(column_count);
    // The layout holds no property named like a fixed column.
    auto add = [&](PyObject* name, PyObject* new_list) {
        put(data.get(), name, new_list);
        names.push_back(name);
    };
    add(k.title, columns.titles());
    if (include_type) add(k.type, columns.types());
    if (include_id) add(k.id, columns.ids());
    for (size_t p = 0; p < layout.properties.size(); ++p) {
        add(columns.name_str(layout.properties[p]), columns.property(p));
    }
    // Passed as columns so the frame keeps this order whatever order the data dict reports.
    PyRef column_names = filled_list(names.size(), [&](size_t i) { return Py_NewRef(names[i]); });

    PyRef args = own(PyTuple_Pack(1, data.get()));
    PyRef kwargs = own(PyDict_New());
    check_status(PyDict_SetItem(kwargs.get(), k.columns, column_names.get()));
    // pandas.DataFrame(data, columns=names) is called with the dict as its one positional
    // argument.
    return check(PyObject_Call(frame_class.get(), args.get(), kwargs.get()));
}

}  // namespace tw::py
