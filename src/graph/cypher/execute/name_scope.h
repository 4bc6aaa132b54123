// What the rows of a query hold under each name where a clause runs, known
// before the query runs: a pattern clause binds names to nodes,
// relationships, walks and paths, a WITH or RETURN passes bindings on and
// writes values, an UNWIND writes a value. A value written under a name
// replaces what the rows bound under it. The refusals that a query meets
// before it runs read it, so that they follow the rows exactly and refuse
// nothing the run would have done.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/hash_map.h"
#include "graph/cypher/parse/query_tree.h"
#include "graph/pattern/pattern_variables.h"

namespace tw::cypher {

class NameScope {
  public:
    // The kind of binding the rows hold under `name`, if any. SET, REMOVE
    // and DELETE read it whatever value the name also holds, and so does a
    // pattern.
    std::optional<VariableKind> binding(std::string_view name) const;

    // Whether the rows hold a value under `name`.
    bool holds_value(std::string_view name) const;

    // A binding whose value a WITH passed on under another name.
    struct PassedBinding {
        std::string name;
        VariableKind kind;
        // The name the WITH read: `name` itself, or a name that held its
        // value (`WITH n AS a WITH a AS m`: a).
        std::string via;
    };
    // The binding whose value the rows hold under `name` (`WITH n AS m`:
    // n), if they hold one's; nullptr for other values.
    const PassedBinding* value_passed_from(std::string_view name) const;

    // Whether the rows held `name` until a projection of `*` beside an
    // aggregate dropped it, and hold nothing under it since.
    bool dropped_beside_star(std::string_view name) const;

    // Whether `name` in an expression reads its binding: the rows hold one
    // and no value of that name, which an expression would read first.
    bool stands_for_binding(std::string_view name) const;

    // The names a pattern clause (MATCH, OPTIONAL MATCH, fused or not,
    // CREATE, MERGE) binds.
    void bind_pattern_variables(const Clause& clause);

    // A WITH or RETURN of `items`. Without aggregates every row keeps its
    // bindings and values and gains the values of the items that pass no
    // binding on; with them, a row is made per group holding the bindings
    // of its plain variables (under the variable's name, whatever the
    // alias) and the items' values. `*` is an item like any other: a
    // grouping key, which passes no name on. An item's value replaces the
    // binding of its name, unless it is the bare variable of that name.
    void project(const std::vector<ProjectionItem>& items);

    // An UNWIND alias: a value, which replaces a binding of that name.
    void give_value(std::string_view name);

    // What the rows hold once `clause` has read them: a WITH or RETURN
    // (fused or not) projects, an UNWIND gives its alias a value, and the
    // other clauses leave the names as their patterns bound them.
    void pass_on(const Clause& clause);

  private:
    struct Held {
        std::optional<VariableKind> binding;
        bool value = false;
        std::optional<PassedBinding> value_from;
        bool dropped_beside_star = false;
    };
    // `name` holds a value from now on, and no binding.
    Held& hold_value(std::string_view name);
    const Held* find(std::string_view name) const;

    TextMap<Held> held_;
};

// Calls visit(clause, scope) for each clause of one branch of a UNION, in
// order, with the names as the rows hold them where the clause reads them:
// after the clause's own pattern has bound its names (a MERGE's ON CREATE
// SET sees them) and before its projection or UNWIND replaces them (a
// RETURN's items see the rows that come in). Before that, calls
// incoming(clause, scope) with the names as the rows that come in hold them,
// which the clause's own pattern reads. Stops at the UNION.
template <typename Incoming, typename Visit>
void walk_branch_scope(const std::vector<Clause>& clauses, Incoming&& incoming, Visit&& visit) {
    NameScope scope;
    for (const Clause& clause : clauses) {
        if (clause.kind == ClauseKind::Union) return;
        incoming(clause, static_cast<const NameScope&>(scope));
        scope.bind_pattern_variables(clause);
        visit(clause, static_cast<const NameScope&>(scope));
        scope.pass_on(clause);
    }
}

template <typename Visit>
void walk_branch_scope(const std::vector<Clause>& clauses, Visit&& visit) {
    walk_branch_scope(
        clauses, [](const Clause&, const NameScope&) {}, visit);
}

}  // namespace tw::cypher
