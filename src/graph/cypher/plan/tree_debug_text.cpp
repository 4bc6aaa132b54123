/*
 * Renders parsed queries as structured text in a fixed `Name { field: value }` style, with
 * `Some(...)` or `None` for optional fields and bracketed, comma-separated lists. All rendering
 * lives in DebugWriter, whose methods append to one shared string and call each other. query calls
 * clause; clauses call match_clause, projection, predicate and expression; and expression and
 * predicate call each other for CASE, list comprehensions and EXISTS. Each public function builds
 * a fresh writer, calls one entry method and returns the string. comparable_text differs only in
 * setting the writer's flag that lowercases function names.
 */
#include "graph/cypher/plan/tree_debug_text.h"

#include <charconv>

#include "datatypes/ascii_case.h"
#include "datatypes/overloaded.h"
#include "datatypes/value_ops.h"

namespace tw::cypher {
namespace {

// Holds the text being built and one rendering option; each writer serves a single render, since
// nothing ever clears `out`.
class DebugWriter {
  public:
    std::string out;
    // Affects only FunctionCall names; because nested calls go through the same writer, inner
    // function names are lowercased too.
    bool lower_case_function_names = false;

    // Every identifier, key and name the writer emits passes through here, so they all share the
    // String escaping of the Value debug text.
    void text(std::string_view s) {
        // The String debug text has exactly the escapes wanted: keep what
        // stands between "String(" and ")".
        const std::string quoted = tw::debug_text(Value::string(s));
        // For a debug text of length L, this copies L - 8 characters starting at index 7, dropping
        // the 7 characters of `String(` and the final `)`.
        out.append(quoted, 7, quoted.size() - 8);
    }
    void number(size_t n) {
        // 24 characters hold any size_t in decimal, and to_chars returns the end pointer that
        // bounds the append.
        char buf[24];
        out.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
    }
    void boolean(bool b) { out += b ? "true" : "false"; }
    // A present string is escaped through text, so `Some(...)` wraps the same form that text
    // writes for a plain field.
    void optional_text(const std::optional<std::string>& s) {
        if (!s) {
            out += "None";
            return;
        }
        out += "Some(";
        text(*s);
        out += ')';
    }

    // Writes the list's items with `item`, in brackets.
    template <class List, class Fn>
    void list(const List& items, Fn item) {
        // An empty range gives `[]`; `first` ensures `, ` appears only between items.
        out += '[';
        bool first = true;
        for (const auto& each : items) {
            if (!first) out += ", ";
            first = false;
            item(each);
        }
        out += ']';
    }

    void expression(const Expression& e) {
        // std::visit needs a handler for every alternative of the expression variant, so a new
        // expression kind will not compile until a lambda is added here.
        std::visit(Overloaded{
                       [&](const expr::PropertyAccess& n) {
                           out += "PropertyAccess { variable: ";
                           text(n.variable);
                           out += ", property: ";
                           text(n.property);
                           out += " }";
                       },
                       [&](const expr::Variable& n) {
                           out += "Variable(";
                           text(n.name);
                           out += ')';
                       },
                       [&](const expr::Literal& n) {
                           out += "Literal(";
                           out += tw::debug_text(n.value);
                           out += ')';
                       },
                       [&](const expr::FunctionCall& n) {
                           out += "FunctionCall { name: ";
                           // Each char of a copy is passed through ascii_lower, and that copy is
                           // written; the expression itself is left unchanged.
                           if (lower_case_function_names) {
                               std::string name = n.name;
                               for (char& c : name) c = ascii_lower(c);
                               text(name);
                           } else {
                               text(n.name);
                           }
                           out += ", args: ";
                           expressions(n.args);
                           out += ", distinct: ";
                           boolean(n.distinct);
                           out += " }";
                       },
                       [&](const expr::Add& n) { pair("Add", *n.left, *n.right); },
                       [&](const expr::Subtract& n) { pair("Subtract", *n.left, *n.right); },
                       [&](const expr::Multiply& n) { pair("Multiply", *n.left, *n.right); },
                       [&](const expr::Divide& n) { pair("Divide", *n.left, *n.right); },
                       [&](const expr::Negate& n) {
                           out += "Negate(";
                           // The operand recurses with the same writer and settings, giving for
                           // example `Negate(Variable(...))`.
                           expression(*n.operand);
                           out += ')';
                       },
                       [&](const expr::Star&) { out += "Star"; },
                       [&](const expr::ListLiteral& n) {
                           out += "ListLiteral(";
                           expressions(n.items);
                           out += ')';
                       },
                       [&](const expr::Case& n) {
                           out += "Case { operand: ";
                           optional_expression(n.operand);
                           out += ", when_clauses: ";
                           // Each branch is written as a parenthesised pair: the condition,
                           // wrapped as Predicate(...) or Expression(...), then the result
                           // expression.
                           list(n.when_clauses, [&](const expr::CaseBranch& branch) {
                               out += '(';
                               // A branch condition holding a boxed predicate is rendered as one;
                               // otherwise the else path reads it with std::get as a boxed
                               // expression.
                               if (const auto* p = std::get_if<Box<Predicate>>(&branch.condition)) {
                                   out += "Predicate(";
                                   predicate(**p);
                               } else {
                                   out += "Expression(";
                                   expression(*std::get<Box<Expression>>(branch.condition));
                               }
                               // This closes the Predicate( or Expression( opened above, before
                               // the result follows.
                               out += "), ";
                               expression(*branch.result);
                               out += ')';
                           });
                           out += ", else_expr: ";
                           optional_expression(n.else_expr);
                           out += " }";
                       },
                       [&](const expr::Parameter& n) {
                           out += "Parameter(";
                           text(n.name);
                           out += ')';
                       },
                       [&](const expr::ListComprehension& n) {
                           out += "ListComprehension { variable: ";
                           text(n.variable);
                           out += ", list_expr: ";
                           expression(*n.list_expr);
                           out += ", filter: ";
                           // The filter is an optional boxed predicate; with no optional helper
                           // for predicates, Some and None are written inline here.
                           if (n.filter) {
                               out += "Some(";
                               predicate(**n.filter);
                               out += ')';
                           } else {
                               out += "None";
                           }
                           out += ", map_expr: ";
                           optional_expression(n.map_expr);
                           out += " }";
                       },
                       [&](const expr::IndexAccess& n) {
                           out += "IndexAccess { expr: ";
                           expression(*n.expr);
                           out += ", index: ";
                           expression(*n.index);
                           out += " }";
                       },
                   },
                   e.node);
    }

    void expressions(const std::vector<Expression>& items) {
        // Renders a vector of expressions as a bracketed list, one expression per item.
        list(items, [&](const Expression& e) { expression(e); });
    }

    // Shared by the CASE operand, the CASE else, and a comprehension's map expression.
    void optional_expression(const std::optional<Box<Expression>>& e) {
        if (!e) {
            out += "None";
            return;
        }
        out += "Some(";
        expression(**e);
        out += ')';
    }

    // The two pair overloads are chosen by argument type: arithmetic nodes use this one, And and
    // Or the predicate one below.
    void pair(const char* name, const Expression& left, const Expression& right) {
        out += name;
        out += '(';
        expression(left);
        out += ", ";
        expression(right);
        out += ')';
    }

    void pair(const char* name, const Predicate& left, const Predicate& right) {
        out += name;
        out += '(';
        predicate(left);
        out += ", ";
        predicate(right);
        out += ')';
    }

    // StartsWith, EndsWith and Contains all share this shape and differ only in the name.
    void text_test(const char* name, const Expression& e, const Expression& pattern) {
        out += name;
        out += " { expr: ";
        expression(e);
        out += ", pattern: ";
        expression(pattern);
        out += " }";
    }

    void predicate(const Predicate& p) {
        std::visit(
            Overloaded{
                [&](const pred::Comparison& n) {
                    out += "Comparison { left: ";
                    expression(n.left);
                    out += ", operator: ";
                    // The operator's name comes from the debug_text(ComparisonOperator) table
                    // below.
                    out += debug_text(n.op);
                    out += ", right: ";
                    expression(n.right);
                    out += " }";
                },
                [&](const pred::And& n) { pair("And", *n.left, *n.right); },
                [&](const pred::Or& n) { pair("Or", *n.left, *n.right); },
                [&](const pred::Not& n) {
                    out += "Not(";
                    predicate(*n.operand);
                    out += ')';
                },
                [&](const pred::IsNull& n) {
                    out += "IsNull(";
                    expression(n.operand);
                    out += ')';
                },
                [&](const pred::IsNotNull& n) {
                    out += "IsNotNull(";
                    expression(n.operand);
                    out += ')';
                },
                [&](const pred::In& n) {
                    out += "In { expr: ";
                    expression(n.expr);
                    out += ", list: ";
                    // The IN list is a vector of expressions, so it prints in brackets.
                    expressions(n.list);
                    out += " }";
                },
                [&](const pred::StartsWith& n) { text_test("StartsWith", n.expr, n.pattern); },
                [&](const pred::EndsWith& n) { text_test("EndsWith", n.expr, n.pattern); },
                [&](const pred::Contains& n) { text_test("Contains", n.expr, n.pattern); },
                [&](const pred::Exists& n) {
                    out += "Exists { patterns: ";
                    // Each pattern inside EXISTS renders the same way as a MATCH pattern, through
                    // pattern().
                    list(n.patterns, [&](const Pattern& each) { pattern(each); });
                    out += " }";
                },
            },
            p.node);
    }

    // An absent map gives `None`, while a present but empty one gives `Some({})`, so the two stay
    // distinguishable in the text.
    void property_matchers(const std::optional<PropertyMatchers>& properties) {
        if (!properties) {
            out += "None";
            return;
        }
        out += "Some({";
        bool first = true;
        for (const auto& [key, matcher] : *properties) {
            if (!first) out += ", ";
            first = false;
            text(key);
            out += ": ";
            // Equals writes the stored value's debug text; every other kind is written as
            // EqualsParam with the parameter name.
            if (matcher.kind == PropertyMatcher::Kind::Equals) {
                out += "Equals(";
                out += tw::debug_text(matcher.value);
            } else {
                out += "EqualsParam(";
                text(matcher.param);
            }
            out += ')';
        }
        out += "})";
    }

    void pattern(const Pattern& p) {
        out += "Pattern { elements: ";
        list(p.elements, [&](const PatternElement& element) {
            // An element that is not a NodePattern is read as an EdgePattern via std::get.
            if (const auto* node = std::get_if<NodePattern>(&element)) {
                out += "Node(NodePattern { variable: ";
                optional_text(node->variable);
                out += ", node_type: ";
                optional_text(node->node_type);
                out += ", properties: ";
                property_matchers(node->properties);
                out += " })";
                return;
            }
            const auto& edge = std::get<EdgePattern>(element);
            out += "Edge(EdgePattern { variable: ";
            optional_text(edge.variable);
            out += ", connection_type: ";
            optional_text(edge.connection_type);
            out += ", direction: ";
            out += direction_name(edge.direction);
            out += ", properties: ";
            property_matchers(edge.properties);
            out += ", var_length: ";
            // A variable-length edge shows its bounds as a tuple, e.g. `Some((1, 3))` for min 1
            // and max 3.
            if (edge.var_length) {
                out += "Some((";
                number(edge.var_length->min);
                out += ", ";
                number(edge.var_length->max);
                out += "))";
            } else {
                out += "None";
            }
            out += " })";
        });
        out += " }";
    }

    // Static because it reads no writer state; shared by MATCH edges and CREATE edges.
    static const char* direction_name(EdgeDirection direction) {
        switch (direction) {
            case EdgeDirection::Outgoing:
                return "Outgoing";
            case EdgeDirection::Incoming:
                return "Incoming";
            case EdgeDirection::Both:
                return "Both";
        }
        // Reached only for a direction value outside the three enumerators, which then adds
        // nothing after `direction: `.
        return "";
    }

    void match_clause(const MatchClause& m) {
        out += "MatchClause { patterns: ";
        list(m.patterns, [&](const Pattern& each) { pattern(each); });
        out += ", path_assignments: ";
        // Each assignment's pattern_index and is_shortest_path are written as a plain number and
        // boolean.
        list(m.path_assignments, [&](const PathAssignment& a) {
            out += "PathAssignment { variable: ";
            text(a.variable);
            out += ", pattern_index: ";
            number(a.pattern_index);
            out += ", is_shortest_path: ";
            boolean(a.is_shortest_path);
            out += " }";
        });
        out += " }";
    }

    // Shared by RETURN and WITH; an item without an alias shows `alias: None`.
    void projection(const std::vector<ProjectionItem>& items) {
        list(items, [&](const ProjectionItem& item) {
            out += "ProjectionItem { expression: ";
            expression(item.expression);
            out += ", alias: ";
            optional_text(item.alias);
            out += " }";
        });
    }

    void with_clause(const WithClause& w) {
        out += "WithClause { items: ";
        projection(w.items);
        out += ", distinct: ";
        boolean(w.distinct);
        out += ", where_clause: ";
        // Only WITH carries its own WHERE inside the clause; a WHERE after a MATCH renders
        // separately as Where(...).
        if (w.where_clause) {
            out += "Some(";
            predicate(*w.where_clause);
            out += ')';
        } else {
            out += "None";
        }
        out += " }";
    }

    // CREATE properties are ordered (key, expression) pairs, printed as tuples inside a list.
    void property_expressions(const PropertyExpressions& properties) {
        list(properties, [&](const auto& entry) {
            out += '(';
            text(entry.first);
            out += ", ";
            expression(entry.second);
            out += ')';
        });
    }

    void create_pattern(const CreatePattern& p) {
        out += "CreatePattern { elements: ";
        list(p.elements, [&](const CreateElement& element) {
            if (const auto* node = std::get_if<CreateNodePattern>(&element)) {
                out += "Node(CreateNodePattern { variable: ";
                optional_text(node->variable);
                out += ", label: ";
                // A CREATE node's label is optional, while an edge's connection_type below is
                // always written as text.
                optional_text(node->label);
                out += ", properties: ";
                property_expressions(node->properties);
                out += " })";
                return;
            }
            const auto& edge = std::get<CreateEdgePattern>(element);
            out += "Edge(CreateEdgePattern { variable: ";
            optional_text(edge.variable);
            out += ", connection_type: ";
            text(edge.connection_type);
            out += ", direction: ";
            out += direction_name(edge.direction);
            out += ", properties: ";
            property_expressions(edge.properties);
            out += " })";
        });
        out += " }";
    }

    // "Kind { variable: "v", field: "value"", the start of a SET or REMOVE
    // item; the caller adds any further field and the closing brace.
    void item_head(const char* kind, const std::string& variable, const char* field,
                   const std::string& value) {
        out += kind;
        out += " { variable: ";
        text(variable);
        out += ", ";
        out += field;
        out += ": ";
        text(value);
    }

    void set_items(const std::vector<SetItem>& items) {
        list(items, [&](const SetItem& item) {
            // A SetItem not holding a SetProperty is read as a SetLabel with std::get; only
            // property items gain an expression field.
            if (const auto* p = std::get_if<SetProperty>(&item)) {
                item_head("Property", p->variable, "property", p->property);
                out += ", expression: ";
                expression(p->expression);
            } else {
                const auto& l = std::get<SetLabel>(item);
                item_head("Label", l.variable, "label", l.label);
            }
            out += " }";
        });
    }

    // MERGE's ON CREATE and ON MATCH lists are each optional: an absent list gives `None`, a
    // present empty one `Some([])`.
    void optional_set_items(const std::optional<std::vector<SetItem>>& items) {
        if (!items) {
            out += "None";
            return;
        }
        out += "Some(";
        set_items(*items);
        out += ')';
    }

    void clause(const Clause& c) {
        // Every ClauseKind has a case and there is no default, so a value outside the enumeration
        // appends nothing.
        switch (c.kind) {
            case ClauseKind::Match:
            case ClauseKind::OptionalMatch:
                // Match and OptionalMatch share one MatchClause body and differ only in the
                // opening word.
                out += c.kind == ClauseKind::Match ? "Match(" : "OptionalMatch(";
                match_clause(c.as<MatchClause>());
                out += ')';
                return;
            case ClauseKind::Where:
                out += "Where(";
                predicate(c.as<Predicate>());
                out += ')';
                return;
            case ClauseKind::Return: {
                const auto& r = c.as<ReturnClause>();
                out += "Return(ReturnClause { items: ";
                projection(r.items);
                out += ", distinct: ";
                boolean(r.distinct);
                out += " })";
                return;
            }
            case ClauseKind::With:
                out += "With(";
                with_clause(c.as<WithClause>());
                out += ')';
                return;
            case ClauseKind::OrderBy:
                out += "OrderBy(";
                // ORDER BY is stored as a plain vector of OrderItem, each with its ascending flag.
                list(c.as<std::vector<OrderItem>>(), [&](const OrderItem& item) {
                    out += "OrderItem { expression: ";
                    expression(item.expression);
                    out += ", ascending: ";
                    boolean(item.ascending);
                    out += " }";
                });
                out += ')';
                return;
            case ClauseKind::Skip:
            case ClauseKind::Limit:
                // SKIP and LIMIT each hold a single expression and share one body.
                out += c.kind == ClauseKind::Skip ? "Skip(" : "Limit(";
                expression(c.as<Expression>());
                out += ')';
                return;
            case ClauseKind::Unwind: {
                const auto& u = c.as<UnwindClause>();
                out += "Unwind { expression: ";
                expression(u.expression);
                out += ", alias: ";
                text(u.alias);
                out += " }";
                return;
            }
            case ClauseKind::Union: {
                const auto& u = c.as<UnionClause>();
                out += "Union { all: ";
                boolean(u.all);
                out += ", query: ";
                // The nested query renders in full, with its own clauses and explain flag.
                query(*u.query);
                out += " }";
                return;
            }
            case ClauseKind::Create:
                out += "Create(";
                list(c.as<std::vector<CreatePattern>>(),
                     [&](const CreatePattern& p) { create_pattern(p); });
                out += ')';
                return;
            case ClauseKind::Set:
                out += "Set(";
                set_items(c.as<std::vector<SetItem>>());
                out += ')';
                return;
            case ClauseKind::Delete: {
                const auto& d = c.as<DeleteClause>();
                out += "Delete { detach: ";
                boolean(d.detach);
                out += ", expressions: ";
                expressions(d.expressions);
                out += " }";
                return;
            }
            case ClauseKind::Remove:
                out += "Remove(";
                list(c.as<std::vector<RemoveItem>>(), [&](const RemoveItem& item) {
                    if (const auto* p = std::get_if<RemoveProperty>(&item)) {
                        item_head("Property", p->variable, "property", p->property);
                    } else {
                        const auto& l = std::get<RemoveLabel>(item);
                        item_head("Label", l.variable, "label", l.label);
                    }
                    out += " }";
                });
                out += ')';
                return;
            case ClauseKind::Merge: {
                const auto& m = c.as<MergeClause>();
                out += "Merge { pattern: ";
                create_pattern(m.pattern);
                out += ", on_create: ";
                optional_set_items(m.on_create);
                out += ", on_match: ";
                optional_set_items(m.on_match);
                out += " }";
                return;
            }
            case ClauseKind::FusedOptionalMatchAggregate: {
                // The fused clause carries a MatchClause and a WithClause, each rendered with the
                // same helpers as the standalone clauses.
                const auto& f = c.as<FusedOptionalMatchAggregate>();
                out += "FusedOptionalMatchAggregate { match_clause: ";
                match_clause(f.match_clause);
                out += ", with_clause: ";
                with_clause(f.with_clause);
                out += " }";
                return;
            }
        }
    }

    void query(const CypherQuery& q) {
        out += "CypherQuery { clauses: ";
        list(q.clauses, [&](const Clause& c) { clause(c); });
        out += ", explain: ";
        // The explain flag is written last, after the clause list.
        boolean(q.explain);
        out += " }";
    }
};

}  // namespace

std::string debug_text(const Expression& expression) {
    // Each public function uses its own writer, so calls share no state, and the default flag
    // leaves function names as written.
    DebugWriter w;
    w.expression(expression);
    return std::move(w.out);
}

std::string comparable_text(const Expression& expression) {
    DebugWriter w;
    // The only difference from debug_text: function names are lowercased, so `COUNT(x)` and
    // `count(x)` give equal text.
    w.lower_case_function_names = true;
    w.expression(expression);
    return std::move(w.out);
}

std::string debug_text(const Predicate& predicate) {
    DebugWriter w;
    w.predicate(predicate);
    return std::move(w.out);
}

std::string debug_text(ComparisonOperator op) {
    static constexpr const char* kNames[] = {"Equals",     "NotEquals",   "LessThan",
                                             "LessThanEq", "GreaterThan", "GreaterThanEq",
                                             "RegexMatch"};
    // The enum's underlying value is the index, so the names must follow the order of
    // ComparisonOperator's enumerators, and op must be one of these seven.
    return kNames[static_cast<size_t>(op)];
}

std::string debug_text(const Pattern& pattern) {
    DebugWriter w;
    w.pattern(pattern);
    return std::move(w.out);
}

// A single clause renders on its own; a UNION inside it still renders its whole nested query.
std::string debug_text(const Clause& clause) {
    DebugWriter w;
    w.clause(clause);
    return std::move(w.out);
}

std::string debug_text(const CypherQuery& query) {
    DebugWriter w;
    w.query(query);
    return std::move(w.out);
}

}  // namespace tw::cypher
