// The Cypher executor: the names rows bind, and queries run over a small
// store from text to result.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/errors.h"
#include "datatypes/value_text.h"
#include "graph/cypher/cypher_query.h"
#include "graph/cypher/execute/result_row.h"
#include "graph/cypher/execute/row_names.h"
#include "value_shorthands.h"

namespace tw::cypher {
namespace {

using namespace test;

// Rows made inside a run and outside any (where the process-wide names serve)
// behave alike: each binding keeps its own copy of the name, so the caller's
// text may change or die, and a name set again replaces its entry.
TEST(RowNames, BindingsOwnTheirNames) {
    for (const bool in_run : {false, true}) {
        SCOPED_TRACE(in_run ? "in a run" : "outside any run");
        std::optional<RowNamesScope> run;
        if (in_run) run.emplace();
        ResultRow row;
        {
            std::string name = "a variable name longer than any inline text";
            row.node_bindings.set(name, 1);
            name.assign(name.size(), 'x');
            row.node_bindings.set(std::string("b"), 2);
        }
        row.node_bindings.set("b", 3);
        const ResultRow copy = row;
        row = ResultRow();
        ASSERT_EQ(copy.node_bindings.size(), 2u);
        EXPECT_EQ(*copy.node_bindings.find("a variable name longer than any inline text"), 1u);
        EXPECT_EQ(*copy.node_bindings.find("b"), 3u);
        EXPECT_EQ(copy.node_bindings.find(std::string(43, 'x')), nullptr);
        std::vector<std::string> names;
        for (const auto& entry : copy.node_bindings) names.push_back(entry.first);
        EXPECT_EQ(names,
                  (std::vector<std::string>{"a variable name longer than any inline text", "b"}));
    }
}

// A row's first bindings live in the row itself, later ones on the heap:
// copies, moves and assignments between rows of either kind keep every
// entry, in order, and the texts they hold (each a counted reference).
TEST(RowNames, BindingsSurviveCopiesAndMovesAcrossTheInlineRoom) {
    const auto filled = [](int count) {
        ResultRow row;
        for (int i = 0; i < count; ++i) {
            row.values.set("v" + std::to_string(i), S("text number " + std::to_string(i)));
            row.node_bindings.set("n" + std::to_string(i), static_cast<NodeIndex>(i));
        }
        return row;
    };
    const auto expect_filled = [](const ResultRow& row, int count) {
        ASSERT_EQ(row.values.size(), static_cast<size_t>(count));
        ASSERT_EQ(row.node_bindings.size(), static_cast<size_t>(count));
        int i = 0;
        for (const auto& entry : row.values) {
            EXPECT_EQ(entry.first.text(), "v" + std::to_string(i));
            EXPECT_EQ(entry.second.as_string(), "text number " + std::to_string(i));
            EXPECT_EQ(*row.node_bindings.find("n" + std::to_string(i)), static_cast<NodeIndex>(i));
            ++i;
        }
    };
    for (const int from : {0, 1, 2, 3, 7}) {
        for (const int to : {0, 2, 5}) {
            SCOPED_TRACE(std::to_string(from) + " entries over " + std::to_string(to));
            const ResultRow source = filled(from);
            ResultRow copied = filled(to);
            copied = source;
            expect_filled(copied, from);
            ResultRow moved = filled(to);
            moved = std::move(copied);
            expect_filled(moved, from);
            EXPECT_TRUE(copied.values.empty());
            copied.values.set("again", I(1));  // a moved-from row takes entries again
            EXPECT_EQ(copied.values.size(), 1u);
            ResultRow constructed(std::move(moved));
            expect_filled(constructed, from);
            constructed.values.set("v0", I(9));  // replaces, wherever the entry lives
            if (from > 0) {
                EXPECT_EQ(debug_text(*constructed.values.find("v0")), "Int64(9)");
            }
            EXPECT_EQ(constructed.values.size(), static_cast<size_t>(std::max(from, 1)));
            expect_filled(source, from);
        }
    }
}

// Names kept by different sets meet when a row made outside a run is used
// inside one: they match by their text.
TEST(RowNames, NamesOfDifferentRunsMatchByText) {
    ResultRow outside;
    outside.values.set("n", I(1));
    const RowNamesScope run;
    ResultRow inside = outside;
    inside.values.set(std::string("n"), I(2));
    inside.node_bindings.set("n", 7);
    EXPECT_EQ(inside.values.size(), 1u);
    EXPECT_EQ(debug_text(*inside.values.find("n")), "Int64(2)");
    inside.copy_bindings_of("n", outside);  // has no node binding of n
    EXPECT_EQ(*inside.node_bindings.find("n"), 7u);
    ResultRow back;
    back.copy_bindings_of("n", inside);
    EXPECT_EQ(*back.node_bindings.find("n"), 7u);
}

// A run keeps one copy of each name for itself; the set a run replaced,
// and at last the process-wide one, come back when it ends.
TEST(RowNames, EachRunKeepsItsOwnNames) {
    const std::string* const process = &keep_row_name("x").text();
    EXPECT_EQ(&keep_row_name("x").text(), process);
    {
        const RowNamesScope outer;
        const std::string* const first = &keep_row_name("x").text();
        EXPECT_NE(first, process);
        EXPECT_EQ(&keep_row_name(std::string("x")).text(), first);
        {
            const RowNamesScope inner;
            EXPECT_NE(&keep_row_name("x").text(), first);
        }
        EXPECT_EQ(&keep_row_name("x").text(), first);
    }
    EXPECT_EQ(&keep_row_name("x").text(), process);
}

// Past the few names kept at hand, every name is still kept once and stays put
// while more are added.
TEST(RowNames, ManyNamesStayPutAndDistinct) {
    const RowNamesScope run;
    std::vector<const std::string*> kept;
    for (int i = 0; i < 5000; ++i) kept.push_back(&keep_row_name("n" + std::to_string(i)).text());
    for (int i = 4999; i >= 0; --i) {
        const std::string name = "n" + std::to_string(i);
        ASSERT_EQ(*kept[i], name);
        ASSERT_EQ(&keep_row_name(name).text(), kept[i]);
    }
}

class CypherRun : public ::testing::Test {
  protected:
    DirGraph g;
    TextMap<Value> params;

    CypherRun() {
        const NameId person = g.intern("Person");
        for (int64_t i = 0; i < 3; ++i) {
            g.add_node(person, I(i), S(std::string(1, static_cast<char>('a' + i))));
        }
        g.rebuild_type_indices();
        const NameId knows = g.intern("KNOWS");
        g.add_edge(0, 1, knows);
        g.add_edge(1, 2, knows);
        g.note_connection_type(knows);
    }

    QueryResult run(std::string_view text) {
        PreparedQuery prepared = prepare_query(text);
        return run_query(g, prepared, params).result;
    }
    std::string error_of(std::string_view text) {
        try {
            run(text);
        } catch (const Error& error) {
            return error.what();
        }
        return {};
    }
};

TEST_F(CypherRun, RowsAndColumns) {
    const QueryResult result = run("MATCH (a)-[:KNOWS]->(b) RETURN a, b.name AS bn");
    EXPECT_EQ(result.columns, (std::vector<std::string>{"a", "bn"}));
    ASSERT_EQ(result.row_count(), 2u);
    EXPECT_EQ(debug_text(result.at(0, 0)), R"(String("a"))");
    EXPECT_EQ(debug_text(result.at(1, 1)), R"(String("c"))");
}

TEST_F(CypherRun, ABoundRelationshipIsNoVariableLengthOne) {
    EXPECT_EQ(run("MATCH ()-[r:KNOWS]->() MATCH (x)-[r]->(y) RETURN x").row_count(), 2u);
    EXPECT_EQ(error_of("MATCH ()-[r:KNOWS]->() MATCH (x)-[r*1..3]->(y) RETURN x"),
              "Cypher execution error: Variable `r` already names a relationship and cannot "
              "name a variable-length relationship");
}

TEST_F(CypherRun, ShortestPathAndJoins) {
    const QueryResult result =
        run("MATCH p = shortestPath((x {name: 'a'})-[:KNOWS*..4]->(y {name: 'c'})) "
            "RETURN p.hops AS h");
    ASSERT_EQ(result.row_count(), 1u);
    EXPECT_EQ(debug_text(result.at(0, 0)), "Int64(2)");
    EXPECT_EQ(run("MATCH (a)-[:KNOWS]->(b), (b)-[:KNOWS]->(c) RETURN c").row_count(), 1u);
}

TEST_F(CypherRun, MessagesCarryTheirStage) {
    EXPECT_EQ(error_of("RETURN $nope AS x"), "Cypher execution error: Missing parameter: $nope");
    EXPECT_EQ(error_of("MATCH (a) CREATE (b:X)"),
              "Cypher execution error: Mutation clauses cannot be executed in read-only mode");
    EXPECT_EQ(error_of("MATCH (a").rfind("Cypher syntax error: ", 0), 0u);
}

}  // namespace
}  // namespace tw::cypher
