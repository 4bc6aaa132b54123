// Unit tests of the save file: the record's bytes, round trips through the
// gzip file with vacant slots and every value kind, slot reuse and edge-list
// order after a load, the text checks, a fuzz run over damaged files, files
// in several gzip members and data after the record, and texts announced
// longer than the data.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/errors.h"
#include "error_of.h"
#include "graph/io/gzip_streams.h"
#include "graph/io/persistence.h"
#include "graph/io/save_bytes.h"
#include "graph/io/save_file_reader.h"
#include "graph/io/save_file_writer.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Serializes the uncompressed record into memory with the same stamps save_graph uses, so it can
// be compared with what a loaded file serializes to.
std::string record_of(const DirGraph& graph) {
    StringRecordWriter out;
    serialize(graph, stamps_for_saving(graph), out);
    return out.bytes_written();
}

// Builds raw bytes from integers; values above 127 are narrowed to char.
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out.push_back(static_cast<char>(b));
    return out;
}

std::string zeros(size_t n) {
    return std::string(n, '\0');
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

class SaveFileTest : public ::testing::Test {
  protected:
    DirGraph g;
    fs::path dir = fs::temp_directory_path() / ("tw_save_" + std::to_string(::getpid()));

    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // Adds a node with an unsigned id and the title "n<id>"; the type name is interned on every
    // call.
    NodeIndex add(uint32_t id, std::string_view type = "T") {
        return g.add_node(g.intern(type), U(id), S("n" + std::to_string(id)));
    }
    // Deletes a node the way the store's writers do: slot and type list.
    void remove(NodeIndex n) {
        // The type is read while the slot is still live, because it is needed for the type-list
        // erase below.
        const NameId type = g.node_type(n);
        ASSERT_TRUE(g.remove_node(n));
        // The slot and the type list are updated separately; without this erase, the saved type
        // list would still name the vacant slot.
        std::erase(g.mutable_nodes_of_type(type), n);
    }
    // Saves to a gzip file in the test directory and loads it back through load_graph, returning
    // the loaded store.
    std::shared_ptr<DirGraph> round_trip() {
        const fs::path path = dir / "graph.bin";
        save_graph(g, path.string());
        GraphRecord record = load_graph(path.string());
        return record.inner;
    }
};

// The expected record is assembled piece by piece and totals 79 bytes. An empty store loads back
// with no slots and with the library version the writer stamps.
TEST_F(SaveFileTest, EmptyStoreIsThe79ByteRecord) {
    const std::string expected = zeros(16) + bytes({1, 0, 0, 0}) + zeros(8) + zeros(1) + zeros(32) +
                                 bytes({1, 0, 0, 0}) + bytes({6}) + zeros(7) + "0.4.21";
    EXPECT_EQ(expected.size(), 79u);
    EXPECT_EQ(record_of(g), expected);

    const fs::path path = dir / "empty.bin";
    save_graph(g, path.string());
    const std::string file = read_file(path);
    EXPECT_EQ(file.substr(0, 10), bytes({0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0xFF}));
    auto loaded = read_save_file(path.string());
    EXPECT_EQ(loaded->node_slot_count(), 0u);
    EXPECT_EQ(loaded->edge_slot_count(), 0u);
    EXPECT_EQ(loaded->save_metadata().library_version, "0.4.21");
}

// Only the prefix through the edge section is compared, so what the record holds after the edges
// is not pinned down here.
TEST_F(SaveFileTest, NodeAndEdgeBytesFollowTheLayout) {
    g.add_node(g.intern("T"), U(7), S("A"));
    g.add_node(g.intern("T"), I(5), S("ab"));
    g.add_edge(0, 1, g.intern("R"));
    const std::string node0 = bytes({0, 0, 0, 0, 7, 0, 0, 0}) + bytes({3, 0, 0, 0, 1}) + zeros(7) +
                              "A" + bytes({1}) + zeros(7) + "T" + zeros(8);
    const std::string node1 = bytes({1, 0, 0, 0, 5}) + zeros(7) + bytes({3, 0, 0, 0, 2}) +
                              zeros(7) + "ab" + bytes({1}) + zeros(7) + "T" + zeros(8);
    const std::string edges = bytes({1, 0, 0, 0}) + bytes({1}) + zeros(7) +
                              bytes({1, 0, 0, 0, 0, 1, 0, 0, 0, 1}) + zeros(7) + "R" + zeros(8);
    EXPECT_EQ(record_of(g).substr(0, 8 + node0.size() + node1.size() + 8 + edges.size()),
              bytes({2}) + zeros(7) + node0 + node1 + zeros(8) + edges);
}

// Each kind is tested at its extremes. Floats are compared by bit pattern with memcmp, because NaN
// never equals itself and -0.0 equals 0.0 under ==; the other kinds use eq.
TEST_F(SaveFileTest, EveryValueKindRoundTripsBitForBit) {
    const std::vector<Value> values = {U(UINT32_MAX),
                                       I(INT64_MIN),
                                       F(-0.0),
                                       F(kNaN),
                                       F(-kInf),
                                       F(5e-324),
                                       S("Zoë 🐍"),
                                       S(""),
                                       B(true),
                                       B(false),
                                       Value::date(INT32_MIN),
                                       Value::date(INT32_MAX),
                                       Value::date(-719893),
                                       Null()};
    const NodeIndex n = add(1);
    for (size_t i = 0; i < values.size(); ++i) {
        g.set_node_property(n, g.intern("p" + std::to_string(i)), values[i]);
    }
    auto loaded = round_trip();
    for (size_t i = 0; i < values.size(); ++i) {
        const Value* back = loaded->node_property(0, "p" + std::to_string(i));
        ASSERT_NE(back, nullptr) << i;
        EXPECT_EQ(back->kind(), values[i].kind()) << i;
        if (values[i].kind() == ValueKind::Float64) {
            const double a = values[i].as_float64(), b = back->as_float64();
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
        } else {
            EXPECT_TRUE(back->eq(values[i])) << i;
        }
    }
}

// The edges are e0 0->4, e1 4->2, e2 2->4 of type S, and edge 3 6->0. Removing e1 and nodes 1, 3,
// 5 and 6 leaves nodes 0, 2 and 4 and edges e0 and e2. The load keeps the indices, so the
// vacancies at node 1, node 3 and edge 1 come back as vacancies.
TEST_F(SaveFileTest, VacantSlotsKeepIndicesAndAreReusedHighestFirst) {
    for (uint32_t i = 0; i < 7; ++i) add(i, i % 2 ? "Odd" : "Even");
    const EdgeIndex e0 = g.add_edge(0, 4, g.intern("R"));
    const EdgeIndex e1 = g.add_edge(4, 2, g.intern("R"));
    const EdgeIndex e2 = g.add_edge(2, 4, g.intern("S"));
    g.add_edge(6, 0, g.intern("R"));
    g.set_edge_property(e2, g.intern("w"), F(2.5));
    ASSERT_TRUE(g.remove_edge(e1));
    remove(1);
    remove(3);
    remove(5);
    remove(6);  // also removes edge 3: the highest edge slot is vacant now

    auto loaded = round_trip();
    EXPECT_EQ(loaded->node_slot_count(), 5u);  // slots 5 and 6 were above the highest node
    EXPECT_EQ(loaded->edge_slot_count(), 3u);
    for (NodeIndex n : {0u, 2u, 4u}) {
        ASSERT_TRUE(loaded->is_live(n));
        EXPECT_TRUE(loaded->node_id(n).eq(U(n)));
    }
    EXPECT_FALSE(loaded->is_live(1));
    EXPECT_FALSE(loaded->is_live_edge(e1));
    EXPECT_EQ(loaded->edge_source(e2), 2u);
    EXPECT_EQ(loaded->edge_property(e2, *loaded->find_name("w"))->as_float64(), 2.5);
    // The type list comes back in index order, without the removed nodes.
    EXPECT_EQ(loaded->nodes_of_type(*loaded->find_name("Even")), (std::vector<NodeIndex>{0, 2, 4}));
    EXPECT_TRUE(loaded->noted_connection_types().contains(*loaded->find_name("S")));
    // Both edges leave or enter node 4: its lists run from the highest edge slot down.
    EXPECT_EQ(loaded->first_in(4), e2);
    EXPECT_EQ(loaded->next_in(e2), e0);
    EXPECT_EQ(loaded->first_out(4), kNoIndex);
    EXPECT_EQ(loaded->first_out(2), e2);
    // After a load, every list runs in edge-index order.
    EXPECT_TRUE(loaded->lists_follow_edge_index());

    const NameId t = loaded->intern("New");
    // Vacant node slots are reused from the highest down: 3, then 1, and only then the new slot 5
    // at the end. The vacant edge slot 1 is reused next, and the edge after it gets the new slot
    // 3.
    EXPECT_EQ(loaded->add_node(t, U(10), Null()), 3u);
    EXPECT_EQ(loaded->add_node(t, U(11), Null()), 1u);
    EXPECT_EQ(loaded->add_node(t, U(12), Null()), 5u);
    EXPECT_EQ(loaded->add_edge(1, 3, t), e1);
    EXPECT_FALSE(loaded->lists_follow_edge_index());  // e1 lies below edge 2
    EXPECT_EQ(loaded->add_edge(1, 3, t), 3u);
}

// Both index definitions survive, and the property index works on the loaded store (x = 3 finds
// the node), but the load builds no id index. The schema keeps its cardinality and property types,
// the type metadata and connection info survive, and the saved index lists equal the stamps.
TEST_F(SaveFileTest, LoadRebuildsSavedIndexesAndKeepsSchemaAndMetadata) {
    const NodeIndex a = add(1);
    g.set_node_property(a, g.intern("x"), I(3));
    g.set_node_property(a, g.intern("y"), S("q"));
    g.create_index(g.intern("T"), g.intern("x"));
    g.create_composite_index(g.intern("T"), {g.intern("y"), g.intern("x")});
    SchemaDefinition schema;
    schema.node_schemas.push_back({"T", {{"x"}, {"y"}, {{"x", "Integer"}}}});
    schema.connection_schemas.push_back({"R", {"T", "T", "one-to-one", {"w"}, {{"w", "Float64"}}}});
    g.set_schema(schema);
    g.update_node_type_metadata("T", {{"x", "Int64"}, {"y", "String"}});
    g.upsert_connection_type_info("R", "T", "T", {{"w", "Float64"}});

    auto loaded = round_trip();
    EXPECT_NE(loaded->lookup_by_index(*loaded->find_name("T"), *loaded->find_name("x"), I(3)),
              nullptr);
    EXPECT_TRUE(loaded->has_composite_index(*loaded->find_name("T"),
                                            {*loaded->find_name("y"), *loaded->find_name("x")}));
    EXPECT_EQ(loaded->built_id_index_count(), 0u);
    ASSERT_TRUE(loaded->schema());
    const auto* r = loaded->schema()->find_connection_schema("R");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->cardinality, std::optional<std::string>("one-to-one"));
    EXPECT_EQ(r->property_types, (TypeNameMap{{"w", "Float64"}}));
    EXPECT_EQ(loaded->node_type_infos().at("T"), (TypeNameMap{{"x", "Int64"}, {"y", "String"}}));
    EXPECT_EQ(loaded->connection_type_infos().at("R").source_type, "T");
    EXPECT_EQ(loaded->saved_property_indexes(), stamps_for_saving(g).property_indexes);
    EXPECT_EQ(loaded->saved_composite_indexes(), stamps_for_saving(g).composite_indexes);
}

// The stamps go into the file only: the store is read, never changed, so a
// call reading it meanwhile sees it as it was.
TEST_F(SaveFileTest, SaveGraphStampsTheFileAndLeavesTheStoreAsItWas) {
    // The store starts with made-up saved indexes and metadata, so that a save which wrote its
    // stamps into the store would show.
    const NodeIndex a = add(1);
    g.set_node_property(a, g.intern("x"), I(3));
    g.create_index(g.intern("T"), g.intern("x"));
    g.set_saved_indexes({{"Old", "key"}}, {{"Old", {"a", "b"}}});
    g.set_save_metadata({0, "0.1"});
    const auto expect_store_as_it_was = [&] {
        EXPECT_EQ(g.save_metadata().format_version, 0u);
        EXPECT_EQ(g.save_metadata().library_version, "0.1");
        EXPECT_EQ(g.saved_property_indexes(), (DirGraph::SavedPropertyIndexes{{"Old", "key"}}));
        EXPECT_EQ(g.saved_composite_indexes().size(), 1u);
    };
    // The failed save into a missing directory must leave the store untouched too.
    EXPECT_THROW(save_graph(g, (dir / "missing" / "g.bin").string()), Error);
    expect_store_as_it_was();
    const std::string path = (dir / "g.bin").string();
    save_graph(g, path);
    expect_store_as_it_was();
    auto loaded = read_save_file(path);
    // Only the loaded copy carries the new stamps: format version 1, the writer's library version,
    // and an index list taken from the live property index, which replaces the "Old" entries.
    // There are no composite entries, because no composite index exists.
    EXPECT_EQ(loaded->save_metadata().format_version, 1u);
    EXPECT_EQ(loaded->save_metadata().library_version, "0.4.21");
    EXPECT_EQ(loaded->saved_property_indexes(), (DirGraph::SavedPropertyIndexes{{"T", "x"}}));
    EXPECT_TRUE(loaded->saved_composite_indexes().empty());
}

// No problem means valid text. Otherwise the count is how many bytes of the bad sequence are read
// before it fails, at least one ("\xE2\x82x" fails at the x, giving 2). Text that ends inside an
// otherwise valid sequence is reported as incomplete from the sequence's start.
TEST(SavedText, Utf8ProblemsNameTheLongestPossiblePrefix) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain ascii text, longer than eight", ""},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\x8D", ""},
        {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"ab\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 2"},
        {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xF5", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
        {"0123456789\xF0\x9F\x90", "incomplete utf-8 byte sequence from index 10"},
    };
    for (const auto& [text, problem] : cases) {
        EXPECT_EQ(utf8_problem(text).value_or(""), problem) << text;
    }
}

// ---- fuzz: damaged real save files ----

const char* const kExpectedMessages[] = {
    "io error: failed to fill whole buffer",
    "string is not valid utf8: ",
    "invalid u8 while decoding bool, expected 0 or 1, found ",
    "tag for enum is not valid, found ",
    "invalid value: integer `",
    "graph edge property mismatch, expected Directed, found Undirected",
    "invalid size: graph ",
    "invalid size: string value length ",
    "invalid value: node hole `",
    "invalid value: node index `",
    "input is out of range",
    "no possible date and time matching input",
    "input is not enough for unique date and time",
    "input contains invalid characters",
    "premature end of input",
    "trailing input",
    "io error: invalid gzip header",
    "io error: corrupt deflate stream",
    "io error: corrupt gzip stream does not have a matching checksum",
    "io error: trailing data after the last gzip member",
    "io error: trailing data after the saved graph",
    "File was saved with format version ",
};

// Loads `data`; a refusal must be an IO error with one of the decoder's
// messages, anything else (another exception, a crash) fails the test.
// Returns whether it was refused.
bool expect_loaded_or_refused(const std::string& data, const std::string& what) {
    // Messages are matched by prefix, because many end with the offending value. Any other
    // std::exception is a test failure but still counts as refused.
    try {
        load_store_from_bytes(data);
        return false;
    } catch (const Error& e) {
        const std::string message = e.what();
        bool known = e.kind() == ErrorKind::IO;
        if (known) {
            known = std::any_of(std::begin(kExpectedMessages), std::end(kExpectedMessages),
                                [&](const char* m) { return message.starts_with(m); });
        }
        EXPECT_TRUE(known) << what << ": " << message;
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": unexpected " << typeid(e).name() << ": " << e.what();
    }
    return true;
}

// The store mixes every value kind with a vacant node, a removed edge, an index and a schema. Both
// the raw record and the gzip file must load whole before they are damaged.
TEST_F(SaveFileTest, FuzzedFilesLoadOrGiveADecoderMessage) {
    for (uint32_t i = 0; i < 12; ++i) {
        const NodeIndex n = add(i, i % 3 ? "Person" : "Place");
        g.set_node_property(n, g.intern("age"), I(i * 7));
        g.set_node_property(n, g.intern("score"), F(i / 3.0));
        g.set_node_property(n, g.intern("ok"), B(i % 2));
        g.set_node_property(n, g.intern("born"), Value::date(int32_t(i) * 400 - 2000));
        if (i > 0) g.set_edge_property(g.add_edge(i - 1, i, g.intern("NEXT")), g.intern("w"), I(i));
    }
    remove(4);
    ASSERT_TRUE(g.remove_edge(7));
    g.create_index(g.intern("Person"), g.intern("age"));
    SchemaDefinition schema;
    schema.connection_schemas.push_back({"NEXT", {"Person", "Person", "one", {"w"}, {}}});
    g.set_schema(schema);
    const std::string raw = record_of(g);
    save_graph(g, (dir / "fuzz.bin").string());
    const std::string packed = read_file(dir / "fuzz.bin");
    load_store_from_bytes(raw);
    load_store_from_bytes(packed);

    // A fixed seed, so that each run applies the same damage.
    std::mt19937_64 rng(20261214);
    auto below = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    for (const std::string* source : {&raw, &packed}) {
        const std::string& file = *source;
        int refused = 0;
        // Each source gets 1500 rounds, 300 of each kind of damage.
        for (int round = 0; round < 1500; ++round) {
            std::string data = file;
            switch (round % 5) {
                case 0:  // cut short
                    data.resize(below(file.size()));
                    break;
                case 1:  // flipped bits
                    for (int k = 0, flips = 1 + int(below(4)); k < flips; ++k) {
                        data[below(data.size())] ^= static_cast<char>(1 << below(8));
                    }
                    break;
                case 2: {  // a piece of the file spliced in elsewhere
                    const size_t from = below(file.size());
                    // The spliced piece is at least one byte long and never runs past the end of
                    // the file.
                    const size_t length = below(file.size() - from) + 1;
                    data.insert(below(data.size()), file.substr(from, length));
                    break;
                }
                case 3: {  // a piece cut out
                    const size_t at = below(file.size());
                    // At least one byte is cut; erase clips a count that runs past the end.
                    data.erase(at, below(file.size() - at) + 1);
                    break;
                }
                case 4:  // random bytes, raw or behind the gzip magic
                    // The size may be zero. Only odd rounds with at least two bytes get the gzip
                    // magic, half of this kind.
                    data.resize(below(4096));
                    for (char& c : data) c = static_cast<char>(rng());
                    if (round % 2 && data.size() >= 2) data[0] = '\x1F', data[1] = '\x8B';
                    break;
            }
            // The bool adds as 0 or 1.
            refused += expect_loaded_or_refused(data, "round " + std::to_string(round));
        }
        // Most damage is caught; a flipped bit inside a value may go unnoticed
        // in the raw record.
        EXPECT_GT(refused, 1200);
    }
}

// ---- gzip members ----------------------------------------------------------

constexpr const char* kShortData = "io error: failed to fill whole buffer";
// Bytes left over after the gzip stream's last member.
constexpr const char* kAfterTheLastMember = "io error: trailing data after the last gzip member";
// Decompressed bytes left over after the record was fully read.
constexpr const char* kAfterTheRecord = "io error: trailing data after the saved graph";

// `data` as one whole gzip member.
std::string gzip_member(std::string_view data) {
    z_stream stream{};
    // windowBits 15 + 16 makes zlib write a gzip header and trailer. deflateBound leaves enough
    // room for a single Z_FINISH call to end the member.
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Trims the buffer to the bytes actually written.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// `data` in one member per piece between the cuts.
std::string gzip_members(std::string_view data, std::initializer_list<size_t> cuts) {
    // Cuts must not decrease and must not exceed the size; equal cuts give empty members. For
    // example, {5, 5, n/2} gives [0,5), an empty member, [5,n/2) and [n/2,n).
    std::string out;
    size_t from = 0;
    for (size_t cut : cuts) {
        out += gzip_member(data.substr(from, cut - from));
        from = cut;
    }
    return out + gzip_member(data.substr(from));
}

// Hands out `data` `size` bytes at a time through one buffer that every call
// overwrites, as a file's reads do: a byte kept from an earlier chunk must
// have been copied.
class ReusedBufferInput final : public ChunkInput {
  public:
    ReusedBufferInput(std::string data, size_t size) : data_(std::move(data)), buffer_(size) {}

    std::span<const uint8_t> next() override {
        // Overwrites the last chunk with 0xEE before refilling, so a reader still pointing into it
        // reads garbage instead of the right bytes. An empty span marks the end.
        std::fill(buffer_.begin(), buffer_.end(), uint8_t{0xEE});
        const size_t take = std::min(buffer_.size(), data_.size() - at_);
        std::memcpy(buffer_.data(), data_.data() + at_, take);
        at_ += take;
        return {buffer_.data(), take};
    }

  private:
    std::string data_;
    std::vector<uint8_t> buffer_;
    size_t at_ = 0;
};

// The first `size` decompressed bytes of `file`, read `chunk` bytes at a time;
// the data must end there.
std::string inflate_whole(const std::string& file, size_t chunk, size_t size) {
    ReusedBufferInput input(file, chunk);
    GzipRecordReader in({}, input);
    std::string out(size, '\0');
    in.bytes(out.data(), size);
    // Throws unless the input ends exactly after size decompressed bytes.
    in.expect_end();
    return out;
}

std::string random_bytes(size_t size) {
    std::mt19937 rng(size);
    std::string out(size, '\0');
    // Values 0 to 6 compress, but not to almost nothing.
    for (char& c : out) c = static_cast<char>(rng() % 7);  // compressible, not trivially
    return out;
}

TEST(GzipMembers, AreReadAsOneStreamWhereverTheChunksEnd) {
    const std::string data = random_bytes(600);
    const std::string files[] = {
        gzip_members(data, {}),
        gzip_members(data, {0, 3, 3, 300, 599, 600}),
        gzip_members(data, {1, 2}),
    };
    for (const std::string& file : files) {
        // Every chunk size from one byte to the whole file, so that each header byte and member
        // edge falls on a chunk edge in some run. The second file holds empty members at its
        // start, middle and end.
        for (size_t chunk = 1; chunk <= file.size(); ++chunk) {
            EXPECT_EQ(inflate_whole(file, chunk, data.size()), data) << "chunk " << chunk;
        }
    }
}

TEST(GzipMembers, BytesAfterTheLastMemberThatStartNoMemberAreRefused) {
    const std::string data = random_bytes(200);
    const std::string file = gzip_members(data, {100});
    const std::string empty = gzip_member("");
    // Bytes that cannot start a member are trailing data: junk, a lone zero, a lone first magic
    // byte, a wrong or swapped second byte, or anything after an empty member. The two magic bytes
    // alone, or a member cut short, are short data. A changed third header byte makes the header
    // invalid. A whole extra member decompresses, but leaves data after the record.
    const std::pair<std::string, const char*> cases[] = {
        {"junk", kAfterTheLastMember},
        {zeros(1), kAfterTheLastMember},
        {bytes({0x1F}), kAfterTheLastMember},
        {bytes({0x1F, 0x8C}) + empty, kAfterTheLastMember},
        {bytes({0x8B, 0x1F}) + empty, kAfterTheLastMember},
        {empty + "x", kAfterTheLastMember},
        {bytes({0x1F, 0x8B}), kShortData},
        {empty.substr(0, empty.size() - 1), kShortData},
        {bytes({0x1F, 0x8B, 0x07}) + empty.substr(3), "io error: invalid gzip header"},
        {gzip_member("x"), kAfterTheRecord},
    };
    for (const auto& [tail, message] : cases) {
        // Chunk sizes around the file's own length and one far larger, so the tail arrives on its
        // own, split, or in the same chunk as the members.
        for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(64), file.size() - 1,
                             file.size(), file.size() + 1, size_t(1) << 16}) {
            EXPECT_EQ(error_of([&] { inflate_whole(file + tail, chunk, data.size()); }), message)
                << "chunk " << chunk << ", tail of " << tail.size() << " bytes";
        }
    }
}

TEST(GzipMembers, TheRecordMustEndWithTheData) {
    for (const std::string& tail : {std::string(), std::string("x")}) {
        const std::string data = "ab" + tail;
        MemoryRecordReader raw(data);
        const std::string packed = gzip_members(data, {1});
        MemoryChunkInput input(packed);
        GzipRecordReader gzip({}, input);
        for (RecordReader* in :
             {static_cast<RecordReader*>(&raw), static_cast<RecordReader*>(&gzip)}) {
            EXPECT_EQ(in->u8(), 'a');
            EXPECT_EQ(in->u8(), 'b');
            // The raw reader and the two-member gzip reader agree: nothing left passes, and a
            // leftover "x" is refused with the same message.
            EXPECT_EQ(error_of([&] { in->expect_end(); }), tail.empty() ? "" : kAfterTheRecord);
        }
    }
}

TEST_F(SaveFileTest, SaveFileInSeveralMembersLoadsWhole) {
    for (uint32_t i = 0; i < 20; ++i) {
        const NodeIndex n = add(i);
        g.set_node_property(n, g.intern("x"), I(i));
        if (i > 0) g.add_edge(i - 1, i, g.intern("NEXT"));
    }
    const std::string record = record_of(g);
    const fs::path path = dir / "members.bin";
    // Four members, one of them empty; the temporary stream is closed before the file is read.
    std::ofstream(path, std::ios::binary) << gzip_members(record, {5, 5, record.size() / 2});
    EXPECT_EQ(record_of(*read_save_file(path.string())), record);
    // Appending a whole second copy as another member leaves a full record's worth of data after
    // the record.
    std::ofstream(path, std::ios::binary | std::ios::app) << gzip_member(record);
    EXPECT_EQ(error_of([&] { read_save_file(path.string()); }), kAfterTheRecord);
    std::ofstream(path, std::ios::binary) << gzip_member(record) << "junk";
    EXPECT_EQ(error_of([&] { read_save_file(path.string()); }), kAfterTheLastMember);
}

// ---- lengths beyond the data ------------------------------------------------

constexpr size_t kMiB = size_t(1) << 20;

std::string u32_bytes(uint32_t v) {
    // Copies the value's in-memory bytes, so the layout is the host's byte order.
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}
std::string u64_bytes(uint64_t v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// `head`, then `filler` bytes of `fill` in chunks of one MiB made up as they
// are asked for (so gigabytes cost no memory), then `tail`; counts the chunks.
class FillerInput final : public ChunkInput {
  public:
    FillerInput(std::string head, uint64_t filler, char fill, std::string tail = {})
        : head_(std::move(head)), tail_(std::move(tail)), chunk_(kMiB, fill), left_(filler) {}

    std::span<const uint8_t> next() override {
        // chunks counts every call, including those that return an empty head, an empty tail or
        // the empty end span.
        ++chunks;
        if (!head_done_) {
            head_done_ = true;
            return as_span(head_);
        }
        // The same MiB buffer is returned for each filler chunk, and the last chunk is trimmed to
        // what is left.
        if (left_ > 0) {
            const size_t take = std::min<uint64_t>(left_, chunk_.size());
            left_ -= take;
            return as_span(chunk_).first(take);
        }
        if (!tail_done_) {
            tail_done_ = true;
            return as_span(tail_);
        }
        return {};
    }
    size_t chunks = 0;

  private:
    static std::span<const uint8_t> as_span(const std::string& s) {
        return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
    }
    std::string head_, tail_, chunk_;
    uint64_t left_;
    bool head_done_ = false, tail_done_ = false;
};

// The start of a record whose first node's id is a string value announced
// `length` bytes long.
std::string first_id_text(uint64_t length) {
    // The node count 1, then the same u32 3 that comes before the string title in the layout test,
    // then the announced length.
    return u64_bytes(1) + u32_bytes(3) + u64_bytes(length);
}

// Deserializes the uncompressed record from the input and returns the error text, or an empty
// string if it loads.
std::string load_raw_error(FillerInput& input) {
    return error_of([&] {
        RawRecordReader in({}, input);
        DirGraph graph;
        deserialize(in, graph);
    });
}

TEST(SavedText, StringValueLongerThanAValueHoldsIsReadPastThenRefused) {
    // Four GiB of bytes are read past without being kept: only the data
    // running out or the length itself is reported.
    const uint64_t too_long = uint64_t(UINT32_MAX) + 1;
    FillerInput whole(first_id_text(too_long), too_long, 'a');
    EXPECT_EQ(load_raw_error(whole),
              "invalid size: string value length 4294967296 exceeds maximum 4294967295");
    // The second case announces 1 TiB but supplies only the 4 GiB filler, so running out is
    // reported instead of the length.
    FillerInput short_of_it(first_id_text(uint64_t(1) << 40), too_long, 'a');
    EXPECT_EQ(load_raw_error(short_of_it), kShortData);
}

TEST(SavedText, LongTextsAreReadWholeAcrossChunksAndPieces) {
    // Past the window, past the direct limit, and across several pieces;
    // the last byte starts a character that the check sees whole.
    for (const uint64_t length : {uint64_t(70000), uint64_t(3 * kMiB), uint64_t(70 * kMiB)}) {
        // Each text is length - 2 bytes of 'q' followed by the two-byte "é", which arrives in its
        // own chunk after the filler.
        FillerInput input(u64_bytes(length), length - 2, 'q', "\xC3\xA9");
        RawRecordReader in({}, input);
        // Starts non-empty, to show that text() replaces the string rather than appending to it.
        std::string text = "left over";
        in.text(text);
        ASSERT_EQ(text.size(), length);
        EXPECT_EQ(text.find_first_not_of('q'), length - 2);
        EXPECT_EQ(text.substr(length - 2), "\xC3\xA9");
    }
    // A final lone \xC3 after 5 MiB - 1 bytes of 'q' is reported at index 5242879, which is 5 MiB
    // - 1.
    FillerInput bad(u64_bytes(5 * kMiB), 5 * kMiB - 1, 'q', "\xC3");
    EXPECT_EQ(error_of([&] {
                  RawRecordReader in({}, bad);
                  std::string text;
                  in.text(text);
              }),
              "string is not valid utf8: incomplete utf-8 byte sequence from index 5242879");
    // 1 TiB is announced but only 9 MiB arrive, so the error is short data.
    FillerInput short_text(u64_bytes(uint64_t(1) << 40), 9 * kMiB, 'q');
    EXPECT_EQ(error_of([&] {
                  RawRecordReader in({}, short_text);
                  std::string text;
                  in.text(text);
              }),
              kShortData);
}

// `bytes` in chunks of `chunk` bytes.
class SlicedInput final : public ChunkInput {
  public:
    SlicedInput(std::string bytes, size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}

    std::span<const uint8_t> next() override {
        // Once the bytes are used up, every further call returns an empty span.
        const size_t take = std::min(chunk_, bytes_.size() - at_);
        const auto* from = reinterpret_cast<const uint8_t*>(bytes_.data()) + at_;
        at_ += take;
        return {from, take};
    }

  private:
    std::string bytes_;
    size_t chunk_;
    size_t at_ = 0;
};

// A string value of `text`, then "next", arriving in chunks whose size
// matches no piece of the reader.
SlicedInput string_value_record(const std::string& text) {
    // 65537 is one more than 64 KiB, so chunk edges drift against any power-of-two boundary.
    return SlicedInput(u64_bytes(text.size()) + text + "next", 65537);
}

// Reads one string value under the u32 limit and returns the error text.
std::string string_value_error(const std::string& text) {
    return error_of([&] {
        SlicedInput input = string_value_record(text);
        RawRecordReader in({}, input);
        Value value;
        (void)in.string_value_up_to(value, UINT32_MAX);
    });
}

TEST(SavedText, LongStringValuesArePouredWholeFromTheirPieces) {
    // Past the window, past the direct limit, and across several pieces;
    // no two neighbouring bytes alike, so that a piece poured out of place,
    // twice or not at all shows, and the last character split over pieces.
    for (const size_t length : {size_t(70000), 3 * kMiB, 70 * kMiB}) {
        std::string text(length - 2, '\0');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + (i + i / 26) % 26);
        text += "\xC3\xA9";
        SlicedInput input = string_value_record(text);
        RawRecordReader in({}, input);
        Value value = Value::int64(1);
        // No result means the value was kept; the int64 that value held before is replaced by the
        // string.
        ASSERT_FALSE(in.string_value_up_to(value, UINT32_MAX));
        ASSERT_EQ(value.kind(), ValueKind::String);
        // A plain comparison, so that a failure does not print two texts of up to 70 MiB.
        EXPECT_TRUE(value.as_string() == text) << "length " << length;
        std::string next(4, '\0');
        // "next" still follows, so exactly the announced length was consumed.
        in.bytes(next.data(), next.size());
        EXPECT_EQ(next, "next");
    }
    // The check sees the value whole: a character cut where one piece ends
    // and the next begins, and one cut by the end of the text, are reported
    // where they start, as for any other text.
    const size_t piece_end = 63 * kMiB;
    std::string cut(70 * kMiB, 'q');
    // The bytes \xE2 \x82 then 'q' straddle the 63 MiB mark, making a bad two-byte sequence that
    // starts at 63 MiB - 1.
    cut[piece_end - 1] = '\xE2';
    cut[piece_end] = '\x82';
    EXPECT_EQ(string_value_error(cut),
              "string is not valid utf8: invalid utf-8 sequence of 2 bytes from index " +
                  std::to_string(piece_end - 1));
    std::string unfinished(5 * kMiB, 'q');
    unfinished.back() = '\xC3';
    EXPECT_EQ(string_value_error(unfinished),
              "string is not valid utf8: incomplete utf-8 byte sequence from index 5242879");
}

TEST(SavedText, StringValueLongerThanTheLimitIsReadPastAndLeftUnkept) {
    SlicedInput input = string_value_record(std::string(3 * kMiB, 'q'));
    RawRecordReader in({}, input);
    Value value = Value::int64(1);
    // The limit is one byte under the length. The announced length comes back, value stays
    // identical in kind and bits, and the text is still consumed, so "next" follows.
    EXPECT_EQ(in.string_value_up_to(value, 3 * kMiB - 1), std::optional<uint64_t>(3 * kMiB));
    EXPECT_TRUE(value.identical(Value::int64(1)));
    std::string next(4, '\0');
    in.bytes(next.data(), next.size());
    EXPECT_EQ(next, "next");
}

// A cancellation check that counts its calls and always asks to stop.
bool stop_at_once(void* calls) {
    ++*static_cast<int*>(calls);
    return true;
}

TEST(SavedText, ReadingALongTextStopsWhenAskedTo) {
    int calls = 0;
    const CancellationScope stop(&stop_at_once, &calls);
    // Both a length beyond any data and a 2 GiB text stop well inside the 1 GiB filler, within 40
    // MiB chunks. The check runs once in each load, twice in all.
    for (const uint64_t length : {uint64_t(1) << 40, uint64_t(1) << 31}) {
        FillerInput input(first_id_text(length), 1024 * kMiB, 'a');
        RawRecordReader in({}, input);
        DirGraph graph;
        EXPECT_THROW(deserialize(in, graph), Cancelled);
        EXPECT_LT(input.chunks, 40u);
    }
    EXPECT_EQ(calls, 2);
}

// A gzip member of `head` then `zero_mib` MiB of zeros, without its end.
std::string gzip_of_zeros(const std::string& head, size_t zero_mib) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The output room is the head plus one per cent of the zeros plus 4096 bytes, relying on zeros
    // compressing far below that.
    std::string out(head.size() + zero_mib * kMiB / 100 + 4096, '\0');
    const std::string zeros(kMiB, '\0');
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(head.data()));
    stream.avail_in = static_cast<uInt>(head.size());
    EXPECT_EQ(deflate(&stream, Z_NO_FLUSH), Z_OK);
    for (size_t i = 0; i < zero_mib; ++i) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(zeros.size());
        EXPECT_EQ(deflate(&stream, Z_NO_FLUSH), Z_OK);
        // Each MiB must be taken whole; if the output room ran out, avail_in would stay above
        // zero.
        EXPECT_EQ(stream.avail_in, 0u);
    }
    // A sync flush writes out all the data but no end of stream or trailer, so a reader runs out
    // after the zeros.
    EXPECT_EQ(deflate(&stream, Z_SYNC_FLUSH), Z_OK);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

TEST(SavedText, InflatingALongTextStopsWhenAskedTo) {
    const std::string packed = gzip_of_zeros(first_id_text(uint64_t(1) << 40), 256);
    // Without a check, the 256 MiB of zeros fall short of the 1 TiB announced and the load reports
    // short data. With the stop check, it throws Cancelled after a single call.
    EXPECT_EQ(error_of([&] { load_store_from_bytes(packed); }), kShortData);
    int calls = 0;
    const CancellationScope stop(&stop_at_once, &calls);
    EXPECT_THROW(load_store_from_bytes(packed), Cancelled);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tw
