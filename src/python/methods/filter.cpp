// The chain steps that narrow, order or cut the current selection level:
// type_filter, filter, filter_orphans, sort, max_nodes, valid_at and
// valid_during. Each works on a copy of the receiver.
#include "graph/query/chain_methods.h"
#include "python/args.h"
#include "python/convert/conditions.h"
#include "python/methods.h"

namespace tw::py {
namespace {

// An absent sort argument means no ordering at all; a given one is parsed with no separate
// ascending flag, so each key's direction comes from the spec itself.
std::optional<SortSpec> optional_sort(PyObject* arg) {
    if (!given(arg)) return std::nullopt;
    return parse_sort_spec(arg, std::nullopt);
}

// Builds the request a validity step runs; the field names are overridden only when given,
// otherwise the request keeps its own defaults.
ValidityRequest validity_request(std::string operation, std::string start, std::string end,
                                 PyObject* from_field, PyObject* to_field) {
    // operation carries the step's name, and start and end bound the date range.
    ValidityRequest request{std::move(operation), std::move(start), std::move(end)};
    if (auto from = arg_opt_str(from_field, "date_from_field")) request.from_field = *from;
    if (auto to = arg_opt_str(to_field, "date_to_field")) request.to_field = *to;
    return request;
}

}  // namespace

// Arguments arrive as conditions, sort, max_nodes. The dict check comes first, then max_nodes is
// read before the conditions and sort are parsed, so a bad max_nodes is reported ahead of a bad
// condition.
PyObject* m_filter(GraphObject* self, PyObject* const* args) {
    // A non-dict raises here, before parse_condition_dict can see it.
    if (!PyDict_Check(args[0]))
        raise_argument_type_error("conditions", cannot_convert(args[0], "dict"));
    const auto max_nodes = arg_opt_count(args[2], "max_nodes");
    ConditionMap conditions = parse_condition_dict(args[0]);
    auto sort = optional_sort(args[1]);
    // The step receives the receiver's record, and its result becomes a new Python object, which
    // the call returns.
    return wrap_in_python_object(
        filter_step(self->record, std::move(conditions), std::move(sort), max_nodes));
}

// Same argument order as filter: node_type, sort, max_nodes, with max_nodes again read before sort
// is parsed.
PyObject* m_type_filter(GraphObject* self, PyObject* const* args) {
    const std::string node_type = arg_str(args[0], "node_type");
    const auto max_nodes = arg_opt_count(args[2], "max_nodes");
    auto sort = optional_sort(args[1]);
    return wrap_in_python_object(
        type_filter_step(self->record, node_type, std::move(sort), max_nodes));
}

// A single date is passed as both start and end, so valid_at('2024-03-01') runs the range check
// from '2024-03-01' to '2024-03-01'. Its field arguments sit at slots 1 and 2.
PyObject* m_valid_at(GraphObject* self, PyObject* const* args) {
    const std::string date = arg_str(args[0], "date");
    return wrap_in_python_object(
        validity_step(self->record, validity_request("VALID_AT", date, date, args[1], args[2])));
}

// The two date texts are moved into the request; the field arguments sit one slot later than in
// valid_at, at 2 and 3.
PyObject* m_valid_during(GraphObject* self, PyObject* const* args) {
    std::string start = arg_str(args[0], "start_date");
    std::string end = arg_str(args[1], "end_date");
    return wrap_in_python_object(validity_step(
        self->record,
        validity_request("VALID_DURING", std::move(start), std::move(end), args[2], args[3])));
}

PyObject* m_sort(GraphObject* self, PyObject* const* args) {
    // ascending is read first and handed to parse_sort_spec, which receives nullopt when it is
    // absent.
    const auto ascending = arg_opt_bool(args[1], "ascending");
    SortSpec spec = parse_sort_spec(args[0], ascending);
    return wrap_in_python_object(sort_step(self->record, std::move(spec)));
}

PyObject* m_max_nodes(GraphObject* self, PyObject* const* args) {
    // max_per_group is required here, unlike the optional max_nodes of the other steps.
    const uint64_t max_per_group = arg_count(args[0], "max_per_group");
    return wrap_in_python_object(max_nodes_step(self->record, max_per_group));
}

PyObject* m_filter_orphans(GraphObject* self, PyObject* const* args) {
    // An absent or None include_orphans counts as True, keeping only nodes without connections.
    const bool include_orphans = arg_opt_bool(args[0], "include_orphans").value_or(true);
    const auto max_nodes = arg_opt_count(args[2], "max_nodes");
    auto sort = optional_sort(args[1]);
    return wrap_in_python_object(
        filter_orphans_step(self->record, include_orphans, std::move(sort), max_nodes));
}

namespace {

// Every step only reads the receiver and returns a new object, so each row takes a shared borrow.
const MethodRow kRows[] = {
    {"type_filter", "(node_type, sort=None, max_nodes=None)", Borrow::Shared, m_type_filter,
     "Select the nodes of one type and start a new query plan.\n"
     "\n"
     "node_type: the node type to keep.\n"
     "sort: optional order of each group: a field name, a (field, ascending) pair or a list\n"
     "    of them; 'title' and 'id' sort by the node's own title and id.\n"
     "max_nodes: optional count; keeps at most that many nodes of each group.\n"
     "Each group of the current level keeps its nodes of that type; an untouched selection\n"
     "becomes every node of the type.\n"
     "Returns a new KnowledgeGraph; this object is left unchanged."},
    {"filter", "(conditions, sort=None, max_nodes=None)", Borrow::Shared, m_filter,
     "Keep the selected nodes whose values meet every condition.\n"
     "\n"
     "conditions: dict from property name ('title', 'id' and 'type' name the node's own\n"
     "    fields) to a value, which must be equal, or to a one-item dict {operator: value}\n"
     "    with the operator '==', '!=', '>', '>=', '<', '<=', 'in' (a list), 'between'\n"
     "    (a [low, high] list, both ends included), 'is_null', 'is_not_null', 'contains',\n"
     "    'starts_with' or 'ends_with'. A date property equals only a date\n"
     "    (datetime.date, datetime.datetime, Timestamp), never its text, while '<', '>',\n"
     "    '<=', '>=' and 'between' read a text as a date.\n"
     "sort: optional order of each group: a field name, a (field, ascending) pair or a list\n"
     "    of them; 'title' and 'id' sort by the node's own title and id.\n"
     "max_nodes: optional count; keeps at most that many nodes of each group.\n"
     "An untouched selection is filtered over every node of the graph.\n"
     "Returns a new KnowledgeGraph; this object is left unchanged."},
    {"filter_orphans", "(include_orphans=None, sort=None, max_nodes=None)", Borrow::Shared,
     m_filter_orphans,
     "Keep the selected nodes that have no connections, or those that have some.\n"
     "\n"
     "include_orphans: True (default) keeps nodes without any connection, False keeps\n"
     "    nodes with at least one.\n"
     "sort: optional order of each group: a field name, a (field, ascending) pair or a list\n"
     "    of them; 'title' and 'id' sort by the node's own title and id.\n"
     "max_nodes: optional count; keeps at most that many nodes of each group.\n"
     "Returns a new KnowledgeGraph; this object is left unchanged."},
    {"sort", "(sort, ascending=None)", Borrow::Shared, m_sort,
     "Order the nodes of every group of the current level.\n"
     "\n"
     "sort: a field name, a (field, ascending) pair or a list of them, the first being the\n"
     "    primary key; 'title' and 'id' sort by the node's own title and id.\n"
     "ascending: optional bool; when given, sort must be a single field name.\n"
     "Returns a new KnowledgeGraph; this object is left unchanged."},
    {"max_nodes", "(max_per_group)", Borrow::Shared, m_max_nodes,
     "Keep only the first nodes of every group of the current level.\n"
     "\n"
     "max_per_group: the number of nodes each group keeps.\n"
     "Returns a new KnowledgeGraph; this object is left unchanged."},
    {"valid_at", "(date, date_from_field=None, date_to_field=None)", Borrow::Shared, m_valid_at,
     "Keep the selected nodes whose validity period includes a date.\n"
     "\n"
     "date: the date as text, such as '2024-03-01'.\n"
     "date_from_field, date_to_field: properties holding the start and end of each node's\n"
     "    period (default 'date_from' and 'date_to'); both ends are included. A node\n"
     "    lacking either date is never kept, and a date that cannot be read keeps none.\n"
     "Returns a new KnowledgeGraph; this object is left unchanged."},
    {"valid_during", "(start_date, end_date, date_from_field=None, date_to_field=None)",
     Borrow::Shared, m_valid_during,
     "Keep the selected nodes whose validity period overlaps a date range.\n"
     "\n"
     "start_date, end_date: the range as date texts; touching ends count as overlapping.\n"
     "date_from_field, date_to_field: properties holding the start and end of each node's\n"
     "    period (default 'date_from' and 'date_to'). A node lacking either date is never\n"
     "    kept, and a date that cannot be read keeps none.\n"
     "Returns a new KnowledgeGraph; this object is left unchanged."},
};

}  // namespace

const MethodFamily kFilterMethods{kRows};

}  // namespace tw::py
