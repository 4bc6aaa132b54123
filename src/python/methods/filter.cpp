// The chain steps that narrow, order or cut the current selection level:
// type_filter, filter, filter_orphans, sort, max_nodes, valid_at and
// valid_during. Each works on a copy of the receiver.
#include "python/convert/conditions.h"
#include "graph/query/chain_filters.h"
#include "graph/query/filter_engine.h"
#include "python/args.h"
#include "python/methods.h"

namespace tw::py {
namespace {

std::optional<SortSpec> optional_sort(PyObject* arg) {
    if (!given(arg)) return std::nullopt;
    return parse_sort_spec(arg, std::nullopt);
}

// Runs the filter engine on a copy of the receiver and records the step
// with the node counts of the current level before and after.
PyObject* counted_filter_step(GraphObject* self, const char* operation,
                              std::optional<std::string> detail, ConditionMap conditions,
                              std::optional<SortSpec> sort, std::optional<uint64_t> max_nodes,
                              bool starts_plan) {
    GraphRecord record = self->record.copy_record();
    CurrentSelection& selection = record.selection_for_write();
    uint64_t estimate = selection.current_level().node_count();
    if (starts_plan) {
        // A type filter starts a new plan; its estimate is the type's size.
        selection.execution_plan.clear();
        selection.chain_started = false;
        estimate = 0;
        if (auto type = record.inner->find_name(*detail)) {
            auto listed = record.inner->type_indices.find(*type);
            if (listed != record.inner->type_indices.end()) estimate = listed->second.size();
        }
    }
    filter_selection(*record.inner, selection, std::move(conditions), std::move(sort), max_nodes);
    PlanStep step(operation, std::move(detail), estimate);
    step.actual_rows = selection.current_level().node_count();
    selection.add_plan_step(std::move(step));
    return wrap_in_python_object(std::move(record));
}

// The validity test of the date filters: the start field at or before
// `end`, the end field at or after `start`.
ConditionMap validity_conditions(const std::string& start, const std::string& end,
                                 PyObject* from_field, PyObject* to_field) {
    std::string from = arg_opt_str(from_field, "date_from_field").value_or("date_from");
    std::string to = arg_opt_str(to_field, "date_to_field").value_or("date_to");
    ConditionMap conditions;
    add_condition(conditions, std::move(from),
                  FilterCondition::compare(ConditionOp::LessThanEquals, Value::string(end)));
    add_condition(conditions, std::move(to),
                  FilterCondition::compare(ConditionOp::GreaterThanEquals, Value::string(start)));
    return conditions;
}

}  // namespace

PyObject* m_filter(GraphObject* self, PyObject* const* args) {
    if (!PyDict_Check(args[0]))
        raise_argument_type_error("conditions", cannot_convert(args[0], "dict"));
    const auto max_nodes = arg_opt_count(args[2], "max_nodes");
    ConditionMap conditions = parse_condition_dict(args[0]);
    auto sort = optional_sort(args[1]);
    return counted_filter_step(self, "FILTER", std::nullopt, std::move(conditions), std::move(sort),
                               max_nodes, false);
}

PyObject* m_type_filter(GraphObject* self, PyObject* const* args) {
    std::string node_type = arg_str(args[0], "node_type");
    const auto max_nodes = arg_opt_count(args[2], "max_nodes");
    auto sort = optional_sort(args[1]);
    ConditionMap conditions;
    add_condition(conditions, "type",
                  FilterCondition::compare(ConditionOp::Equals, Value::string(node_type)));
    return counted_filter_step(self, "TYPE_FILTER", std::move(node_type), std::move(conditions),
                               std::move(sort), max_nodes, true);
}

PyObject* m_valid_at(GraphObject* self, PyObject* const* args) {
    const std::string date = arg_str(args[0], "date");
    ConditionMap conditions = validity_conditions(date, date, args[1], args[2]);
    return counted_filter_step(self, "VALID_AT", std::nullopt, std::move(conditions), std::nullopt,
                               std::nullopt, false);
}

PyObject* m_valid_during(GraphObject* self, PyObject* const* args) {
    const std::string start = arg_str(args[0], "start_date");
    const std::string end = arg_str(args[1], "end_date");
    ConditionMap conditions = validity_conditions(start, end, args[2], args[3]);
    return counted_filter_step(self, "VALID_DURING", std::nullopt, std::move(conditions),
                               std::nullopt, std::nullopt, false);
}

PyObject* m_sort(GraphObject* self, PyObject* const* args) {
    const auto ascending = arg_opt_bool(args[1], "ascending");
    SortSpec spec = parse_sort_spec(args[0], ascending);
    GraphRecord record = self->record.copy_record();
    sort_selection(*record.inner, record.selection_for_write(), std::move(spec));
    return wrap_in_python_object(std::move(record));
}

PyObject* m_max_nodes(GraphObject* self, PyObject* const* args) {
    const uint64_t max_per_group = arg_count(args[0], "max_per_group");
    GraphRecord record = self->record.copy_record();
    limit_selection_groups(*record.inner, record.selection_for_write(), max_per_group);
    return wrap_in_python_object(std::move(record));
}

PyObject* m_filter_orphans(GraphObject* self, PyObject* const* args) {
    const bool include_orphans = arg_opt_bool(args[0], "include_orphans").value_or(true);
    const auto max_nodes = arg_opt_count(args[2], "max_nodes");
    auto sort = optional_sort(args[1]);
    GraphRecord record = self->record.copy_record();
    filter_orphans_in_selection(*record.inner, record.selection_for_write(), include_orphans,
                                std::move(sort), max_nodes);
    return wrap_in_python_object(std::move(record));
}

namespace {

const MethodRow kRows[] = {
    {"type_filter", "(node_type, sort=None, max_nodes=None)", Borrow::Exclusive, m_type_filter,
     "Select the nodes of one type and start a new query plan.\n"
     "\n"
     "node_type: the node type to keep.\n"
     "sort: optional order of each group: a field name, a (field, ascending) pair or a list\n"
     "    of them; 'title' and 'id' sort by the node's own title and id.\n"
     "max_nodes: optional count; keeps at most that many nodes of each group.\n"
     "Each group of the current level keeps its nodes of that type; an untouched selection\n"
     "becomes every node of the type.\n"
     "Returns a new KnowledgeGraph; this object is left unchanged."},
    {"filter", "(conditions, sort=None, max_nodes=None)", Borrow::Exclusive, m_filter,
     "Keep the selected nodes whose values meet every condition.\n"
     "\n"
     "conditions: dict from property name ('title', 'id' and 'type' name the node's own\n"
     "    fields) to a value, which must be equal, or to a one-item dict {operator: value}\n"
     "    with the operator '==', '!=', '>', '>=', '<', '<=', 'in' (a list), 'between'\n"
     "    (a [low, high] list, both ends included), 'is_null', 'is_not_null', 'contains',\n"
     "    'starts_with' or 'ends_with'.\n"
     "sort: optional order of each group: a field name, a (field, ascending) pair or a list\n"
     "    of them; 'title' and 'id' sort by the node's own title and id.\n"
     "max_nodes: optional count; keeps at most that many nodes of each group.\n"
     "An untouched selection is filtered over every node of the graph.\n"
     "Returns a new KnowledgeGraph; this object is left unchanged."},
    {"filter_orphans", "(include_orphans=None, sort=None, max_nodes=None)",
     Borrow::Exclusive, m_filter_orphans,
     "Keep the selected nodes that have no connections, or those that have some.\n"
     "\n"
     "include_orphans: True (default) keeps nodes without any connection, False keeps\n"
     "    nodes with at least one.\n"
     "sort: optional order of each group: a field name, a (field, ascending) pair or a list\n"
     "    of them; 'title' and 'id' sort by the node's own title and id.\n"
     "max_nodes: optional count; keeps at most that many nodes of each group.\n"
     "Returns a new KnowledgeGraph; this object is left unchanged."},
    {"sort", "(sort, ascending=None)", Borrow::Exclusive, m_sort,
     "Order the nodes of every group of the current level.\n"
     "\n"
     "sort: a field name, a (field, ascending) pair or a list of them, the first being the\n"
     "    primary key; 'title' and 'id' sort by the node's own title and id.\n"
     "ascending: optional bool; when given, sort must be a single field name.\n"
     "Returns a new KnowledgeGraph; this object is left unchanged."},
    {"max_nodes", "(max_per_group)", Borrow::Exclusive, m_max_nodes,
     "Keep only the first nodes of every group of the current level.\n"
     "\n"
     "max_per_group: the number of nodes each group keeps.\n"
     "Returns a new KnowledgeGraph; this object is left unchanged."},
    {"valid_at", "(date, date_from_field=None, date_to_field=None)", Borrow::Exclusive, m_valid_at,
     "Keep the selected nodes whose validity period includes a date.\n"
     "\n"
     "date: the date as text, such as '2024-03-01'.\n"
     "date_from_field, date_to_field: properties holding the start and end of each node's\n"
     "    period (default 'date_from' and 'date_to'); both ends are included.\n"
     "Returns a new KnowledgeGraph; this object is left unchanged."},
    {"valid_during", "(start_date, end_date, date_from_field=None, date_to_field=None)",
     Borrow::Exclusive, m_valid_during,
     "Keep the selected nodes whose validity period overlaps a date range.\n"
     "\n"
     "start_date, end_date: the range as date texts; touching ends count as overlapping.\n"
     "date_from_field, date_to_field: properties holding the start and end of each node's\n"
     "    period (default 'date_from' and 'date_to').\n"
     "Returns a new KnowledgeGraph; this object is left unchanged."},
};

}  // namespace

const MethodFamily kFilterMethods{kRows};

}  // namespace tw::py
