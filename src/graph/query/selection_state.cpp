/*
 * Builds the readable text of a selection by appending everything to one growing string.
 * format_selection_state walks the levels in order, writing each level's recorded operations
 * through append_operation and then each of its groups through append_group. append_operation
 * picks its wording from the operation's variant alternative. append_group reads the store only
 * for a live parent's type and title and for the first child's type. Each group written counts as
 * one unit of cancellable work.
 */
#include "graph/query/selection_state.h"

#include <algorithm>
#include <span>
#include <type_traits>
#include <variant>

#include "datatypes/cancellation.h"
#include "datatypes/value_ops.h"

namespace tw {
namespace {

// At most this many child indices are printed per group.
constexpr size_t kListedChildren = 5;

template <class Items, class Fn>
void append_joined(std::string& out, const Items& items, Fn&& append_item) {
    // A separator goes before every item but the first, so one item gives "x" and three give "x,
    // y, z".
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ", ";
        first = false;
        append_item(item);
    }
}

// A key holding several conditions shows one "key=condition" item for each.
void append_conditions(std::string& out, const ConditionMap& conditions) {
    // `first` spans all keys, so separators also fall between items of different keys: {a:[c1,c2],
    // b:[c3]} gives "a=c1, a=c2, b=c3".
    bool first = true;
    for (const auto& [key, list] : conditions) {
        for (const FilterCondition& condition : list) {
            if (!first) out += ", ";
            first = false;
            out += key;
            out += '=';
            out += condition.debug_text();
        }
    }
}

void append_operation(std::string& out, const SelectionOperation& operation) {
    out += "        ";
    std::visit(
        [&out](const auto& op) {
            using T = std::decay_t<decltype(op)>;
            // The final else branch takes every alternative other than the three named here and
            // labels it "Custom".
            if constexpr (std::is_same_v<T, FilterOperation>) {
                out += "Filter: ";
                append_conditions(out, op.conditions);
            } else if constexpr (std::is_same_v<T, SortOperation>) {
                out += "Sort: ";
                append_joined(out, op.spec, [&out](const SortField& field) {
                    out += field.field;
                    // An ascending field gets an up arrow and a descending field a down arrow,
                    // each after a space.
                    out += field.ascending ? " \u2191" : " \u2193";
                });
            } else if constexpr (std::is_same_v<T, TraverseOperation>) {
                out += "Traverse: type=";
                out += op.connection_type;
                if (op.direction) out += ", dir=" + *op.direction;
                if (op.max_nodes) out += ", max=" + std::to_string(*op.max_nodes);
            } else {
                out += "Custom: ";
                out += op.description;
            }
        },
        operation);
    out += '\n';
}

void append_group(std::string& out, const DirGraph& graph, const SelectionGroup& group) {
    // A parent index that names no live node prints no parent line at all, but its children are
    // still listed below.
    if (!group.parent) {
        out += "        Root Selection\n";
    } else if (graph.is_live(*group.parent)) {
        const NodeIndex parent = *group.parent;
        const Value& title = graph.node_title(parent);
        out += "        Parent [" + std::to_string(parent) + "]: " + graph.node_type_name(parent) +
               " - ";
        // String titles are printed as they are; titles of any other kind go through debug_text.
        out +=
            title.kind() == ValueKind::String ? std::string(title.as_string()) : debug_text(title);
        out += '\n';
    }
    const auto& nodes = group.nodes;
    if (nodes.empty()) return;
    out += "            Children: " + std::to_string(nodes.size()) + ' ';
    // Only the first child's type is shown, as the group's type; a first child that is not live
    // leaves the type out.
    if (graph.is_live(nodes.front())) out += "(" + graph.node_type_name(nodes.front()) + ")";
    const size_t listed = std::min(nodes.size(), kListedChildren);
    // With 5 children the list reads "[a, b, c, d, e]"; with 6 it reads ", e.g. [a, b, c, d, e,
    // ...]", showing only the first 5.
    const bool all = nodes.size() <= kListedChildren;
    out += all ? ": [" : ", e.g. [";
    append_joined(out, std::span(nodes.data(), listed),
                  [&out](NodeIndex n) { out += std::to_string(n); });
    out += all ? "]\n" : ", ...]\n";
}

}  // namespace

std::string format_selection_state(const DirGraph& graph, const CurrentSelection& selection) {
    std::string out = "Selection State:\n";
    for (size_t i = 0; i < selection.levels.size(); ++i) {
        const SelectionLevel& level = selection.levels[i];
        out += "\nLevel " + std::to_string(i) + ":\n";
        if (!level.operations.empty()) {
            out += "    Operations:\n";
            for (const auto& operation : level.operations) append_operation(out, operation);
        }
        out += "    Selections:\n";
        // A level of millions of groups takes a second to write out.
        const auto& groups = level.groups();
        for_each_index_counted(groups.size(), [&](uint64_t g) {
            append_group(out, graph, groups[g]);
            return true;
        });
    }
    return out;
}

}  // namespace tw
