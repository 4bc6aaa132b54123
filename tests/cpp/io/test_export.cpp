// Unit tests of the exporters: value and escape texts, CSV file names, the
// exported node set, and file output against string output.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "datatypes/dates.h"
#include "datatypes/errors.h"
#include "error_of.h"
#include "graph/io/export_entry.h"
#include "graph/io/export_text.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using namespace tw::test;
using Nodes = std::vector<NodeIndex>;

// Every text function under test appends to an output string; this helper starts from an empty one
// and returns what was appended.
template <class Fn>
std::string text_of(Fn&& fn) {
    std::string out;
    fn(out);
    return out;
}

// days_from_civil returns an optional that is dereferenced unchecked, so only real calendar dates
// may be passed.
Value date(int32_t year, unsigned month, unsigned day) {
    return Value::date(*days_from_civil(year, month, day));
}

// One value with its expected JSON and plain-text forms; when one check fails, the other form is
// printed as context.
struct ValueTextCase {
    Value value;
    std::string json;
    std::string text;
};

// Finite floats are printed without an exponent and without ".0" (1e21 spelled out in full, 1e-7
// as 0.0000001). Non-finite floats become JSON null but text NaN, inf or -inf. Dates are quoted in
// JSON, years below 1000 are padded to four digits, and years past 9999 get a "+". Null is JSON
// null and empty text.
TEST(ExportText, ValueTextsByVariant) {
    const std::vector<ValueTextCase> cases = {
        {U(4000000000u), "4000000000", "4000000000"},
        {I(-7), "-7", "-7"},
        {F(1.0), "1", "1"},
        {F(0.1), "0.1", "0.1"},
        {F(-2.5), "-2.5", "-2.5"},
        {F(1e21), "1000000000000000000000", "1000000000000000000000"},
        {F(1e-7), "0.0000001", "0.0000001"},
        {F(-0.0), "-0", "-0"},
        {F(kNaN), "null", "NaN"},
        {F(kInf), "null", "inf"},
        {F(-kInf), "null", "-inf"},
        {S("a\"b"), "\"a\\\"b\"", "a\"b"},
        {B(true), "true", "true"},
        {B(false), "false", "false"},
        {date(2024, 1, 31), "\"2024-01-31\"", "2024-01-31"},
        {date(12, 3, 4), "\"0012-03-04\"", "0012-03-04"},
        {date(10000, 1, 1), "\"+10000-01-01\"", "+10000-01-01"},
        {Null(), "null", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_of([&](std::string& out) { value_to_json(c.value, out); }), c.json)
            << c.text;
        EXPECT_EQ(text_of([&](std::string& out) { value_to_text(c.value, out); }), c.text)
            << c.json;
    }
}

TEST(ExportText, JsonStringEscapes) {
    const std::string text = "back\\slash \"q\" line\nfeed tab\t cr\r \x01\x1f \x7f \xC3\xA9";
    EXPECT_EQ(text_of([&](std::string& out) { json_string(text, out); }),
              "\"back\\\\slash \\\"q\\\" line\\nfeed tab\\u0009 cr\\u000d \\u0001\\u001f "
              "\x7f \xC3\xA9\"");
}

// An existing entity's & is escaped again. Characters XML forbids and invalid UTF-8 become U+FFFD,
// in the counts each case shows: a three-byte lone surrogate gives one replacement, while an
// overlong or out-of-range sequence gives one per byte.
TEST(ExportText, XmlEscapeReplacesSpecialAndForbiddenCharacters) {
    const std::string replacement = "\xEF\xBF\xBD";
    // Written alike in element content and in attribute values.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        {"&lt; &#9;", "&amp;lt; &amp;#9;"},
        {"\x7f \xC3\xA9 \xF0\x9F\x98\x80", "\x7f \xC3\xA9 \xF0\x9F\x98\x80"},
        {std::string("nul\0x", 5), "nul" + replacement + "x"},
        {"\x01\x0b\x0c\x0e\x1f",
         replacement + replacement + replacement + replacement + replacement},
        {"\xEF\xBF\xBE|\xEF\xBF\xBF", replacement + "|" + replacement},  // U+FFFE, U+FFFF
        {"\xED\xA0\x80!", replacement + "!"},                            // a lone surrogate
        {"\xC3", replacement},                                           // cut short
        {"\xC0\xAF", replacement + replacement},                         // overlong
        {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(text_of([&](std::string& out) { xml_escape_text(text, out); }), escaped) << text;
        EXPECT_EQ(text_of([&](std::string& out) { xml_escape_attribute(text, out); }), escaped)
            << text;
    }
}

TEST(ExportText, XmlEscapeOfJsonTextKeepsNoncharactersAsJsonEscapes) {
    const std::string replacement = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\"\xEF\xBF\xBE\":1,\"\xEF\xBF\xBF\":2}",  // U+FFFE, U+FFFF
         "{&quot;\\ufffe&quot;:1,&quot;\\uffff&quot;:2}"},
        {"\"a\\\\\xEF\xBF\xBE\"", "&quot;a\\\\\\ufffe&quot;"},  // after an escaped backslash
        {"\"<\xC3\xA9 \xEF\xBF\xBD\"", "&quot;&lt;\xC3\xA9 \xEF\xBF\xBD&quot;"},
        // A lone surrogate and a cut-short sequence still become U+FFFD.
        {"\"\xED\xA0\x80\xC3\"", "&quot;" + replacement + replacement + "&quot;"},
    };
    for (const auto& [json, escaped] : cases) {
        EXPECT_EQ(text_of([&](std::string& out) { xml_escape_json_text(json, out); }), escaped)
            << json;
    }
}

// Carriage return always becomes &#13;. In attributes, tab and LF also become character
// references; in element content they stay literal.
TEST(ExportText, XmlEscapeKeepsWhitespaceFromReaderNormalisation) {
    struct Case {
        std::string text, in_content, in_attribute;
    };
    const std::vector<Case> cases = {
        {"tab\there", "tab\there", "tab&#9;here"},
        {"lf\nhere", "lf\nhere", "lf&#10;here"},
        {"cr\rhere", "cr&#13;here", "cr&#13;here"},
        {"crlf\r\n", "crlf&#13;\n", "crlf&#13;&#10;"},
        {"\t<\r\n&\n>\t", "\t&lt;&#13;\n&amp;\n&gt;\t", "&#9;&lt;&#13;&#10;&amp;&#10;&gt;&#9;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_of([&](std::string& out) { xml_escape_text(c.text, out); }), c.in_content)
            << c.text;
        EXPECT_EQ(text_of([&](std::string& out) { xml_escape_attribute(c.text, out); }),
                  c.in_attribute)
            << c.text;
    }
}

// A field is quoted only when it holds a comma, a double quote, LF or CR, and quotes inside it are
// doubled. The empty field and a tab stay bare.
TEST(ExportText, CsvFieldQuotesOnlyWhenNeeded) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"", ""},
        {"tab\there", "tab\there"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\ralone", "\"cr\ralone\""},
    };
    for (const auto& [text, field] : cases) {
        EXPECT_EQ(text_of([&](std::string& out) { csv_field(text, out); }), field) << text;
    }
}

// As the cases show, only the last path component is changed. A final ".csv" takes the suffix in
// front of it, and "a.csv.bak" keeps ".csv.bak" after the suffix. Any other extension is replaced
// by ".csv", and a leading dot is not treated as an extension.
TEST(ExportEntry, CsvFileNamesChangeOnlyTheFileName) {
    const std::vector<std::vector<std::string>> cases = {
        {"g.csv", "g_nodes.csv", "g_edges.csv"},
        {"out.csv.d/x.csv", "out.csv.d/x_nodes.csv", "out.csv.d/x_edges.csv"},
        {"x.csv.csv", "x.csv_nodes.csv", "x.csv_edges.csv"},
        {"a.csv.bak", "a_nodes.csv.bak", "a_edges.csv.bak"},
        {"data.txt", "data_nodes.csv", "data_edges.csv"},
        {"dir.v2/data", "dir.v2/data_nodes.csv", "dir.v2/data_edges.csv"},
        {"dir/.hidden", "dir/.hidden_nodes.csv", "dir/.hidden_edges.csv"},
    };
    for (const auto& c : cases) {
        const CsvFileNames names = csv_file_names(c[0]);
        EXPECT_EQ(names.nodes, c[1]) << c[0];
        EXPECT_EQ(names.edges, c[2]) << c[0];
    }
}

// The message quotes the input as given, and it lists csv only when the second argument allows
// CSV; "GraphML" in capitals is unknown. format_from_path falls back to GraphML for "g.JSON" and
// for a dot that sits only in a directory name.
TEST(ExportEntry, UnknownFormatsNameTheirText) {
    EXPECT_EQ(test::error_of([] { parse_export_format("GraphML", true); }),
              "Unknown export format: 'GraphML'. Supported: graphml, gexf, d3, json, csv");
    EXPECT_EQ(test::error_of([] { parse_export_format("csv", false); }),
              "Unknown export format: 'csv'. Supported: graphml, gexf, d3, json");
    EXPECT_EQ(parse_export_format("json", false), ExportFormat::D3Json);
    EXPECT_EQ(format_from_path("g.JSON"), ExportFormat::GraphML);
    EXPECT_EQ(format_from_path("dir.json/g"), ExportFormat::GraphML);
    EXPECT_EQ(format_from_path("g.gexf"), ExportFormat::Gexf);
}

// Persons 0..4 (ids 10..14), node 2 deleted; KNOWS 0->1, 1->3, 3->0, 4->3.
class ExportTest : public ::testing::Test {
  protected:
    // Node 2 is removed after the edges are added; none of the four edges touches it, so all of
    // them survive.
    void SetUp() override {
        const NameId person = graph.intern("Person");
        const NameId knows = graph.intern("KNOWS");
        for (int64_t i = 0; i < 5; ++i) {
            graph.add_node(person, I(10 + i), S("P" + std::to_string(i)));
        }
        graph.add_edge(0, 1, knows);
        graph.add_edge(1, 3, knows);
        graph.add_edge(3, 0, knows);
        graph.add_edge(4, 3, knows);
        graph.remove_node(2);
    }
    // Adds one list of nodes, under an optional parent, to the current level of the selection.
    void select(std::optional<NodeIndex> parent, Nodes nodes) {
        selection.current_level().add_selection(parent, std::move(nodes));
    }

    DirGraph graph;
    CurrentSelection selection;
};

// order lists the live nodes by index. place maps each slot to its position in order, with
// kNoIndex for the deleted slot, so that edges can be written by position.
TEST_F(ExportTest, WholeGraphIsEveryLiveNodeInIndexOrder) {
    const ExportedNodes nodes = exported_nodes(graph, nullptr);
    EXPECT_EQ(nodes.order, (Nodes{0, 1, 3, 4}));
    EXPECT_EQ(nodes.place, (std::vector<uint32_t>{0, 1, kNoIndex, 2, 3}));
}

// The lists of the current level are merged in first-appearance order: 3 and 0 from the first
// list, then 4 from the second. The deleted 2, the out-of-range 17 and the repeats are dropped.
TEST_F(ExportTest, SelectionKeepsFirstListingAndSkipsDeletedNodes) {
    select(std::nullopt, {3, 2, 0});
    select(0, {4, 3, 0, 17});
    const ExportedNodes nodes = exported_nodes(graph, &selection);
    EXPECT_EQ(nodes.order, (Nodes{3, 0, 4}));
    EXPECT_FALSE(nodes.contains(1));
    EXPECT_FALSE(nodes.contains(17));
}

// A null result means the whole graph is exported. With no flag, an empty selection means the
// whole graph; false always means the whole graph. Once the levels are cleared, even true gives
// the whole graph.
TEST_F(ExportTest, SelectionOnlyRules) {
    EXPECT_EQ(export_source(selection, std::nullopt), nullptr);
    EXPECT_EQ(export_source(selection, true), &selection);
    EXPECT_EQ(export_source(selection, false), nullptr);
    select(std::nullopt, {2});  // a stale entry still counts as a listed node
    EXPECT_EQ(export_source(selection, std::nullopt), &selection);
    EXPECT_EQ(export_source(selection, false), nullptr);
    selection.levels.clear();
    EXPECT_EQ(export_source(selection, true), nullptr);
}

TEST_F(ExportTest, LinksNameThePlacesOfTheWrittenNodes) {
    select(std::nullopt, {3, 2, 0, 1});
    // The written order is 3, 0, 1, so ids 13, 10 and 11 take places 0, 1 and 2. Edge 3->0 becomes
    // 0->1, 0->1 becomes 1->2 and 1->3 becomes 2->0, while 4->3 is left out because node 4 is not
    // selected.
    EXPECT_EQ(export_to_string(graph, selection, "d3", std::nullopt),
              "{\n  \"nodes\": [\n"
              "    {\"id\":13,\"type\":\"Person\",\"title\":\"P3\"},\n"
              "    {\"id\":10,\"type\":\"Person\",\"title\":\"P0\"},\n"
              "    {\"id\":11,\"type\":\"Person\",\"title\":\"P1\"}\n"
              "  ],\n  \"links\": [\n"
              "    {\"source\":0,\"target\":1,\"type\":\"KNOWS\"},\n"
              "    {\"source\":1,\"target\":2,\"type\":\"KNOWS\"},\n"
              "    {\"source\":2,\"target\":0,\"type\":\"KNOWS\"}\n"
              "  ]\n}");
}

// (source, edge row, target): within one connection type the row tells the
// connections apart.
using EdgeRows = std::vector<std::tuple<NodeIndex, uint32_t, NodeIndex>>;

// Reduces each exported edge to its (source, row, target) triple so that whole lists compare with
// ==.
EdgeRows rows_of(const std::vector<ExportedEdge>& edges) {
    EdgeRows rows;
    for (const auto& e : edges) rows.emplace_back(e.source, e.row, e.target);
    return rows;
}

// The connections between exported nodes, walked list by list.
EdgeRows walked(const DirGraph& graph, const ExportedNodes& nodes) {
    // Reference walk: the out-list of each exported node, in export order, keeping each edge whose
    // target is exported too.
    EdgeRows rows;
    for (const NodeIndex source : nodes.order) {
        for (EdgeIndex e = graph.first_out(source); e != kNoIndex; e = graph.next_out(e)) {
            if (nodes.contains(graph.edge_target(e))) {
                rows.emplace_back(source, graph.edge_row(e), graph.edge_target(e));
            }
        }
    }
    return rows;
}

// New edges go to the head of their source's out-list. Node 0's list runs [extra+1, extra, 0];
// after extra is removed and its slot is reused, it runs [extra, extra+1, 0]. exported_edges must
// follow that list, not slot order.
TEST_F(ExportTest, EdgesFollowTheOutgoingListsAfterSlotReuse) {
    const NameId knows = *graph.find_name("KNOWS");
    const EdgeIndex extra = graph.add_edge(0, 3, knows);
    EXPECT_EQ(graph.add_edge(0, 4, knows), extra + 1);
    graph.remove_edge(extra);
    EXPECT_EQ(graph.add_edge(0, 1, knows), extra);  // the reused slot heads the list
    EXPECT_EQ(rows_of(exported_edges(graph, exported_nodes(graph, nullptr))),
              (EdgeRows{{0, 4, 1}, {0, 5, 4}, {0, 0, 1}, {1, 1, 3}, {3, 2, 0}, {4, 3, 3}}));
}

// Twenty rounds with a fixed seed, over 30 nodes and 200 edge operations each. Each round is
// checked for the whole graph and for a selection of 20 random picks, which may repeat. The random
// node removal also takes that node's edges.
TEST(ExportEdges, MatchTheListWalkOnChangedStores) {
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        DirGraph graph;
        const NameId type = graph.intern("T");
        const NameId link = graph.intern("L");
        const int n = 30;
        for (int i = 0; i < n; ++i) graph.add_node(type, I(i), Null());
        std::vector<EdgeIndex> edges;
        for (int k = 0; k < 200; ++k) {
            // Every other round also removes edges, so that slots are reused.
            if (round % 2 == 1 && !edges.empty() && random() % 4 == 0) {
                const size_t pick = random() % edges.size();
                graph.remove_edge(edges[pick]);
                edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(pick));
            } else {
                edges.push_back(graph.add_edge(random() % n, random() % n, link));
            }
        }
        // Removing one node leaves a deleted slot that both the export and the walk must skip.
        graph.remove_node(static_cast<NodeIndex>(random() % n));
        CurrentSelection selection;
        std::vector<NodeIndex> picked;
        for (int i = 0; i < 20; ++i) picked.push_back(static_cast<NodeIndex>(random() % n));
        selection.current_level().add_selection(std::nullopt, picked);
        for (const CurrentSelection* source : {static_cast<const CurrentSelection*>(nullptr),
                                               static_cast<const CurrentSelection*>(&selection)}) {
            const ExportedNodes nodes = exported_nodes(graph, source);
            EXPECT_EQ(rows_of(exported_edges(graph, nodes)), walked(graph, nodes)) << round;
        }
    }
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Large enough that a file export hands several chunks to the file.
TEST(ExportFile, FileHoldsTheSameTextAsTheString) {
    // With 20000 nodes, each with a title and a note over 100 bytes, and a chain of NEXT edges,
    // every text is larger than 2 MiB (size_t(2) << 20). The file must match the string byte for
    // byte.
    DirGraph graph;
    const NameId type = graph.intern("Item");
    const NameId next = graph.intern("NEXT");
    const NameId note = graph.intern("note");
    const std::string filler(100, 'x');
    for (int64_t i = 0; i < 20000; ++i) {
        const NodeIndex n = graph.add_node(type, I(i), S(filler + std::to_string(i)));
        graph.set_node_property(n, note, S(filler));
        if (i > 0) graph.add_edge(n - 1, n, next);
    }
    // An empty, unforced selection exports the whole graph, as SelectionOnlyRules shows.
    const CurrentSelection selection;
    const auto dir =
        std::filesystem::temp_directory_path() / ("tw_export_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const char* format : {"graphml", "gexf", "json"}) {
        const auto path = dir / (std::string("g.") + format);
        export_to_file(graph, selection, path.string(), format, std::nullopt);
        const std::string text = export_to_string(graph, selection, format, std::nullopt);
        EXPECT_GT(text.size(), size_t(2) << 20) << format;
        EXPECT_EQ(read_file(path), text) << format;
    }
    // With no format given, the ".csv" path selects CSV, and the output goes to the two files
    // csv_file_names derives. The edge file ends with the last link of the chain.
    export_to_file(graph, selection, (dir / "g.csv").string(), std::nullopt, std::nullopt);
    EXPECT_EQ(read_file(dir / "g_nodes.csv").substr(0, 20), "id,type,title\n0,Item");
    EXPECT_TRUE(read_file(dir / "g_edges.csv").ends_with("\n19998,19999,NEXT\n"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tw
