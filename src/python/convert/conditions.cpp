/*
 * Turns the Python condition dicts and sort specifications of queries into the engine's filter
 * conditions and sort specs. parse_condition_dict walks a snapshot of the dict's items: a dict
 * value becomes one test per operator key through parse_operator_condition, and any other value
 * becomes one equality test. Every operand passes through condition_operand, which refuses values
 * with no value form. Lists are walked as items_snapshot tuples, since converting an item may run
 * Python code that changes the caller's list. parse_sort_spec accepts a str, a (str, flag) tuple
 * or a non-empty list of such items.
 */
#include "python/convert/conditions.h"

#include <string>
#include <string_view>
#include <utility>

#include "python/args.h"
#include "python/convert/values.h"
#include "python/dict_items.h"
#include "python/tuple_items.h"

namespace tw::py {

namespace {

// A condition operand as a Value: None is Null, a date or date-time its
// calendar date; anything without a value form is refused rather than being
// read as Null (which would silently match the nodes holding Null).
Value condition_operand(PyObject* obj, std::string_view property) {
    auto v = py_to_value(obj, kStrictValues);
    // A null result means the strict conversion found no value form, so the failure names the
    // property and the object's type.
    if (!v) {
        raise(PyExc_TypeError, "Unsupported condition value for '" + std::string(property) +
                                   "': '" + Py_TYPE(obj)->tp_name + "' object");
    }
    return std::move(*v);
}

std::string key_text(PyObject* key) {
    // The TypeError has no argument prefix, for example "'int' object cannot be converted to
    // 'str'".
    if (!PyUnicode_Check(key)) raise(PyExc_TypeError, cannot_convert(key, "str"));
    return str_of(key);
}

std::vector<Value> parse_in_values(PyObject* given, std::string_view property) {
    const PyRef value = seen_through(given);
    // Only a list is accepted, so a tuple operand raises ValueError instead of being walked.
    if (!PyList_Check(value.get())) {
        raise(PyExc_ValueError, "'in' operator requires a list value");
    }
    // Operand conversion may run Python code that changes the list: walk a copy.
    PyRef items = items_snapshot(value.get());
    return convert_tuple_items(items.get(),
                               [&](PyObject* item) { return condition_operand(item, property); });
}

FilterCondition parse_between(PyObject* given, std::string_view property) {
    const PyRef value = seen_through(given);
    if (!PyList_Check(value.get())) {
        raise(PyExc_ValueError, "'between' operator requires a list of [min, max] values");
    }
    PyRef items = items_snapshot(value.get());
    // The count is taken from the snapshot. [1, 5] gives between(1, 5), while [1] or [1, 5, 9]
    // raises ValueError, and low and high are not compared with each other here.
    if (PyTuple_GET_SIZE(items.get()) != 2) {
        raise(PyExc_ValueError,
              "'between' operator requires a list of exactly 2 values [min, max]");
    }
    // Low is converted before high, so when both are unsupported the error names the first.
    Value low = condition_operand(PyTuple_GET_ITEM(items.get(), 0), property);
    Value high = condition_operand(PyTuple_GET_ITEM(items.get(), 1), property);
    return FilterCondition::between(std::move(low), std::move(high));
}

FilterCondition parse_operator_condition(std::string_view op, PyObject* value,
                                         std::string_view property) {
    struct Compared {
        std::string_view key;
        ConditionOp op;
    };
    static constexpr Compared kCompared[] = {
        {"!=", ConditionOp::NotEquals},           {">", ConditionOp::GreaterThan},
        {">=", ConditionOp::GreaterThanEquals},   {"<", ConditionOp::LessThan},
        {"<=", ConditionOp::LessThanEquals},      {"contains", ConditionOp::Contains},
        {"starts_with", ConditionOp::StartsWith}, {"ends_with", ConditionOp::EndsWith},
    };
    if (op == "==") {
        // "==" with a list is a membership test: {"==": [1, 2]} becomes in([1, 2]).
        if (PyList_Check(seen_through(value).get())) {
            return FilterCondition::in(parse_in_values(value, property));
        }
        return FilterCondition::compare(ConditionOp::Equals, condition_operand(value, property));
    }
    // "==" is handled above because of its list case, and these eight operators take a single
    // operand.
    for (const auto& entry : kCompared) {
        if (op == entry.key) {
            return FilterCondition::compare(entry.op, condition_operand(value, property));
        }
    }
    if (op == "in") return FilterCondition::in(parse_in_values(value, property));
    if (op == "between") return parse_between(value, property);
    // The value is never read here, so {"is_null": 0} and {"is_null": None} give the same
    // condition.
    if (op == "is_null") return FilterCondition::is_null();
    if (op == "is_not_null") return FilterCondition::is_not_null();
    raise(PyExc_ValueError, "Unsupported operator: " + std::string(op));
}

std::vector<FilterCondition> parse_operator_dict(PyObject* operators, std::string_view property) {
    const DictItems items = dict_items_snapshot(operators);
    // An empty dict is refused instead of leaving the property with no tests.
    if (items.empty()) raise(PyExc_ValueError, "Empty operator dictionary");
    std::vector<FilterCondition> conditions;
    conditions.reserve(items.size());
    for (const DictItem& item : items) {
        const std::string op = key_text(item.key.get());
        // Each operator adds one condition in the dict's order: {">": 1, "<": 5} gives two
        // conditions that both apply to the property.
        conditions.push_back(parse_operator_condition(op, item.value.get(), property));
    }
    return conditions;
}

// A tuple of a text and an ascending flag (a bool or a numpy boolean).
std::optional<SortField> text_flag_pair(PyObject* obj) {
    // Returns nullopt instead of raising, so callers can try the other forms; a malformed tuple
    // falls through to their later checks.
    if (!PyTuple_Check(obj) || PyTuple_GET_SIZE(obj) != 2) return std::nullopt;
    PyObject* text = PyTuple_GET_ITEM(obj, 0);
    if (!PyUnicode_Check(text)) return std::nullopt;
    const auto ascending = boolean_of(PyTuple_GET_ITEM(obj, 1));
    if (!ascending) return std::nullopt;
    return SortField{str_of(text), *ascending};
}

SortField parse_sort_spec_item(PyObject* item) {
    if (PyUnicode_Check(item)) return SortField{str_of(item), true};
    if (auto pair = text_flag_pair(item)) return std::move(*pair);
    // A two-item list is checked strictly, so a bad item raises TypeError instead of falling
    // through to "Invalid sort specification".
    if (PyList_Check(item)) {
        PyRef pair = items_snapshot(item);
        if (PyTuple_GET_SIZE(pair.get()) != 2) {
            raise(PyExc_ValueError, "List specification must have exactly 2 elements");
        }
        PyObject* text = PyTuple_GET_ITEM(pair.get(), 0);
        PyObject* flag = PyTuple_GET_ITEM(pair.get(), 1);
        if (!PyUnicode_Check(text)) raise(PyExc_TypeError, cannot_convert(text, "str"));
        const auto ascending = boolean_of(flag);
        if (!ascending) raise(PyExc_TypeError, cannot_convert(flag, "bool"));
        return SortField{str_of(text), *ascending};
    }
    raise(PyExc_ValueError, "Invalid sort specification");
}

}  // namespace

ConditionMap parse_condition_dict(PyObject* conditions) {
    const DictItems items = dict_items_snapshot(conditions);
    ConditionMap map;
    map.reserve(items.size());
    for (const DictItem& item : items) {
        std::string property = key_text(item.key.get());
        PyObject* value = item.value.get();
        std::vector<FilterCondition> tests;
        // {"age": 30} yields one Equals test, and {"age": {">": 30}} goes through the operator
        // dict.
        if (PyDict_Check(value)) {
            tests = parse_operator_dict(value, property);
        } else {
            tests.push_back(
                FilterCondition::compare(ConditionOp::Equals, condition_operand(value, property)));
        }
        map.emplace_back(std::move(property), std::move(tests));
    }
    return map;
}

SortSpec parse_sort_spec(PyObject* sort, std::optional<bool> ascending) {
    // With an explicit ascending flag, only a bare str is accepted as the sort field.
    if (ascending) {
        if (!PyUnicode_Check(sort)) raise(PyExc_TypeError, cannot_convert(sort, "str"));
        return SortSpec{SortField{str_of(sort), *ascending}};
    }
    if (PyUnicode_Check(sort)) return SortSpec{SortField{str_of(sort), true}};
    if (auto pair = text_flag_pair(sort)) return SortSpec{std::move(*pair)};
    // A tuple that is not a (str, flag) pair ends here with "cannot be converted to 'list'".
    if (!PyList_Check(sort)) raise(PyExc_TypeError, cannot_convert(sort, "list"));
    PyRef items = items_snapshot(sort);
    if (PyTuple_GET_SIZE(items.get()) == 0) {
        raise(PyExc_ValueError, "Sort specification cannot be empty");
    }
    // ["name", ("age", False)] gives name ascending and then age descending, with each item parsed
    // in order.
    return convert_tuple_items(items.get(), parse_sort_spec_item);
}

}  // namespace tw::py
