// Calculations over the selection: calculate, count, unique_values,
// children_properties_to_list and statistics.
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/overloaded.h"
#include "graph/expr/calculation.h"
#include "graph/query/children_lists.h"
#include "graph/query/counting.h"
#include "graph/query/property_statistics.h"
#include "graph/query/unique_values.h"
#include "python/args.h"
#include "python/convert/conditions.h"
#include "python/convert/dict_builder.h"
#include "python/convert/values.h"
#include "python/methods.h"

namespace tw::py {
namespace {

// Keyed by the label, else "node_{parent}", else "result_{position}".
PyObject* result_key(std::optional<std::string_view> label, std::optional<NodeIndex> parent,
                     size_t position) {
    // Example: label 'Oslo' gives 'Oslo'; no label and parent 7 gives 'node_7'; neither, at
    // position 2, gives 'result_2'. Returns a new reference.
    if (label) return py_str(*label);
    return py_str(parent ? "node_" + std::to_string(*parent)
                         : "result_" + std::to_string(position));
}

// Numbers as int or float, anything else as None.
PyObject* result_value(const Value& value) {
    // Any value that is not a number, text included, becomes None, so every value in the result
    // dict is an int, a float or None.
    return value.is_number() ? check(value_to_py(value)) : Py_NewRef(Py_None);
}

// Sets dict[key] = value with ordinary assignment: a repeated key keeps its
// first position and takes the later value. Takes both new references.
void assign_result(PyObject* dict, PyObject* new_key, PyObject* new_value) {
    // Example: two results keyed 'Oslo' leave one 'Oslo' entry, at the first one's position,
    // holding the second one's value. The PyRef drops the key's reference when the function ends.
    PyRef key(new_key);
    dict_set(dict, key.get(), new_value);
}

// Wraps the text key as a new str and hands it to assign_result.
void assign(PyObject* dict, std::string_view key, PyObject* new_value) {
    assign_result(dict, py_str(key), new_value);
}

// One entry per result, keyed as result_key says with i as the fallback position; a result marked
// as an error maps to None instead of being left out. Cancellation is polled once per result, so
// converting a long list can stop between entries.
PyObject* calc_results_to_py(const std::vector<CalculationResult>& results) {
    PyRef dict = presized_dict(results.size());
    for (size_t i = 0; i < results.size(); ++i) {
        poll_cancellation();
        const CalculationResult& result = results[i];
        assign_result(dict.get(), result_key(result.label, result.parent, i),
                      result.error ? Py_NewRef(Py_None) : result_value(result.value));
    }
    return dict.release();
}

// Aggregate results: each group's key comes from results.label, and there is no error case, so
// every value goes through result_value.
PyObject* calc_results_to_py(const GroupValues& results) {
    PyRef dict = presized_dict(results.values.size());
    for (size_t i = 0; i < results.values.size(); ++i) {
        poll_cancellation();
        const GroupValue& result = results.values[i];
        assign_result(dict.get(), result_key(results.label(result), result.parent, i),
                      result_value(result.value));
    }
    return dict.release();
}

PyObject* py_optional_float(const std::optional<double>& x) {
    return x ? py_float(*x) : Py_NewRef(Py_None);
}

PyObject* py_optional_value(const std::optional<Value>& v) {
    return v ? check(value_to_py(*v)) : Py_NewRef(Py_None);
}

// Thirteen lists, one element per record, aligned row by row.
PyObject* statistics_to_py(const std::vector<PropertyStatistics>& records) {
    using Column = PyObject* (*)(const PropertyStatistics&);
    // Each column pairs a dict key with a captureless lambda turned into a plain function pointer,
    // and the table is built once. Every list has records.size() elements and element i of each
    // comes from records[i], so with no records the dict still holds all 13 keys, each with an
    // empty list.
    static const std::pair<const char*, Column> kColumns[] = {
        {"parent_idx",
         [](const PropertyStatistics& r) {
             // A record without a parent gives None here, while a missing parent_type below gives
             // the empty string.
             return r.parent_idx ? py_u64(*r.parent_idx) : Py_NewRef(Py_None);
         }},
        {"parent_type",
         [](const PropertyStatistics& r) { return py_str(r.parent_type.value_or("")); }},
        {"parent_title",
         [](const PropertyStatistics& r) { return py_optional_value(r.parent_title); }},
        {"parent_id", [](const PropertyStatistics& r) { return py_optional_value(r.parent_id); }},
        {"property", [](const PropertyStatistics& r) { return py_str(r.property); }},
        {"value_type", [](const PropertyStatistics& r) { return py_str(r.value_type); }},
        {"children_count", [](const PropertyStatistics& r) { return py_u64(r.children_count); }},
        {"property_count", [](const PropertyStatistics& r) { return py_u64(r.property_count); }},
        {"valid_count", [](const PropertyStatistics& r) { return py_u64(r.valid_count); }},
        {"sum", [](const PropertyStatistics& r) { return py_optional_float(r.sum); }},
        {"avg", [](const PropertyStatistics& r) { return py_optional_float(r.avg); }},
        {"min", [](const PropertyStatistics& r) { return py_optional_float(r.min); }},
        {"max", [](const PropertyStatistics& r) { return py_optional_float(r.max); }},
    };
    PyRef dict = new_dict();
    // Keys enter the dict in table order, which is the column order the caller sees.
    for (const auto& [name, column] : kColumns) {
        dict_set(dict.get(), name, counted_list(records.size(), [&](size_t i) {
                                       return column(records[i]);
                                   }).release());
    }
    return dict.release();
}

PyObject* unique_values_to_py(const std::vector<UniqueValueGroup>& groups) {
    PyRef dict = new_dict();
    // Each group's values become a list in their stored order; a group key met again replaces the
    // earlier list but keeps its first position.
    for (const UniqueValueGroup& group : groups) {
        PyRef list = counted_list(group.values.size(),
                                  [&](size_t i) { return check(value_to_py(group.values[i])); });
        assign(dict.get(), group.key, list.release());
    }
    return dict.release();
}

PyObject* child_lists_to_py(const std::vector<std::pair<std::string, std::string>>& lists) {
    PyRef dict = new_dict();
    // Each pair is a key and its joined text; a repeated key keeps the later text.
    for (const auto& [key, text] : lists) {
        poll_cancellation();
        assign(dict.get(), key, py_str(text));
    }
    return dict.release();
}

// A call that stores its values writes the store; one that returns them only
// reads it.
BorrowGuard borrow_for(GraphObject* self, const std::optional<std::string>& store_as) {
    // Example: store_as 'total' asks for an exclusive borrow and waits for other threads' readers;
    // store_as None takes a shared one, so several threads can read at once.
    return borrow_for_call(self, store_as ? Borrow::Exclusive : Borrow::Shared);
}

// A step's outcome: a new graph object over the record it returns (it
// stored its values), else its values as `convert` gives them.
template <class Outcome, class Convert>
PyObject* outcome_to_py(Outcome&& outcome, Convert&& convert) {
    // The outcome is a variant: its GraphRecord alternative is moved into a new KnowledgeGraph
    // object, which then owns it, and every other alternative goes to convert. This runs while the
    // caller's guard still holds the borrow.
    return std::visit(
        Overloaded{[](GraphRecord& record) { return wrap_in_python_object(std::move(record)); },
                   std::forward<Convert>(convert)},
        outcome);
}

}  // namespace

PyObject* m_calculate(GraphObject* self, PyObject* const* args) {
    // The row is InBody, so every argument is converted before any borrow is taken; the indices
    // follow the row's signature (expression, level_index, store_as, keep_selection,
    // aggregate_connections), and None for either flag means false.
    CalculateRequest request;
    request.expression = arg_str(args[0], "expression");
    request.level_index = arg_opt_count(args[1], "level_index");
    request.store_as = arg_opt_str(args[2], "store_as");
    request.keep_selection = arg_opt_bool(args[3], "keep_selection").value_or(false);
    request.aggregate_connections = arg_opt_bool(args[4], "aggregate_connections").value_or(false);

    // Whether the call stores decides the borrow kind, so the borrow can only be taken once
    // store_as is known; the guard stays until the function returns.
    const BorrowGuard guard = borrow_for(self, request.store_as);
    // The generic lambda takes whichever non-record alternative the step returns, per-node results
    // or group values, and overload resolution picks the matching calc_results_to_py.
    return outcome_to_py(calculate_step(self->record, request),
                         [](const auto& values) { return calc_results_to_py(values); });
}

PyObject* m_count(GraphObject* self, PyObject* const* args) {
    CountRequest request;
    request.level_index = arg_opt_count(args[0], "level_index");
    // Left optional: None is passed on, so count_step decides whether to group.
    request.group_by_parent = arg_opt_bool(args[1], "group_by_parent");
    request.store_as = arg_opt_str(args[2], "store_as");
    request.keep_selection = arg_opt_bool(args[3], "keep_selection").value_or(false);

    const BorrowGuard guard = borrow_for(self, request.store_as);
    // A plain total becomes a Python int; per-parent counts become the same keyed dict that
    // calculate returns.
    return outcome_to_py(count_step(self->record, request),
                         Overloaded{[](uint64_t total) { return py_u64(total); },
                                    [](const std::vector<CalculationResult>& values) {
                                        return calc_results_to_py(values);
                                    }});
}

PyObject* m_unique_values(GraphObject* self, PyObject* const* args) {
    UniqueValuesRequest request;
    request.property = arg_str(args[0], "property");
    // None counts as True here, unlike keep_selection, which defaults to False.
    request.group_by_parent = arg_opt_bool(args[1], "group_by_parent").value_or(true);
    request.level_index = arg_opt_count(args[2], "level_index");
    // An optional list of node indices; when it is None, every node of the level counts.
    request.indices = arg_opt_count_list(args[3], "indices");
    request.store_as = arg_opt_str(args[4], "store_as");
    request.max_length = arg_opt_count(args[5], "max_length");
    request.keep_selection = arg_opt_bool(args[6], "keep_selection").value_or(false);

    const BorrowGuard guard = borrow_for(self, request.store_as);
    return outcome_to_py(
        unique_values_step(self->record, request),
        [](const std::vector<UniqueValueGroup>& groups) { return unique_values_to_py(groups); });
}

PyObject* m_children_properties_to_list(GraphObject* self, PyObject* const* args) {
    ChildListsRequest request;
    // An absent property leaves the request's own default in place.
    if (auto property = arg_opt_str(args[0], "property")) request.property = std::move(*property);
    // The sort spec in args[2] is read only after the scalar arguments; the indices still follow
    // the signature order property, filter, sort, max_nodes, store_as, max_length, keep_selection.
    PyObject* filter = arg_opt_dict(args[1], "filter");
    request.max_nodes = arg_opt_count(args[3], "max_nodes");
    request.store_as = arg_opt_str(args[4], "store_as");
    request.max_length = arg_opt_count(args[5], "max_length");
    request.keep_selection = arg_opt_bool(args[6], "keep_selection").value_or(false);
    // The condition dict and the sort spec are both parsed before the borrow, since their
    // conversion may run Python code.
    if (filter) request.filter = parse_condition_dict(filter);
    if (given(args[2])) request.sort = parse_sort_spec(args[2], std::nullopt);

    const BorrowGuard guard = borrow_for(self, request.store_as);
    return outcome_to_py(children_lists_step(self->record, request),
                         [](const auto& lists) { return child_lists_to_py(lists); });
}

PyObject* m_statistics(GraphObject* self, PyObject* const* args) {
    // The row is Shared, so run_method has taken the borrow before this runs; the function only
    // reads, parsing both arguments and computing the statistics under that borrow, and never
    // returns a new graph.
    const std::string property = arg_str(args[0], "property");
    const auto level_index = arg_opt_count(args[1], "level_index");
    return statistics_to_py(compute_group_statistics(*self->record.inner, *self->record.selection,
                                                     property, level_index));
}

namespace {

// Rows may stand in any order here, since collect_rows places each one by its name in
// kMethodOrder. A signature without defaults, as for unique_values, count and statistics, makes
// every argument required. Only statistics borrows before its function runs; the others are InBody
// because their borrow kind depends on store_as.
const MethodRow kRows[] = {
    {"unique_values",
     "(property, group_by_parent, level_index, indices, store_as, max_length, keep_selection)",
     Borrow::InBody, m_unique_values,
     "List the distinct values of one property among the nodes of a selection level.\n"
     "\n"
     "Every argument must be given; all but property may be None.\n"
     "property: the property; 'title' and 'id' mean the node's own title and id.\n"
     "group_by_parent: True or None lists per parent group, keyed by the parent's title\n"
     "    ('Root' without parent, 'Unknown' for a parent without text title; parents\n"
     "    sharing a title share one key, holding the later group); False gives one list\n"
     "    under 'All'.\n"
     "level_index: the level (None: the last). indices: only these node indices count.\n"
     "store_as: writes each group's values, sorted and joined by ', ', onto its parent under\n"
     "    this name (names as in update), clears this graph's selection unless\n"
     "    keep_selection is True, and returns a new KnowledgeGraph; max_length then keeps\n"
     "    that many values per parent and prints a warning for each cut list to the\n"
     "    process's standard output.\n"
     "Returns a dict from group key to the list of distinct values."},
    {"children_properties_to_list",
     "(property=None, filter=None, sort=None, max_nodes=None, store_as=None, max_length=None, "
     "keep_selection=None)",
     Borrow::InBody, m_children_properties_to_list,
     "Join the values of one property of each parent's children into a text.\n"
     "\n"
     "property: the property of the children (default 'title'; 'id' is the node id).\n"
     "filter: optional condition dict, sort: optional sort specification and max_nodes:\n"
     "    optional count per parent, applied to the children first (the selection itself\n"
     "    is left unchanged).\n"
     "max_length: optional limit in bytes of each text; a longer one is cut and ends in '...'.\n"
     "store_as: writes each text onto its parent under this name (names as in update) and\n"
     "    returns a new KnowledgeGraph whose history ends with the write's report;\n"
     "    keep_selection True keeps the selection on it.\n"
     "Returns a dict from parent title (or 'node_<index>' for a parent without text\n"
     "title; parents sharing a title share one key, holding the later text) to the\n"
     "joined text."},
    {"statistics", "(property, level_index)", Borrow::Shared, m_statistics,
     "Summarise one property over the children of every group of a selection level.\n"
     "\n"
     "property: the property name (read from the node properties only).\n"
     "level_index: the level, or None for the last one.\n"
     "Returns a dict of 13 aligned lists, one element per group: parent_idx, parent_type,\n"
     "parent_title, parent_id, property, value_type, children_count, property_count,\n"
     "valid_count, and sum, avg, min and max over the values that read as numbers."},
    {"calculate",
     "(expression, level_index=None, store_as=None, keep_selection=None, "
     "aggregate_connections=None)",
     Borrow::InBody, m_calculate,
     "Evaluate an arithmetic expression over the nodes of a selection level.\n"
     "\n"
     "expression: numbers, property names, + - * / and parentheses, optionally wrapped in\n"
     "    one aggregate: sum, mean (avg), std, min, max or count, as in 'sum(price * qty)'.\n"
     "    std is the population standard deviation (Cypher's std: the sample one).\n"
     "    A missing property counts as 0 in + and on the right of -, and gives None in\n"
     "    *, / and on the left of -; a node whose expression meets a text is left out of\n"
     "    the result, and aggregates skip it as they skip missing values.\n"
     "level_index: the level, or None for the last one.\n"
     "aggregate_connections: True aggregates over the properties of the connections\n"
     "    between each parent and its children.\n"
     "store_as: writes each result onto its node (aggregates: onto the parent) under this\n"
     "    name (names as in update) and returns a new KnowledgeGraph whose history ends\n"
     "    with the calculation report; keep_selection True keeps the selection on it.\n"
     "Returns a dict from node title, or for an aggregate from parent title, to the result:\n"
     "parents sharing a title share one key (the later group), a parent without text\n"
     "title is 'node_<index>', and an aggregate over a level without parents is\n"
     "'result_0'."},
    {"count", "(level_index, group_by_parent, store_as, keep_selection)", Borrow::InBody, m_count,
     "Count the nodes of a selection level, in all or per parent.\n"
     "\n"
     "Every argument must be given; each may be None.\n"
     "level_index: the level, or None for the last one.\n"
     "group_by_parent: True counts per parent; None does so when the selection has been\n"
     "    traversed (two levels or more).\n"
     "store_as: writes the counts onto the parents (or the total onto every node) under\n"
     "    this name (names as in update) and returns a new KnowledgeGraph whose history\n"
     "    ends with the count report; keep_selection True keeps the selection on it.\n"
     "Returns an int, or a dict from parent title to its count (parents sharing a title\n"
     "share one key, the later group; 'node_<index>' for a parent without text title;\n"
     "'result_0' for a level without parents)."},
};

}  // namespace

// Exposes the rows as a span over kRows; the family defines no properties, so getters keeps its
// empty default.
const MethodFamily kCalculationMethods{kRows};

}  // namespace tw::py
