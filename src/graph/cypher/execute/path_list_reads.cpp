#include "graph/cypher/execute/path_list_reads.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/ascii_case.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/name_scope.h"
#include "graph/cypher/parse/clause_reads.h"

namespace tw::cypher {
namespace {

// A name read as a list that stands for a variable-length relationship or
// a path, or holds the null a WITH passed on for one under another name.
struct WalkRead {
    std::string_view name;
    VariableKind kind;
    const NameScope::PassedBinding* passed_from;  // nullptr: the binding itself
};

[[noreturn]] void fail_list_read(std::string_view form, const WalkRead& read) {
    const char* noun = variable_kind_noun(read.kind);
    const std::string name(read.passed_from ? read.passed_from->name : read.name);
    const std::string instead = "write length(" + name +
                                ") for its number of hops, relationships(" + name +
                                ") for their types or nodes(" + name + ") for its nodes";
    if (read.passed_from) {
        fail(std::string(form) + " `" + std::string(read.name) + "`: `WITH " + name + " AS " +
             std::string(read.name) + "` passes on null, not the " + noun +
             "; pass it on under its own name, `WITH " + name + "`, and " + instead);
    }
    const char* why = read.kind == VariableKind::Path
                          ? "a path is no list"
                          : "the rows hold no list of its relationships";
    fail(std::string(form) + " " + noun + " `" + name + "`: " + why + "; " + instead);
}

// size() of a bare name.
bool is_size_of_name(const expr::FunctionCall& call) {
    return !call.args.empty() && call.args[0].get_if<expr::Variable>() &&
           equals_ignore_ascii_case(call.name, "size");
}

// The reads of one expression or condition against the names the rows hold
// where it is evaluated.
class ListReads {
  public:
    explicit ListReads(const NameScope& scope) : scope_(scope) {}

    void check(const Expression& expression) {
        if (const auto* index = expression.get_if<expr::IndexAccess>()) {
            refuse_walk(*index->expr, "Cannot index");
        } else if (const auto* call = expression.get_if<expr::FunctionCall>()) {
            // The size of a walk's relationships is its number of hops.
            const std::optional<WalkRead> read =
                is_size_of_name(*call) ? walk_named(call->args[0]) : std::nullopt;
            if (read && (read->kind == VariableKind::Path || read->passed_from)) {
                fail_list_read("Cannot take size() of", *read);
            }
        } else if (const auto* comprehension = expression.get_if<expr::ListComprehension>()) {
            return check(*comprehension);
        }
        for_each_part(
            expression, [&](const Expression& part) { check(part); },
            [&](const Predicate& part) { check(part); });
    }

    void check(const Predicate& predicate) {
        for_each_part(
            predicate, [&](const Expression& part) { check(part); },
            [&](const Predicate& part) { check(part); });
    }

    void check_unwound(const Expression& expression) {
        refuse_walk(expression, "Cannot UNWIND");
        check(expression);
    }

  private:
    // Its variable hides a name of the rows in its filter and mapping.
    void check(const expr::ListComprehension& comprehension) {
        refuse_walk(*comprehension.list_expr, "Cannot iterate a list comprehension over");
        check(*comprehension.list_expr);
        hidden_.push_back(comprehension.variable);
        if (comprehension.filter) check(**comprehension.filter);
        if (comprehension.map_expr) check(**comprehension.map_expr);
        hidden_.pop_back();
    }

    // What `expression` reads when it is a bare name that stands for a
    // variable-length relationship or a path, or holds what a WITH passed
    // on for one.
    std::optional<WalkRead> walk_named(const Expression& expression) const {
        const auto* variable = expression.get_if<expr::Variable>();
        if (!variable ||
            std::find(hidden_.begin(), hidden_.end(), variable->name) != hidden_.end()) {
            return std::nullopt;
        }
        const std::string& name = variable->name;
        std::optional<WalkRead> read;
        if (scope_.stands_for_binding(name)) {
            read = WalkRead{name, *scope_.binding(name), nullptr};
        } else if (const NameScope::PassedBinding* from = scope_.value_passed_from(name)) {
            read = WalkRead{name, from->kind, from};
        }
        if (!read ||
            (read->kind != VariableKind::VariableLength && read->kind != VariableKind::Path)) {
            return std::nullopt;
        }
        return read;
    }

    void refuse_walk(const Expression& expression, std::string_view form) const {
        if (const std::optional<WalkRead> read = walk_named(expression))
            fail_list_read(form, *read);
    }

    const NameScope& scope_;
    std::vector<std::string_view> hidden_;
};

// Whether a clause of `clauses` binds a variable-length relationship or a
// path by name.
bool binds_walks(const std::vector<Clause>& clauses) {
    for (const Clause& clause : clauses) {
        if (clause.kind != ClauseKind::Match && clause.kind != ClauseKind::OptionalMatch) continue;
        const auto& match = clause.as<MatchClause>();
        if (!match.path_assignments.empty()) return true;
        for (const Pattern& pattern : match.patterns) {
            for (const PatternElement& element : pattern.elements) {
                const auto* edge = std::get_if<EdgePattern>(&element);
                if (edge && edge->var_length && edge->variable) return true;
            }
        }
    }
    return false;
}

bool holds_list_read(const Predicate& predicate);

// Whether `expression` holds a form that may read a name as a list.
bool holds_list_read(const Expression& expression) {
    const auto* call = expression.get_if<expr::FunctionCall>();
    if ((call && is_size_of_name(*call)) || expression.get_if<expr::IndexAccess>() ||
        expression.get_if<expr::ListComprehension>()) {
        return true;
    }
    bool found = false;
    for_each_part(
        expression, [&](const Expression& part) { found = found || holds_list_read(part); },
        [&](const Predicate& part) { found = found || holds_list_read(part); });
    return found;
}

bool holds_list_read(const Predicate& predicate) {
    bool found = false;
    for_each_part(
        predicate, [&](const Expression& part) { found = found || holds_list_read(part); },
        [&](const Predicate& part) { found = found || holds_list_read(part); });
    return found;
}

// Whether `clauses` bind a variable-length relationship or a path and read
// something as a list: most queries do not, and need no walk of names.
bool may_read_walks_as_lists(const std::vector<Clause>& clauses) {
    if (!binds_walks(clauses)) return false;
    bool found = false;
    for (const Clause& clause : clauses) {
        if (clause.kind == ClauseKind::Unwind) return true;
        for_each_clause_read(
            clause,
            [&](const Expression& expression, ReadPlace) {
                found = found || holds_list_read(expression);
            },
            [&](const Predicate& predicate, ReadPlace) {
                found = found || holds_list_read(predicate);
            });
        if (found) return true;
    }
    return false;
}

}  // namespace

void refuse_path_list_reads(const std::vector<Clause>& clauses) {
    if (!may_read_walks_as_lists(clauses)) return;
    walk_branch_scope(clauses, [](const Clause& clause, const NameScope& scope) {
        // SKIP and LIMIT are read once, against no row.
        if (clause.kind == ClauseKind::Skip || clause.kind == ClauseKind::Limit) return;
        std::optional<NameScope> projected;  // a WITH's own WHERE reads its rows
        auto scope_at = [&](ReadPlace place) -> const NameScope& {
            if (place == ReadPlace::Rows) return scope;
            if (!projected) {
                projected = scope;
                projected->pass_on(clause);
            }
            return *projected;
        };
        for_each_clause_read(
            clause,
            [&](const Expression& expression, ReadPlace place) {
                ListReads reads(scope_at(place));
                if (clause.kind == ClauseKind::Unwind) return reads.check_unwound(expression);
                reads.check(expression);
            },
            [&](const Predicate& predicate, ReadPlace place) {
                ListReads(scope_at(place)).check(predicate);
            });
    });
}

}  // namespace tw::cypher
