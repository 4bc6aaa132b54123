// Random mutations of example queries through the tokenizer, parser,
// planner, EXPLAIN text and debug text: every input must either parse or
// fail with a syntax error, and every parsed tree must plan, print, copy
// and destroy cleanly. TW_FUZZ_ITERATIONS and TW_FUZZ_SEED run it longer
// or differently (under the sanitizers, for instance).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "graph/cypher/cypher_query.h"
#include "graph/cypher/parse/parser_cursor.h"
#include "graph/cypher/plan/query_plan_text.h"
#include "graph/cypher/plan/tree_debug_text.h"

namespace tw::cypher {
namespace {

// Each iteration starts from one of these seed queries, and the splice mutation copies substrings
// from them. Together they cover reading, writing, UNION, EXISTS, CASE, comprehension,
// escaped-quote and comment syntax, so mutations start from many grammar paths.
const char* const kCorpus[] = {
    "MATCH (a:Person)-[:KNOWS]->(b:Person) RETURN a.name, count(b) AS c",
    "EXPLAIN MATCH (n:Person) WHERE n.name = 'A' RETURN n",
    "MATCH p = shortestPath((a)-[:R*..5]->(b)) RETURN p",
    "MATCH (c:City) WITH c.name AS name, count(*) AS n RETURN name",
    "OPTIONAL MATCH (p)-[:KNOWS]->(f) WITH p, count(f) AS k RETURN p, k",
    "MATCH (n) WHERE n.city = $city AND n.age > 30 OR NOT n.x IS NULL RETURN DISTINCT n",
    "MATCH (n {score: 2.0, name: 'O\\'Brien'})<-[r:R*2]-(m) RETURN n, r, m ORDER BY n.x DESC "
    "SKIP 1 LIMIT 2",
    "UNWIND [1, 2.5, 'x', null, true] AS x RETURN x UNION ALL RETURN 1 UNION RETURN 2",
    "CREATE (a:Person {name: 'x'})-[:KNOWS {since: 2020}]->(b:Person), ()",
    "MERGE (n:P {id: $id}) ON CREATE SET n.a = 1 ON MATCH SET n.b = n.b + 1, n:Q",
    "MATCH (n) DETACH DELETE n REMOVE n.x, n:L SET n.y = -n.z[0] * 2 / 3 - 1",
    "RETURN CASE WHEN a THEN 1 ELSE 2 END, CASE x WHEN 1 THEN 'a' END, [y IN xs WHERE y > 1 | "
    "y * 2], f(DISTINCT x), count(*)",
    "MATCH (n) WHERE EXISTS { (n)-[:R]->(:T {k: 'v'}), (n)<-[]-() } AND EXISTS((n)-[:S]->()) "
    "RETURN n",
    "MATCH (n) WHERE n.s STARTS WITH 'a' AND n.s ENDS WITH 'b' AND n.s CONTAINS 'c' AND n.s =~ "
    "'x.*' AND n.v IN [1, 2] RETURN n",
    "WITH n WHERE (n.x + 1) * 2 > 3 RETURN n; RETURN `weird name`, 'ünïcode', \"dq\"",
    "// comment\nMATCH (a), (b) WHERE a.x <> b.y AND a.z <= 1 AND a.w >= .5 RETURN a",
};

// These fragments are inserted once or repeated by mutate. They mix single punctuation, operators,
// keywords with a trailing space and multibyte text, so an insertion can split a token, open an
// unclosed string or break a character encoding.
const char* const kPieces[] = {
    "(",       ")",       "[",         "]",         "{",
    "}",       ":",       ",",         ".",         ";",
    "-",       ">",       "<",         "*",         "..",
    "=",       "<>",      "!=",        "<=",        ">=",
    "=~",      "+",       "/",         "|",         "'",
    "\"",      "`",       "$",         "$p",        "\\",
    " ",       "\n",      "MATCH ",    "OPTIONAL ", "WHERE ",
    "RETURN ", "WITH ",   "ORDER BY ", "AS ",       "AND ",
    "OR ",     "NOT ",    "IN ",       "IS NULL",   "LIMIT ",
    "SKIP ",   "UNWIND ", "UNION ",    "ALL ",      "DISTINCT ",
    "CREATE ", "SET ",    "DELETE ",   "DETACH ",   "MERGE ",
    "REMOVE ", "ON ",     "CASE ",     "WHEN ",     "THEN ",
    "ELSE ",   "END ",    "EXISTS ",   "EXPLAIN ",  "shortestPath(",
    "count(",  "n",       "n.x",       "0",         "9223372036854775808",
    "1.5",     "2.0",     "é",         "東",        "e\xCC\x81",
    "#",       "!",       "\t",
};

std::string mutate(const std::string& text, std::mt19937_64& rng) {
    std::string out = text;
    // Returns a value in [0, n), or 0 for n == 0, so the modulo never divides by zero.
    const auto pick = [&](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
    // Either 1 or 2 edits.
    const int steps = 1 + static_cast<int>(pick(2));
    for (int s = 0; s < steps; ++s) {
        const size_t at = pick(out.size() + 1);
        switch (pick(6)) {
            case 0:  // delete a range
                // erase clamps the count to what remains, so at == size removes nothing, and a
                // count of 1..8 past the end just truncates.
                out.erase(at, pick(8) + 1);
                break;
            case 1:  // insert a piece
                out.insert(at, kPieces[pick(std::size(kPieces))]);
                break;
            case 2: {  // duplicate a range
                // When at == size, substr returns an empty string and nothing is duplicated.
                // Otherwise 1..16 bytes are copied, clamped at the end, and inserted at a second,
                // independently chosen position.
                const std::string part = out.substr(at, pick(16) + 1);
                out.insert(pick(out.size() + 1), part);
                break;
            }
            case 3:  // replace one byte
                // The at < size check is needed because at may equal size. Truncating rng() to
                // char can produce any byte, including NUL or a byte that is invalid as UTF-8.
                if (at < out.size()) out[at] = static_cast<char>(rng());
                break;
            case 4: {  // repeat a piece, reaching the nesting limit now and then
                const std::string piece = kPieces[pick(std::size(kPieces))];
                // The piece is repeated 1..700 times. For example, "(" picked with times = 700
                // inserts 700 open parentheses in one edit.
                const size_t times = pick(700) + 1;
                std::string run;
                for (size_t t = 0; t < times; ++t) run += piece;
                out.insert(at, run);
                break;
            }
            default: {  // splice in part of another example
                const std::string other = kCorpus[pick(std::size(kCorpus))];
                // from lies in [0, size), and the 1..40 byte slice is clamped at the string's end.
                const size_t from = pick(other.size());
                out.insert(at, other.substr(from, pick(40) + 1));
                break;
            }
        }
    }
    return out;
}

// Reads an integer from the environment, or returns fallback when the variable is unset. atol
// yields 0 for text that does not start with a number.
long env_number(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text ? std::atol(text) : fallback;
}

TEST(CypherFuzz, MutatedQueriesParseOrFailCleanly) {
    const long iterations = env_number("TW_FUZZ_ITERATIONS", 3000);
    // The seed defaults to 18, and mt19937_64 is deterministic, so the same seed replays the same
    // inputs. The failing text is printed with each assertion.
    std::mt19937_64 rng(static_cast<uint64_t>(env_number("TW_FUZZ_SEED", 18)));
    const DirGraph store;
    // Supplies $p and $city so the corpus queries that use them can plan. The store is empty, so
    // planning sees no graph data.
    TextMap<Value> params;
    params.emplace("p", Value::string("x"));
    params.emplace("city", Value::int64(1));
    long parsed = 0;
    for (long i = 0; i < iterations; ++i) {
        std::string text = kCorpus[rng() % std::size(kCorpus)];
        // Mutations pile up now and then, to reach deeper nonsense.
        const int generations = rng() % 4 == 0 ? 3 : 1;
        // One iteration in four applies mutate three times in a row, each pass building on the
        // last.
        for (int g = 0; g < generations; ++g) text = mutate(text, rng);
        try {
            // Any Error must be of kind Value and carry a message. Any other exception type
            // escapes the loop and fails the test.
            CypherQuery query = parse_cypher(text);
            plan_query(query, store, params);
            const std::string plan = format_query_plan(query);
            // Comparing the debug text of a copy with that of the original checks that copying
            // reproduces the whole tree.
            const CypherQuery copy = query;
            ASSERT_EQ(debug_text(copy), debug_text(query)) << text;
            ASSERT_FALSE(plan.empty());
            ++parsed;
        } catch (const Error& e) {
            ASSERT_EQ(e.kind(), ErrorKind::Value) << text;
            ASSERT_NE(std::string(e.what()), "") << text;
        }
    }
    // The mutations must leave enough valid queries to exercise the planner.
    EXPECT_GT(parsed, iterations / 50);
}

}  // namespace
}  // namespace tw::cypher
