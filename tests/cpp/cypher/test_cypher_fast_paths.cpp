// The executor's shortcut rules (column-wise WHERE over one typed node,
// counting without rows, ...) give exactly what the clause by clause run
// gives: every query of the table runs both ways and the results must agree
// value for value, kinds included. With shortcuts on, the rules the case
// names must be the ones that answered, so that no shape silently loses its
// shortcut; with shortcuts off, none may answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datatypes/value_text.h"
#include "graph/cypher/cypher_query.h"
#include "value_shorthands.h"

namespace tw::cypher {
namespace {

using namespace test;

// Nodes of P with UniqueId ids and every kind of age, some without one;
// Q with Int64 and text ids; E edges with self-loops and both directions;
// two nodes removed and two added into their slots.
DirGraph make_graph() {
    DirGraph g;
    const NameId p = g.intern("P");
    const NameId q = g.intern("Q");
    const NameId age = g.intern("age");
    const NameId city = g.intern("city");
    const std::vector<Value> ages = {I(3),    F(2.5),  Null(),         I(60), S("70"),
                                     I(51),   F(50.0), Value(),        I(-4), B(true),
                                     F(51.5), I(3),    Value::absent()};
    const std::vector<const char*> cities = {"a", "b", "x", "a", "", "b", "c"};
    std::vector<NodeIndex> ps;
    for (uint32_t i = 0; i < ages.size(); ++i) {
        const NodeIndex n =
            g.add_node(p, U(i + 1), i % 4 == 0 ? Null() : S(std::string(1, 'a' + i)));
        if (!ages[i].is_absent()) g.set_node_property(n, age, ages[i]);
        if (i % 5 != 4) g.set_node_property(n, city, S(cities[i % cities.size()]));
        ps.push_back(n);
    }
    std::vector<NodeIndex> qs;
    const std::vector<Value> q_ids = {I(1), I(3), S("k"), I(7)};
    for (size_t i = 0; i < q_ids.size(); ++i) {
        const NodeIndex n = g.add_node(q, q_ids[i], S("q" + std::to_string(i)));
        g.set_node_property(n, age, I(static_cast<int64_t>(i * 20)));
        qs.push_back(n);
    }
    g.rebuild_type_indices();
    const NameId e = g.intern("E");
    for (size_t i = 0; i < ps.size(); ++i) {
        g.add_edge(ps[i], ps[(i + 1) % ps.size()], e);
        g.add_edge(ps[i], ps[(i * 3 + 2) % ps.size()], e);
        if (i % 3 == 0) g.add_edge(ps[i], ps[i], e);
        g.add_edge(qs[i % qs.size()], ps[i], e);
    }
    g.add_edge(ps[0], qs[1], e);
    g.note_connection_type(e);
    // Reused slots and rows: table rows no longer follow the node order.
    g.remove_node(ps[5]);
    g.remove_node(qs[0]);
    for (uint32_t i = 0; i < 2; ++i) {
        const NodeIndex n = g.add_node(p, U(100 + i), S("new"));
        g.set_node_property(n, age, I(55 + i));
        g.add_edge(n, ps[0], e);
    }
    g.rebuild_type_indices();
    return g;
}

std::vector<std::string> result_text(const QueryResult& result) {
    std::vector<std::string> out;
    std::string header;
    for (const std::string& column : result.columns) header += column + "|";
    out.push_back(header);
    for (size_t r = 0; r < result.row_count(); ++r) {
        std::string line;
        for (size_t c = 0; c < result.columns.size(); ++c)
            line += debug_text(result.at(r, c)) + "|";
        out.push_back(line);
    }
    return out;
}

// The result (or error) of one run, and the shortcut rules that answered.
struct QueryRun {
    std::string text;
    std::vector<std::string_view> rules;
};

// `target` is the store (read-only runs) or a record holding it (runs that
// may mutate, whose counters show in the text).
template <class Target>
QueryRun run(Target& target, const std::string& text, RunOptions options) {
    TextMap<Value> params;
    params.emplace("x", I(50));
    params.emplace("city", S("b"));
    QueryRun out;
    options.shortcuts_taken = &out.rules;
    try {
        PreparedQuery prepared = prepare_query(text);
        const CypherOutcome outcome = run_query(target, prepared, params, options);
        for (const std::string& line : result_text(outcome.result)) out.text += line + "\n";
        if (const auto& stats = outcome.stats) {
            out.text += "created " + std::to_string(stats->nodes_created) + " nodes, " +
                        std::to_string(stats->relationships_created) + " edges; set " +
                        std::to_string(stats->properties_set) + "\n";
        }
    } catch (const std::exception& error) {
        out.text = std::string("error: ") + error.what();
    }
    return out;
}

template <class Target>
QueryRun run(Target& target, const std::string& text, bool shortcuts) {
    RunOptions options;
    options.shortcuts = shortcuts;
    return run(target, text, options);
}

std::string joined(const std::vector<std::string_view>& rules) {
    std::string out;
    for (std::string_view rule : rules) {
        if (!out.empty()) out += ", ";
        out += rule;
    }
    return out;
}

// A query, and the shortcut rules that answer it when shortcuts are on, in
// the order they do ("" when every clause must run the general way).
struct Case {
    const char* query;
    const char* rules;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.query;
}

class FastPathAgrees : public ::testing::TestWithParam<Case> {};

TEST_P(FastPathAgrees, WithTheRowByRowRun) {
    static const DirGraph g = make_graph();
    const Case& c = GetParam();
    const QueryRun fast = run(g, c.query, true);
    const QueryRun slow = run(g, c.query, false);
    EXPECT_EQ(fast.text, slow.text) << c.query;
    EXPECT_EQ(joined(fast.rules), c.rules) << c.query;
    EXPECT_TRUE(slow.rules.empty()) << c.query;
}

// A query that changes the graph runs its reading clauses through the same
// rules, and takes the run's switch along: each way, on its own copy of the
// graph, it gives the same rows and counters.
class MutatingRunAgrees : public ::testing::TestWithParam<Case> {};

TEST_P(MutatingRunAgrees, WithTheRowByRowRun) {
    const Case& c = GetParam();
    const auto run_on_copy = [&](bool shortcuts) {
        GraphRecord record;
        *record.inner = make_graph();
        QueryRun out = run(record, c.query, shortcuts);
        PreparedQuery check = prepare_query("MATCH (n) RETURN n.id, n.flag, n.out");
        for (const std::string& line : result_text(run_query(record, check, {}).result)) {
            out.text += line + "\n";
        }
        return out;
    };
    const QueryRun fast = run_on_copy(true);
    const QueryRun slow = run_on_copy(false);
    EXPECT_EQ(fast.text, slow.text) << c.query;
    EXPECT_EQ(joined(fast.rules), c.rules) << c.query;
    EXPECT_TRUE(slow.rules.empty()) << c.query;
}

INSTANTIATE_TEST_SUITE_P(
    Queries, MutatingRunAgrees,
    ::testing::Values(
        Case{"MATCH (n:P) WHERE n.age > 50 SET n.flag = true RETURN n.id", "typed_node_scan"},
        Case{"MATCH (a:P) OPTIONAL MATCH (a)-[:E]->(b) WITH a, count(b) AS c SET a.out = c "
             "RETURN a.id, c",
             "typed_node_scan, fused_optional_count"},
        Case{"MATCH (a:P)-[:E]->(b:P) WHERE a.age < 51 CREATE (b)-[:F]->(a) RETURN count(*) AS c",
             "early_where"},
        Case{"CREATE (:P {age: 99}) WITH 1 AS one MATCH (n:P) RETURN count(n) AS c",
             "pattern_count"},
        Case{"MATCH (n:Q) SET n.flag = 1", "typed_node_scan"}));

INSTANTIATE_TEST_SUITE_P(
    Queries, FastPathAgrees,
    ::testing::Values(
        // one typed node, its WHERE, counts or rows
        Case{"MATCH (n:P) WHERE n.age > 50 RETURN count(n)", "typed_node_scan"},
        Case{"MATCH (n:P) WHERE n.age > 50 RETURN count(*) AS c, COUNT(n)", "typed_node_scan"},
        Case{"MATCH (n:P) WHERE n.age < 30 RETURN n.id, n.age", "direct_result"},
        Case{"MATCH (n:P) WHERE n.age <= 3 OR n.age <> 3 RETURN n", "direct_result"},
        Case{"MATCH (n:P) WHERE n.age >= 2.5 AND NOT n.city = 'x' RETURN n, n.city",
             "direct_result"},
        Case{"MATCH (n:P) WHERE n.age IS NULL RETURN n.id", "direct_result"},
        Case{"MATCH (n:P) WHERE n.city IS NOT NULL AND n.age = 50 RETURN n.id", "direct_result"},
        Case{"MATCH (n:P) WHERE n.id IN [1, 3.0, 'k', 7, null, 12.5] RETURN n.id", "direct_result"},
        Case{"MATCH (n:Q) WHERE n.id IN [1, 3.0, 'k', 7, null] RETURN n.id", "direct_result"},
        Case{"MATCH (n:P) WHERE n.age IN [3, 2.5, '70', true, null] RETURN n.id, n.age",
             "direct_result"},
        Case{"MATCH (n:P) WHERE n.city IN ['a', 'b'] OR n.age = 3 RETURN n.id, n.city",
             "direct_result"},
        Case{"MATCH (n:P) WHERE n.missing = 1 RETURN count(n)", "typed_node_scan"},
        Case{"MATCH (n:P) WHERE n.missing IS NULL RETURN count(n)", "typed_node_scan"},
        Case{"MATCH (n:P) WHERE n.type = 'P' AND n.label = n.node_type RETURN count(*)",
             "typed_node_scan"},
        Case{"MATCH (n:P) WHERE n.name = 'b' OR n.title IS NULL RETURN n.id", "direct_result"},
        Case{"MATCH (n:P) WHERE n.age > $x RETURN count(n)", "typed_node_scan"},
        Case{"MATCH (n:P) WHERE n.city = $city RETURN n.id", "direct_result"},
        Case{"MATCH (n:P) WHERE n.city =~ '^[ab]$' RETURN n.id, n.city", "direct_result"},
        Case{"MATCH (n:P) WHERE n.city =~ '(' OR n.age =~ '5' RETURN count(n)", "typed_node_scan"},
        Case{"MATCH (n:P) WHERE NOT n.city =~ $city AND n.age > 3 RETURN n.id", "direct_result"},
        Case{"MATCH (n:P) WHERE n.age > $absent RETURN count(n)", ""},
        Case{"MATCH (n:P) WHERE 1 < n.age RETURN n.id", "direct_result"},
        Case{"MATCH (n:P) WHERE n.age < n.city RETURN n.id", "direct_result"},
        Case{"MATCH (n:P {city: 'a'}) WHERE n.age > 1 RETURN n.id", "direct_result"},
        Case{"MATCH (n:P {city: 'a'}) RETURN count(n)", "node_scan_aggregate"},
        Case{"MATCH (n:P) WHERE n.name STARTS WITH 'b' RETURN n", ""},
        Case{"MATCH (n:Missing) WHERE n.age > 1 RETURN count(n)", "typed_node_scan"},
        Case{"MATCH (n:Missing) WHERE n.age > 1 RETURN n", "direct_result"},
        Case{"MATCH (n:P) RETURN count(n)", "node_scan_aggregate"},
        Case{"MATCH (:P) RETURN count(*)", "typed_node_scan"},
        Case{"MATCH (n:P) RETURN n.id", "direct_result"},
        Case{"OPTIONAL MATCH (n:P) WHERE n.age > 50 RETURN count(n)", "typed_node_scan"},
        Case{"MATCH (n:P) WHERE n.age > 10 WITH n RETURN count(n)", "typed_node_scan"},
        Case{"MATCH (n:P) WHERE n.age > 10 RETURN DISTINCT count(n) AS c", "typed_node_scan"},
        Case{"MATCH (n:P) WHERE n.age > 10 RETURN count(DISTINCT n)", "typed_node_scan"},
        Case{"MATCH (n:P) WHERE n.age > 10 RETURN count(n.age)", "typed_node_scan"},
        Case{"MATCH (n:P) WHERE m.age > 10 RETURN count(n)", ""},
        Case{"MATCH (n:P {id: 3}) RETURN n.id", "direct_result"},
        Case{"MATCH (n:P {id: 3.0}) RETURN n.id", "direct_result"},
        Case{"MATCH (n:Q {id: 3}) RETURN n.id", "direct_result"},
        // matches grouped by node properties and counted
        Case{"MATCH (a:P)-[:E]->(b:P) WHERE a.city = 'a' RETURN b.city AS city, count(*) AS c",
             "grouped_count"},
        Case{"MATCH (a:P)-[:E]->(b) RETURN b.age, a.city, count(*), count(a) AS c",
             "grouped_count"},
        Case{"MATCH (a)-[:E]-(b) RETURN b.city AS x, count(*) AS x", "grouped_count"},
        Case{"MATCH (a:P)-[:E]->(b:P)-[:E]->(c) RETURN c.age, count(b)", "grouped_count"},
        Case{"MATCH (a:P)-[:E]->(b:P) RETURN DISTINCT b.city, count(*)", ""},
        Case{"MATCH (a:P)-[:E]->(b:P) RETURN b.city, count(DISTINCT a)", ""},
        Case{"MATCH (a:P)-[:E]->(b:Missing) RETURN b.city, count(*)", "grouped_count"},
        Case{"MATCH (a:P)-[:E*1..2]->(b:P) RETURN b.id, count(*)", "grouped_count"},
        Case{"MATCH (a:P)-[:E]-(b) RETURN b.type AS t, b.name, count(*), b.missing",
             "grouped_count"},
        Case{"MATCH (n:P) WHERE n.age > 50 RETURN n.id AS id UNION ALL MATCH (n:Q) RETURN n.id AS "
             "id",
             "typed_node_scan, direct_result"},
        Case{"MATCH (n:Missing) RETURN n.id, n.age", "direct_result"},
        Case{"MATCH (n:P) WHERE n.age > 1 RETURN n, n.age AS x, n.city AS x, 5 AS five, n.name, "
             "n.type",
             "direct_result"},
        Case{"MATCH (:P) RETURN 1 AS one", "direct_result"},
        Case{"MATCH (n:P) RETURN n.age, m.age", "typed_node_scan"},
        Case{"MATCH (n:P) WHERE n.age > 1 RETURN DISTINCT n.city", "typed_node_scan"},
        Case{"MATCH (n:P) WHERE n.age > 1000 RETURN n.age", "direct_result"},
        // matches that are only counted
        Case{"MATCH (n:P) MATCH (n)-[:E]->(m) RETURN count(*)", "typed_node_scan, pattern_count"},
        Case{"MATCH (a:P)-[:E]->(b)-[:E]->(c) RETURN count(*)", "pattern_count"},
        Case{"MATCH (a:P)-[:E]-(b) RETURN count(*)", "pattern_count"},
        Case{"MATCH (a:P)<-[:E]-(b:Q) RETURN count(b), count(a)", "pattern_count"},
        Case{"MATCH (a)-[:E]->(a) RETURN count(*)", "pattern_count"},
        Case{"MATCH (a)-[:E]->(b)-[:E]->(a) RETURN count(*)", "pattern_count"},
        Case{"MATCH (a:P) WHERE a.id IN [1, 2, 5] MATCH (a)-[:E]->(b)-[:E]->(c) RETURN count(*) AS "
             "c",
             "typed_node_scan, pattern_count"},
        Case{"MATCH (a:P)-[r:E]->(b) MATCH (a)-[r]->(c) RETURN count(*)", ""},
        Case{"MATCH (a:P)-[r:E]->(b) MATCH (a)-[s]->(c) RETURN count(*)", "pattern_count"},
        Case{"MATCH (a:P)-[:E*1..2]->(b) RETURN count(*)", "pattern_count"},
        Case{"MATCH (a:P)-[:E]->(b:P {city: 'b'}) RETURN count(*)", "pattern_count"},
        Case{"MATCH (a:P)-[:E]->(b:P)-[:E]->(c:Q) RETURN count(c)", "pattern_count"},
        Case{"MATCH (a:P)-[:E]->(b:P) RETURN count(DISTINCT b)", ""},
        Case{"MATCH (a:Missing) MATCH (a)-[:E]->(b) RETURN count(*)",
             "typed_node_scan, pattern_count"},
        // `b` holds a value, which no pattern can join: refused before any
        // clause runs, shortcut or not.
        Case{"MATCH (a:P) WITH a.age AS b MATCH (a)-[:E]->(b) RETURN count(b)", ""},
        Case{"OPTIONAL MATCH (a:Q)-[:E]->(b:Q) RETURN count(*)", "pattern_count"},
        Case{"MATCH (a:Q) OPTIONAL MATCH (a)-[:E]->(b:Q) RETURN count(*)", "typed_node_scan"},
        Case{"MATCH (a:P)-[:E]->(b), (b)-[:E]->(c) RETURN count(*)", ""},
        // WHERE conjuncts tested on a node's candidates before expansion
        Case{"MATCH (a:P)-[:E]->(b:P) WHERE a.age < 51 RETURN a.id, b.id", "early_where"},
        Case{"MATCH (a:P)-[:E]->(b) WHERE a.city = 'a' AND b.age > 2 RETURN a.id, b.id, b.age",
             "early_where"},
        Case{"MATCH (a)-[:E]-(b) WHERE b.age IS NULL AND a.id IN [1, 3, 'k'] RETURN a.id, b.id",
             "early_where"},
        Case{"MATCH (a:P)-[:E]->(b:P)-[:E]->(c) WHERE NOT (c.age >= 3 OR c.city = 'b') RETURN a, c",
             "early_where"},
        Case{"MATCH (a:P)-[:E]->(b:P) WHERE a.age > $x OR a.city = $city RETURN b.id, a.age",
             "early_where"},
        // (the planner moves the equality into the pattern: no WHERE is left)
        Case{"MATCH (a:P)-[:E*1..2]->(b:P) WHERE b.city = 'a' RETURN a.id, b.id", ""},
        Case{"MATCH (a:P)-[:E]->(a) WHERE a.age <> 3 RETURN a.id", "early_where"},
        Case{"MATCH (a:P), (a)-[:E]->(b) WHERE a.age < 51 AND b.city IS NOT NULL RETURN a.id, b.id",
             "early_where"},
        Case{"UNWIND [1, 2] AS k MATCH (a:P)-[:E]->(b) WHERE a.age < 51 RETURN k, a.id, b.id",
             "early_where"},
        Case{"MATCH (a:P)-[:E]->(b) WHERE a.city =~ '(' AND a.age < 51 RETURN a.id", "early_where"},
        // ... and the rows they leave handed on into an aggregate or up to a LIMIT
        Case{"MATCH (a:P)-[:E]->(b) WHERE a.age < 51 RETURN b.city AS c, count(*) AS k",
             "early_where"},
        Case{"MATCH (a:P)-[:E]->(b) WHERE a.age < 51 RETURN a.id, b.id SKIP 1 LIMIT 2",
             "early_where"},
        // ... and conjuncts that must stay in the WHERE
        Case{"MATCH (a:P) MATCH (a)-[:E]->(b) WHERE a.age < 51 RETURN a.id, b.id",
             "typed_node_scan"},
        Case{"MATCH (a:P)-[r:E]->(b) WHERE r.w IS NULL AND a.age < 51 RETURN a.id, b.id", ""},
        Case{"MATCH (a:P)-[:E]->(b) WHERE a.age < 51 OR b.age < 51 RETURN a.id, b.id", ""},
        Case{"MATCH (a:P)-[:E]->(b) WHERE a.age < b.age RETURN a.id, b.id", ""},
        Case{"MATCH (a:P)-[:E]->(b) WHERE b.age / 0 > 1 AND a.age < 51 RETURN a.id", ""},
        Case{"MATCH (a:P)-[:E]->(b) WHERE a.age < 51 AND b.age / 0 > 1 RETURN a.id", "early_where"},
        Case{"MATCH (a:P)-[:E]->(b) WHERE a.age > $absent RETURN a.id", ""},
        Case{"MATCH (a:P) OPTIONAL MATCH (a)-[:E]->(b:P) WHERE b.age < 51 RETURN a.id, b.id",
             "typed_node_scan"},
        Case{"OPTIONAL MATCH (a:P)-[:E]->(b) WHERE a.age < 51 RETURN a.id, b.id", ""},
        Case{"MATCH (a:P) WITH a.age AS b MATCH (c:P)-[:E]->(d) WHERE b = c.age RETURN b, d.id",
             "typed_node_scan"},
        Case{"MATCH p = shortestPath((a:P)-[:E*]->(b:Q)) WHERE a.age < 51 RETURN a.id, b.id", ""},
        // a scan of one node into an aggregating projection (shapes it does
        // not cover fall to the next rule of the table)
        Case{"MATCH (n:P) RETURN n.city AS city, count(*) AS c, max(n.age) AS m",
             "node_scan_aggregate"},
        Case{"MATCH (n:P) WITH n.city AS city, collect(n.id) AS ids WHERE size(ids) > 1 "
             "RETURN city, ids",
             "node_scan_aggregate"},
        Case{"MATCH (n) RETURN n.type AS t, count(n) AS c, min(n.name) AS first",
             "node_scan_aggregate"},
        Case{"MATCH (n:P) RETURN n, count(*) AS c", "node_scan_aggregate"},
        Case{"MATCH (n:P) RETURN DISTINCT count(*) AS c, sum(n.age) AS s", "node_scan_aggregate"},
        Case{"MATCH (n:P) RETURN n.city, count(*) + 1 AS c", "typed_node_scan"},
        Case{"UNWIND [1] AS k MATCH (n:P) RETURN count(*) AS c", "pattern_count"},
        // a LIMIT that stops the MATCH: the typed scan stops too when its
        // table's rows are in node order (Q), else steps aside (P, whose
        // slots were reused); not where an item may fail on a row past the cut
        Case{"MATCH (n:Q) WHERE n.age > 5 RETURN n.id SKIP 1 LIMIT 1", "typed_node_scan"},
        Case{"MATCH (n:Q) WITH n MATCH (n)-[:E]->(m) RETURN n.id, m.id LIMIT 2", "typed_node_scan"},
        Case{"MATCH (n:P) RETURN n.id, n.age LIMIT 3", ""},
        Case{"MATCH (n:P) WHERE n.age > 2 WITH n RETURN n.id SKIP 1 LIMIT 3", "early_where"},
        Case{"MATCH (n:P) RETURN n.id, [1][n.age] AS x LIMIT 3", "typed_node_scan"},
        Case{"MATCH (a:P), (b:Q) RETURN a.id, b.id LIMIT 5", ""},
        Case{"MATCH (a:P), (b:Q) RETURN count(*) AS c, collect(b.id) AS ids", ""},
        // the first rows in ORDER BY order, and only those, made into rows
        // (shapes it does not cover fall to the next rule of the table)
        Case{"MATCH (n:P) RETURN n.id AS id, n.age AS age ORDER BY age DESC LIMIT 3", "top_rows"},
        Case{"MATCH (n:P) RETURN n.id ORDER BY n.city, n.id DESC SKIP 2 LIMIT 4", "top_rows"},
        Case{"MATCH (n:P) WHERE n.age > 2 WITH n ORDER BY n.age LIMIT $x RETURN n.id, n.age",
             "top_rows"},
        Case{"MATCH (n:Q) RETURN n ORDER BY n LIMIT 2", "top_rows"},
        Case{"MATCH (n:P) RETURN n.id AS id ORDER BY n.age + 1 LIMIT 3", "typed_node_scan"},
        Case{"MATCH (n:P) RETURN DISTINCT n.city AS c ORDER BY c LIMIT 2", "typed_node_scan"},
        Case{"MATCH (n:P) RETURN n.id AS id ORDER BY id LIMIT -1", "typed_node_scan"},
        // OPTIONAL MATCH and a WITH of counts, fused by the planner
        Case{"MATCH (a:P) OPTIONAL MATCH (a)-[:E]->(b) WITH a, count(b) AS c RETURN a.id, c",
             "typed_node_scan, fused_optional_count"},
        Case{"MATCH (a:Q) OPTIONAL MATCH (a)-[:E]->(b:P) WITH a, count(*) AS c WHERE c > 1 "
             "RETURN a.id, c",
             "typed_node_scan, fused_optional_count"},
        Case{"UNWIND [1, 2] AS k OPTIONAL MATCH (a:Q)-[:E]->(b) WITH k, count(b) AS c "
             "RETURN k, c",
             "fused_optional_count"},
        Case{"MATCH (a:P) OPTIONAL MATCH (a)-[:E]->(b) WITH b, count(*) AS c RETURN b.id, c",
             "typed_node_scan"},
        // null tests and equalities of bare variables, which read what the
        // variable stands for: no column-wise form takes them
        Case{"MATCH (n:P) WHERE n IS NOT NULL RETURN count(n)", ""},
        Case{"MATCH (n:P) WHERE n.age > 2 AND NOT n IS NULL RETURN n.id", "early_where"},
        Case{"MATCH (n:P) WHERE n IS NOT NULL RETURN n.id ORDER BY n.id LIMIT 3", "top_rows"},
        Case{"MATCH (n:P) WITH n, count(*) AS c WHERE n IS NOT NULL RETURN n.id, c",
             "node_scan_aggregate"},
        Case{"MATCH (a:P)-[r:E]->(b:P) WHERE a.age < 51 AND a <> b AND r IS NOT NULL "
             "RETURN a.id, b.id",
             "early_where"},
        Case{"MATCH (a:P)-[r:E]->(b) WHERE a IN [b] OR r IS NULL RETURN count(*) AS c", ""},
        Case{"MATCH (a:P) OPTIONAL MATCH (a)-[:E]->(b:Q) WITH a, count(b) AS c "
             "WHERE a IS NOT NULL RETURN a.id, c",
             "typed_node_scan, fused_optional_count"}));

// The graph above with an index on P's age; S nodes whose ids all differ
// but equal each other by Cypher's loose equality, and R nodes that also
// share one outright (two 7s), both with an indexed k of every kind.
DirGraph make_lookup_graph() {
    DirGraph g = make_graph();
    g.create_index(g.intern("P"), g.intern("age"));
    const NameId k = g.intern("k");
    const std::vector<Value> ids = {
        I(7),   F(7.0), U(8), F(8.5), S("7"), Null(), I(9007199254740993), F(9007199254740992.0),
        F(-0.0)};
    for (const char* name : {"S", "R"}) {
        const NameId type = g.intern(name);
        for (size_t i = 0; i < ids.size(); ++i) {
            const NodeIndex n = g.add_node(type, ids[i], S(name + std::to_string(i)));
            if (i % 3 != 2) g.set_node_property(n, k, ids[(i + 1) % ids.size()]);
        }
        if (*name == 'R') g.add_node(type, I(7), S("R7again"));
        g.create_index(type, k);
    }
    return g;
}

// A WHERE equality of a node's id, or an indexed property, with a value of
// the row: each row looks its candidates up, with the same rows in the same
// order as the row by row run, whatever the kinds on either side.
class RowLookupAgrees : public ::testing::TestWithParam<Case> {};

TEST_P(RowLookupAgrees, WithTheRowByRowRun) {
    static const DirGraph g = make_lookup_graph();
    const Case& c = GetParam();
    const QueryRun fast = run(g, c.query, true);
    const QueryRun slow = run(g, c.query, false);
    EXPECT_EQ(fast.text, slow.text) << c.query;
    EXPECT_EQ(joined(fast.rules), c.rules) << c.query;
}

// Values equal to the ids of S and R by Cypher's equality, or to none.
#define LOOSE_VALUES                                                                   \
    "[7, 7.0, 8, 8.0, 8.5, '7', null, 9007199254740993, 9007199254740992.0, 0, -0.0, " \
    "0.0 / 0.0, 1.0 / 0.0, true, 'x']"

INSTANTIATE_TEST_SUITE_P(
    Queries, RowLookupAgrees,
    ::testing::Values(
        Case{"UNWIND [1, 3.0, 'k', 7, null, 100, 2.5, 14] AS i MATCH (n:P) WHERE n.id = i "
             "RETURN i, n.id",
             "early_where"},
        Case{"UNWIND [1, 3, 7, 'k', 3.0] AS i MATCH (n:Q) WHERE i = n.id RETURN i, n.id",
             "early_where"},
        Case{"UNWIND " LOOSE_VALUES " AS i MATCH (n:S) WHERE n.id = i RETURN i, n.id, n",
             "early_where"},
        Case{"UNWIND " LOOSE_VALUES " AS i MATCH (n:R) WHERE n.id = i RETURN i, n.id, n",
             "early_where"},
        Case{"UNWIND " LOOSE_VALUES " AS i MATCH (n:S) WHERE n.k = i RETURN i, n.k, n",
             "early_where"},
        Case{"UNWIND " LOOSE_VALUES " AS i MATCH (n:R) WHERE n.k = i RETURN i, n.k, n",
             "early_where"},
        Case{"UNWIND [3, 3.0, 51, '70', true, null, 2.5, 50] AS a MATCH (n:P) WHERE n.age = a "
             "RETURN a, n.id",
             "early_where"},
        Case{"MATCH (m:Q) WITH m.age AS a MATCH (n:P) WHERE n.age = a AND n.city <> 'zz' "
             "RETURN a, n.id",
             "typed_node_scan, early_where"},
        Case{"UNWIND [1, 2, 3] AS i MATCH (a:P)-[:E]->(b:P) WHERE b.id = i RETURN i, a.id, b.id",
             "early_where"},
        Case{"UNWIND [1, 2, 6] AS i MATCH (a:P), (b:Q) WHERE a.id = i AND b.id = i + 1 "
             "RETURN a.id, b.id",
             "early_where"},
        Case{"UNWIND [1, 2, 3, 4] AS i MATCH (n:P) WHERE n.age > 2 AND n.id = -(-i) RETURN n.id",
             "early_where"},
        Case{"UNWIND [1, 2] AS i MATCH (n:P)-[:E]->(n) WHERE n.id = i RETURN n.id", "early_where"},
        Case{"UNWIND [1, 2, 4] AS i MATCH (n:P) WHERE n.id = i RETURN count(*) AS c",
             "early_where"},
        // not taken: the row binds n, the value is a call or reads the match,
        // a test that may fail comes first, OPTIONAL MATCH, no type
        Case{"MATCH (n:P) WITH n, n.id AS i MATCH (n:P) WHERE n.id = i RETURN n.id",
             "typed_node_scan"},
        Case{"UNWIND [1, 2] AS i MATCH (n:P) WHERE n.id = toInteger(i) RETURN n.id", ""},
        Case{"UNWIND [1, 2] AS i MATCH (a:P)-[:E]->(b:P) WHERE a.id = b.id + i RETURN a.id", ""},
        Case{"UNWIND [1, 2] AS i MATCH (n:P) WHERE n.age / 0 > 1 AND n.id = i RETURN n.id", ""},
        Case{"UNWIND [1, 99] AS i OPTIONAL MATCH (n:P) WHERE n.id = i RETURN i, n.id", ""},
        Case{"UNWIND [1, 2] AS i MATCH (n) WHERE n.id = i RETURN n.id", ""}));

// shortestPath whose WHERE looks its ends up: the search runs between the
// nodes the lookups name.
INSTANTIATE_TEST_SUITE_P(
    ShortestPathEnds, RowLookupAgrees,
    ::testing::Values(
        Case{"MATCH p = shortestPath((a:P)-[:E*]->(b:P)) WHERE a.id = 1 AND b.id = 3 "
             "RETURN a.id, b.id, length(p), nodes(p)",
             "shortest_path_where"},
        Case{"MATCH p = shortestPath((a:P)-[*..3]-(b:Q)) WHERE b.id = 3 AND a.id = 100 "
             "RETURN a.id, b.id, length(p), relationships(p)",
             "shortest_path_where"},
        Case{"UNWIND [1, 3.0, 'k', 7, null, 2.5, 101] AS i "
             "MATCH p = shortestPath((a:P)-[:E*..4]->(b)) WHERE a.id = i "
             "RETURN i, a.id, b.id, length(p)",
             "shortest_path_where"},
        Case{"UNWIND [3, 3.0, 51, '70', true, null, 2.5, 50] AS x "
             "MATCH p = shortestPath((a:P)-[:E*2..]->(b:P)) WHERE b.age = x AND a.id = 1 "
             "RETURN x, b.id, length(p), nodes(p)",
             "shortest_path_where"},
        Case{"UNWIND [1, 2, 3] AS i MATCH p = shortestPath((a:P)-[*..2]-(b:P)) "
             "WHERE a.id = i AND b.id = i + 1 AND length(p) > 0 RETURN a.id, b.id, length(p)",
             "shortest_path_where"},
        Case{"MATCH p = shortestPath((a:P)-[:E*..3]->(b:P)) WHERE b.id = 3 AND a.age / 0 > 1 "
             "RETURN a.id",
             "shortest_path_where"},
        Case{"MATCH p = shortestPath((a:P)-[:E*]->(a)) WHERE a.id = 1 RETURN a.id",
             "shortest_path_where"},
        Case{"MATCH p = shortestPath((a:P)-[:E*]->(b:P)) WHERE a.id = $x - 49 RETURN b.id",
             "shortest_path_where"},
        Case{"MATCH (a:P) WHERE a.age > 50 WITH a "
             "MATCH p = shortestPath((a)-[:E*..3]->(b:P)) WHERE b.id = 1 RETURN a.id, length(p)",
             "typed_node_scan, shortest_path_where"},
        // not taken: a test that may fail comes first, the value reads the
        // match, OPTIONAL MATCH
        Case{"MATCH p = shortestPath((a:P)-[:E*..3]->(b:P)) WHERE a.age / 0 > 1 AND b.id = 3 "
             "RETURN a.id",
             ""},
        Case{"MATCH p = shortestPath((a:P)-[:E*..3]->(b:P)) WHERE a.id = b.id - 1 "
             "RETURN a.id, b.id",
             ""},
        Case{"OPTIONAL MATCH p = shortestPath((a:P)-[:E*]->(b:P)) WHERE a.id = 1 RETURN b.id",
             ""}));
#undef LOOSE_VALUES

// The same equality with a value known once, at the start of a query and
// after other clauses: each of the values below in place of VALUE.
class ConstantLookupAgrees : public ::testing::TestWithParam<Case> {};

TEST_P(ConstantLookupAgrees, WithTheRowByRowRun) {
    static const DirGraph g = make_lookup_graph();
    const Case& c = GetParam();
    // The rules are those of a number or null written as such: the planner
    // moves a text or boolean equality into the pattern, and arithmetic
    // (a sign too) does not compile column-wise, so the general rule looks
    // its value up.
    const std::vector<std::string> plain = {"7",
                                            "7.0",
                                            "8",
                                            "8.0",
                                            "8.5",
                                            "null",
                                            "3",
                                            "51",
                                            "50.0",
                                            "9007199254740993",
                                            "9007199254740992.0"};
    std::vector<std::string> values = plain;
    for (const char* other : {"'7'", "-0.0", "-7", "0.0 / 0.0", "true", "'x'"}) {
        values.emplace_back(other);
    }
    for (const std::string& value : values) {
        std::string query = c.query;
        query.replace(query.find("VALUE"), 5, value);
        const QueryRun fast = run(g, query, true);
        const QueryRun slow = run(g, query, false);
        EXPECT_EQ(fast.text, slow.text) << query;
        if (*c.rules != '?' && std::find(plain.begin(), plain.end(), value) != plain.end()) {
            EXPECT_EQ(joined(fast.rules), c.rules) << query;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Queries, ConstantLookupAgrees,
    ::testing::Values(
        Case{"MATCH (n:S) WHERE n.id = VALUE RETURN n.id, n", "direct_result"},
        Case{"MATCH (n:R) WHERE VALUE = n.id RETURN n.id, n", "direct_result"},
        Case{"MATCH (n:R) WHERE n.k = VALUE RETURN n.k, n", "direct_result"},
        Case{"MATCH (n:S) WHERE n.k = VALUE AND n.id <> 'y' RETURN count(n) AS c",
             "typed_node_scan"},
        Case{"MATCH (n:P) WHERE n.city <> 'zz' AND n.age = VALUE WITH n RETURN n.id",
             "typed_node_scan"},
        Case{"MATCH (n:R) WHERE n.k = VALUE RETURN n.id ORDER BY n.id DESC LIMIT 2", "top_rows"},
        Case{"MATCH (n:R) WHERE n.name <> 'R0' AND n.id = VALUE RETURN n ORDER BY n.k LIMIT 3",
             "top_rows"},
        Case{"MATCH (a:P)-[:E]->(b:P) WHERE a.age = VALUE RETURN a.id, b.id", "early_where"},
        Case{"MATCH (n:P), (m:R) WHERE m.id = VALUE AND n.age = 3 RETURN n.id, m.id",
             "early_where"},
        Case{"UNWIND [1, 2] AS x MATCH (n:R) WHERE n.k = VALUE RETURN x, n.id", "early_where"},
        Case{"MATCH (q:Q) WITH q.id AS qid MATCH (n:S) WHERE n.id = VALUE RETURN qid, n.id",
             "typed_node_scan, early_where"},
        Case{"MATCH (q:Q) MATCH (n:R) WHERE n.id = VALUE RETURN q.id, n.id",
             "typed_node_scan, early_where"},
        // an untyped node and a test that may fail first are not looked up
        // (the rows agree all the same; "?": whichever rules serve)
        Case{"MATCH (n) WHERE n.k = VALUE RETURN n.id", "?"},
        Case{"MATCH (n:R) WHERE [1][n.missing] = 1 AND n.id = VALUE RETURN n.id", "?"}));

INSTANTIATE_TEST_SUITE_P(
    RowLookups, MutatingRunAgrees,
    ::testing::Values(Case{"UNWIND [1, 2, 3, 'k', 2.0] AS i MATCH (n:P) WHERE n.id = i "
                           "SET n.flag = i RETURN n.id",
                           "early_where"},
                      Case{"UNWIND [3, 7] AS i CREATE (:P {id: 500 + i}) WITH i "
                           "MATCH (n:P) WHERE n.id = 500 + i SET n.out = i",
                           "early_where"},
                      Case{"UNWIND [1, 2, 3] AS i MATCH (h:P) WHERE h.id = 1 "
                           "MATCH (b:P) WHERE b.id = i CREATE (h)-[:F]->(b) "
                           "RETURN count(*) AS c",
                           "early_where, early_where"},
                      Case{"MATCH (n:P) WHERE n.age = 3 SET n.flag = 'x' RETURN n.id",
                           "typed_node_scan"}));

// The run that hands rows on as they are made (the row chains) against the
// one whose clauses each make all their rows before the next starts: the
// same rows in the same order, the same error, the same changes.
RunOptions clause_by_clause() {
    RunOptions options;
    options.shortcuts = false;
    options.row_chains = false;
    return options;
}

// Fails on the rows binding `variable` to the node of that id.
#define FAILS_ON(variable, id, tag) \
    "[1][CASE WHEN " variable ".id = " #id " THEN '" tag "' ELSE 0 END]"

class RowChainsAgree : public ::testing::TestWithParam<const char*> {};

TEST_P(RowChainsAgree, WithClausesRunOneAfterTheOther) {
    static const DirGraph g = make_graph();
    const std::string query = GetParam();
    EXPECT_EQ(run(g, query, RunOptions{}).text, run(g, query, clause_by_clause()).text) << query;
}

INSTANTIATE_TEST_SUITE_P(
    Queries, RowChainsAgree,
    ::testing::Values(
        // a MATCH toward a LIMIT, through the clauses that make rows of each row
        "MATCH (n:P) RETURN n.id, n.age SKIP 2 LIMIT 3",
        "MATCH (n:P) WHERE n.age > 2 RETURN n.id LIMIT 4",
        "MATCH (a:P), (b:Q) RETURN a.id, b.id SKIP 5 LIMIT 4",
        "MATCH (a:P)-[:E]->(b) MATCH (b)-[:E]->(c) RETURN a.id, b.id, c.id SKIP 3 LIMIT 5",
        "MATCH (a:P) OPTIONAL MATCH (a)-[:E]->(b:Q) RETURN a.id, b.id LIMIT 6",
        "MATCH (a:P) OPTIONAL MATCH (a)-[:E]->(b:Q) MATCH (b)-[:E]->(c) RETURN a.id, c.id LIMIT 4",
        "MATCH (a:P) OPTIONAL MATCH (a)-[r:E]->(b:Q) WHERE b IS NULL RETURN a.id, r LIMIT 4",
        "MATCH (a:P) UNWIND [1, 2, 3] AS k RETURN a.id, k SKIP 4 LIMIT 5",
        "MATCH (a:P) UNWIND a.city AS c WITH a, c WHERE c <> 'a' RETURN a.id, c LIMIT 3",
        "MATCH (n:P) WITH n, n.age AS a WHERE a > 2 WITH n.id AS id, a RETURN id, a LIMIT 3",
        "MATCH p = (a:P)-[:E*1..2]->(b) RETURN a.id, b.id, p LIMIT 4",
        "MATCH (a:P) WITH a LIMIT 4 MATCH (a)-[:E]->(b) RETURN a.id, b.id",
        "MATCH (a:Q) MATCH p = shortestPath((a)-[:E*]->(b:P)) RETURN a.id, b.id LIMIT 3",
        "OPTIONAL MATCH (n:Q) RETURN n.id LIMIT 2",
        "MATCH (n:Q) WHERE n.age > 5 UNWIND [1, 2] AS k RETURN n.id, k SKIP 1 LIMIT 2",
        "MATCH (n:Q) OPTIONAL MATCH (n)-[:E]->(m) RETURN n.id, m.id LIMIT 3",
        "MATCH (n:Q) RETURN n.id, " FAILS_ON("n", 7, "late") " AS x LIMIT 1",
        "OPTIONAL MATCH (n:Missing) RETURN n LIMIT 2",
        // from other clauses than MATCH
        "UNWIND [3, 1, 2] AS k MATCH (n:P) WHERE n.age > k RETURN k, n.id LIMIT 4",
        "UNWIND [3, 1, 2] AS k UNWIND [k, k * 10] AS m RETURN k, m SKIP 1 LIMIT 3",
        "WITH 1 AS x UNWIND [x, x + 1] AS y RETURN y LIMIT 1",
        "MATCH (n:P) RETURN DISTINCT n.city AS c LIMIT 2",
        // counts of rows: zero, past the rows, a parameter, not valid
        "MATCH (a:P), (b:P) RETURN a.id LIMIT 0", "MATCH (n:Q) RETURN n.id SKIP 100 LIMIT 2",
        "MATCH (a:P), (b:P) RETURN a.id, b.id SKIP 40 LIMIT $x", "MATCH (a:P) RETURN a.id LIMIT -1",
        "MATCH (a:P) RETURN a.id SKIP 'x' LIMIT 2",
        // errors on rows past the cut, and which one comes first
        "MATCH (n:P) RETURN n.id, " FAILS_ON("n", 12, "late") " AS x LIMIT 1",
        "MATCH (n:P) WHERE " FAILS_ON("n", 12, "where") " = 1 RETURN n.id LIMIT 1",
        "MATCH (a:P), (b:P) WHERE " FAILS_ON("b", 13, "where") " = 1 RETURN a.id, " FAILS_ON(
            "a", 2, "item") " AS x LIMIT 1",
        "MATCH (a:P) UNWIND [1, 2] AS k WITH a, k, " FAILS_ON(
            "a", 3, "with") " AS f "
                            "UNWIND [" FAILS_ON("a", 2, "unwind") "] AS u RETURN a.id LIMIT 1",
        "MATCH (a:P) UNWIND [" FAILS_ON("a", 9, "unwind") "] AS u MATCH (a)-[:E]->(b) "
                                                          "RETURN a.id, b.id, " FAILS_ON(
                                                              "b", 1, "item") " AS x LIMIT 2",
        "MATCH (a:P) UNWIND [1, 2] AS k WITH a, k WHERE k = 2 AND " FAILS_ON(
            "a", 11, "where") " = 1 RETURN a.id LIMIT 1",
        "MATCH (a:P) MATCH ()-[a]->() RETURN a LIMIT 1",
        "MATCH (a:P)-[r:E]->(b) WITH a, b LIMIT 2 MATCH (r)-[:E]->(c) RETURN c LIMIT 1",
        "MATCH (a:P) WHERE a.age > 1000 MATCH ()-[a]->() RETURN a LIMIT 1",
        // into an aggregate, or a sort cut by a LIMIT
        "MATCH (a:P), (b:P) WHERE a.age < b.age WITH a, b RETURN a.city, count(*) AS c",
        "MATCH (a:P)-[:E]->(b) RETURN b.id AS id ORDER BY b.age DESC, id SKIP 2 LIMIT 3"));

class MutatingRowChainsAgree : public ::testing::TestWithParam<const char*> {};

TEST_P(MutatingRowChainsAgree, WithClausesRunOneAfterTheOther) {
    const std::string query = GetParam();
    const auto run_on_copy = [&](RunOptions options) {
        GraphRecord record;
        *record.inner = make_graph();
        QueryRun out = run(record, query, options);
        PreparedQuery check = prepare_query("MATCH (n) RETURN n.id, n.flag, n.out");
        for (const std::string& line : result_text(run_query(record, check, {}).result)) {
            out.text += line + "\n";
        }
        return out;
    };
    EXPECT_EQ(run_on_copy(RunOptions{}).text, run_on_copy(clause_by_clause()).text) << query;
}

INSTANTIATE_TEST_SUITE_P(
    Queries, MutatingRowChainsAgree,
    ::testing::Values(
        // a write before the LIMIT sees every row; one after it only those kept
        "MATCH (n:P) SET n.flag = n.id RETURN n.id, n.flag LIMIT 2",
        "MATCH (n:P) WITH n LIMIT 2 SET n.flag = 1 RETURN n.id",
        "MATCH (n:Q) WITH n SKIP 1 LIMIT 1 SET n.flag = 1 RETURN n.id",
        "MATCH (a:P), (b:Q) WITH a, b SKIP 3 LIMIT 4 SET a.out = b.id RETURN a.id, b.id",
        "UNWIND [1, 2, 3] AS k CREATE (m:Q {id: 200 + k}) WITH m MATCH (n:Q) "
        "RETURN m.id, n.id LIMIT 5",
        "MATCH (a:P) MERGE (b:Q {id: a.id}) ON CREATE SET b.flag = 1 RETURN a.id, b.id LIMIT 2",
        "MATCH (n:P) SET n.flag = 1 WITH n MATCH (n)-[:E]->(m) "
        "RETURN n.id, m.id, " FAILS_ON("m", 12, "late") " AS x LIMIT 1"));

#undef FAILS_ON

}  // namespace
}  // namespace tw::cypher
