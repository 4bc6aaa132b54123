// Parse and plan time of typical Cypher queries, without Python.
//
// Built with the C++ tests (make build), then run:
//   build/release/tw_bench_cypher_parse [rounds]
// Prints, per query, the best of five rounds of the mean time of one
// tokenize + parse + optimize_query, in microseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "graph/cypher/parse/parser_cursor.h"
#include "graph/cypher/plan/planner.h"

namespace {

constexpr std::string_view kQueries[] = {
    "MATCH (p:Person {name: 'Alice'})-[:KNOWS*1..3]->(f:Person) WHERE f.age > 30 AND "
    "f.city = $city WITH f, count(*) AS c ORDER BY c DESC LIMIT 10 RETURN f.name AS name, c",
    "MATCH (n:Person) WHERE n.city = 'Oslo' RETURN n.name, n.age ORDER BY n.age DESC LIMIT 5",
    "OPTIONAL MATCH (p:Person)-[:KNOWS]->(f) WITH p, count(f) AS friends RETURN p.name, friends",
    "MATCH (a:Person), (b:Person) WHERE a.name = $a AND b.name = $b CREATE "
    "(a)-[:KNOWS {since: 2020}]->(b) SET a.updated = true RETURN a, b",
};

}  // namespace

int main(int argc, char** argv) {
    const long rounds = argc > 1 ? std::atol(argv[1]) : 100000;
    const tw::DirGraph store;
    tw::TextMap<tw::Value> params;
    params.emplace("city", tw::Value::string("Oslo"));
    params.emplace("a", tw::Value::string("Alice"));
    params.emplace("b", tw::Value::string("Bob"));
    size_t clauses = 0;  // keeps the work observable
    for (std::string_view text : kQueries) {
        double best = 1e300;
        for (int repeat = 0; repeat < 5; ++repeat) {
            const auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < rounds; ++i) {
                tw::cypher::CypherQuery query = tw::cypher::parse_cypher(text);
                tw::cypher::optimize_query(query, store, params);
                clauses += query.clauses.size();
            }
            const std::chrono::duration<double, std::micro> spent =
                std::chrono::steady_clock::now() - start;
            best = std::min(best, spent.count() / static_cast<double>(rounds));
        }
        std::printf("%6.2f us  %3zu chars  %.60s...\n", best, text.size(), text.data());
    }
    return clauses == 0;
}
