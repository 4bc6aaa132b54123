/*
 * Decodes a save record into a fresh DirGraph. read_save_input looks at the first two bytes to
 * pick a gzip or a raw reader over the chunks. deserialize then reads, in a fixed order, the graph
 * element, an optional schema, the saved index keys, the type infos and the version record, and
 * expect_end refuses any byte after them. The graph element goes through StoredGraph: read()
 * consumes every node and edge slot first, and into_graph() raises any refusal it held back only
 * afterwards, so data that ends early is reported as short data. One scratch text is reused for
 * types, keys and dates.
 */
#include "graph/io/save_file_reader.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/errors.h"
#include "graph/io/gzip_streams.h"
#include "graph/io/saved_date.h"

namespace tw {
namespace {

// Slot counts must stay strictly below this value, as fits() and into_graph() test it with <.
constexpr uint64_t kIndexTypeMaximum = kNoIndex;
// This count is used only in refusal messages; read_value's switch accepts tags 0 to 6.
constexpr uint32_t kValueVariants = 7;
// The edge kind is a u32 tag of 0 or 1, and into_graph accepts only 1.
constexpr uint32_t kEdgeKinds = 2;
constexpr uint32_t kDirectedEdges = 1;
// The longest text a string value holds (Value::string refuses more).
constexpr uint64_t kLongestStringValue = UINT32_MAX;
// A scratch text that grew past this for one long text is let go afterwards
// rather than kept for the rest of the load.
constexpr size_t kKeptScratch = size_t(1) << 20;

[[noreturn]] void refuse(const std::string& message) {
    throw io_error(message);
}

// For index 9 of 7 variants the message reads "invalid value: integer `9`, expected variant index
// 0 <= i < 7".
[[noreturn]] void refuse_variant(uint64_t index, uint32_t variants) {
    refuse("invalid value: integer `" + std::to_string(index) +
           "`, expected variant index 0 <= i < " + std::to_string(variants));
}

[[noreturn]] void refuse_size(const char* what, uint64_t count) {
    refuse(std::string("invalid size: graph ") + what + " count " + std::to_string(count) +
           " exceeds index type maximum " + std::to_string(kIndexTypeMaximum));
}

// A string value longer than a value can hold is read past rather than kept,
// and refused once its bytes are there.
[[noreturn]] void refuse_long_string(uint64_t length) {
    refuse("invalid size: string value length " + std::to_string(length) + " exceeds maximum " +
           std::to_string(kLongestStringValue));
}

// Swapping with an empty string frees the buffer, which clear() would keep. Because this runs once
// per node and edge record, a single 5 MiB text is released before the next record instead of
// being held to the end of the load.
void release_if_large(std::string& scratch) {
    if (scratch.capacity() > kKeptScratch) std::string().swap(scratch);
}

// Reads a u32 variant tag and then that variant's payload. `text` is the caller's scratch and
// holds only a date's text; string values are poured straight into the Value.
Value read_value(RecordReader& in, std::string& text) {
    const uint32_t variant = in.u32();
    switch (variant) {
        case 0:
            return Value::unique_id(in.u32());
        case 1:
            return Value::int64(in.i64());
        case 2:
            return Value::float64(in.f64());
        case 3: {
            Value value;
            // The string's bytes are read past before the refusal, so a file that ends inside them
            // still reports short data.
            if (const auto too_long = in.string_value_up_to(value, kLongestStringValue)) {
                refuse_long_string(*too_long);
            }
            return value;
        }
        case 4:
            return Value::boolean(in.boolean());
        case 5:
            in.text(text);
            return Value::date(parse_saved_date(text));
        case 6:
            return Value::null();
        // refuse_variant does not return, so no value is needed after the switch.
        default:
            refuse_variant(variant, kValueVariants);
    }
}

std::string read_text(RecordReader& in) {
    std::string text;
    in.text(text);
    return text;
}

std::vector<std::string> read_texts(RecordReader& in) {
    const uint64_t count = in.u64();
    std::vector<std::string> texts;
    // The reservation is capped at 1 MiB of elements, so a huge announced count only fails once
    // the data runs out.
    reserve_announced(texts, count);
    for (uint64_t i = 0; i < count; ++i) texts.push_back(read_text(in));
    return texts;
}

// A map kept as a list of pairs: a repeated key replaces the earlier entry
// in place. The positions are hashed so a long map stays linear.
template <class T, class ReadValue>
std::vector<std::pair<std::string, T>> read_pair_map(RecordReader& in, ReadValue&& read) {
    const uint64_t count = in.u64();
    std::vector<std::pair<std::string, T>> entries;
    reserve_announced(entries, count);
    TextMap<size_t> positions;
    for (uint64_t i = 0; i < count; ++i) {
        std::string key = read_text(in);
        T value = read(in);
        // For keys a, b, a with values 1, 2, 3 the result is [(a,3),(b,2)]: the second a finds
        // position 0 and overwrites it there, so the first-seen order is kept.
        auto [at, fresh] = positions.try_emplace(key, entries.size());
        if (fresh) {
            entries.emplace_back(std::move(key), std::move(value));
        } else {
            entries[at->second].second = std::move(value);
        }
    }
    return entries;
}

TypeNameMap read_type_names(RecordReader& in) {
    return read_pair_map<std::string>(in, read_text);
}

// A map into a hash map: a repeated key replaces the earlier value.
template <class Map, class ReadValue>
Map read_hash_map(RecordReader& in, ReadValue&& read) {
    const uint64_t count = in.u64();
    Map map;
    reserve_announced(map, count);
    for (uint64_t i = 0; i < count; ++i) {
        std::string key = read_text(in);
        map.insert_or_assign(std::move(key), read(in));
    }
    return map;
}

NodeSchemaDefinition read_node_schema(RecordReader& in) {
    NodeSchemaDefinition schema;
    schema.required = read_texts(in);
    schema.optional = read_texts(in);
    schema.types = read_type_names(in);
    return schema;
}

ConnectionSchemaDefinition read_connection_schema(RecordReader& in) {
    ConnectionSchemaDefinition schema;
    schema.source = read_text(in);
    schema.target = read_text(in);
    // On a tag of 0 the cardinality stays unset; any tag other than 0 or 1 is refused.
    if (in.presence_tag()) schema.cardinality = read_text(in);
    schema.required_properties = read_texts(in);
    schema.property_types = read_type_names(in);
    return schema;
}

SchemaDefinition read_schema(RecordReader& in) {
    SchemaDefinition schema;
    schema.node_schemas = read_pair_map<NodeSchemaDefinition>(in, read_node_schema);
    schema.connection_schemas =
        read_pair_map<ConnectionSchemaDefinition>(in, read_connection_schema);
    return schema;
}

ConnectionTypeInfo read_connection_type_info(RecordReader& in) {
    ConnectionTypeInfo info;
    info.source_type = read_text(in);
    info.target_type = read_text(in);
    info.property_types = read_type_names(in);
    return info;
}

// The graph element of the record. It is read whole before any of its
// refusals (edge kind, slot counts, node holes, edge endpoints) is raised,
// so data that ends early is reported as such first; the nodes and edges go
// straight into the store's columns rather than through an intermediate copy.
class StoredGraph {
  public:
    explicit StoredGraph(DirGraph& graph) : graph_(graph) {}

    // The element's order is fixed: nodes, vacant node slots, the edge kind, then edge slots. A
    // kind of 2 or more is refused at once, but an undirected kind is only noted and is refused in
    // into_graph after the edges are read.
    void read(RecordReader& in) {
        read_nodes(in);
        read_vacant_slots(in);
        const uint32_t kind = in.u32();
        if (kind >= kEdgeKinds) refuse_variant(kind, kEdgeKinds);
        directed_ = kind == kDirectedEdges;
        read_edge_slots(in);
    }

    // Refusals come in this order: undirected edges, the edge count, a bad hole, the node count,
    // then, for each live edge, an endpoint beyond the node bound or on a vacant slot. The
    // endpoint checks with is_live run after place_restored_nodes has been given the vacant list.
    void into_graph() {
        if (!directed_) refuse("graph edge property mismatch, expected Directed, found Undirected");
        if (edge_slots_ >= kIndexTypeMaximum) refuse_size("edge", edge_slots_);
        if (bad_hole_)
            refuse("invalid value: node hole `" + std::to_string(*bad_hole_) + "` is not allowed.");
        if (node_slots_ >= kIndexTypeMaximum) refuse_size("node", node_slots_);
        graph_.place_restored_nodes(vacant_);
        for (size_t i = 0; i < graph_.edge_slot_count(); ++i) {
            const auto e = static_cast<EdgeIndex>(i);
            if (!graph_.is_live_edge(e)) continue;
            const NodeIndex source = graph_.edge_source(e);
            const NodeIndex target = graph_.edge_target(e);
            // Testing the larger endpoint covers both ends: with node_slots_ 10, an edge from 3 to
            // 12 is refused naming 12.
            const NodeIndex larger = std::max(source, target);
            if (larger >= node_slots_) {
                refuse("invalid value: node index `" + std::to_string(larger) +
                       "` does not exist in graph with node bound " + std::to_string(node_slots_));
            }
            // A connection to a vacant slot would break the adjacency lists.
            for (NodeIndex end : {source, target}) {
                if (!graph_.is_live(end)) {
                    refuse("invalid value: node index `" + std::to_string(end) +
                           "` is a vacant node slot");
                }
            }
        }
        // Edges are linked only once every live edge has passed both checks.
        graph_.link_restored_edges();
    }

  private:
    // A list announcing more slots than the index space holds is read but
    // not kept: it is refused once the element is complete (unless the data
    // ends first).
    static bool fits(uint64_t slots) { return slots < kIndexTypeMaximum; }

    // Each node is an id value, a title value, a type text and its properties. When the count does
    // not fit, every node is still read through but none is appended.
    void read_nodes(RecordReader& in) {
        node_count_ = in.u64();
        const bool keep = fits(node_count_);
        for (uint64_t i = 0; i < node_count_; ++i) {
            // Polled once per node, so a cancellation can end a large load between records.
            poll_cancellation();
            release_if_large(text_);
            Value id = read_value(in, text_);
            Value title = read_value(in, text_);
            in.text(text_);
            if (!keep) {
                read_properties(in, node_keys_, [](NameId, Value) {});
                continue;
            }
            const NodeIndex n =
                graph_.append_restored_node(intern(node_type_), std::move(id), std::move(title));
            read_properties(in, node_keys_, [&](NameId key, Value value) {
                graph_.set_node_property(n, key, std::move(value));
            });
        }
    }

    // The same few names come back record after record: a node type, the
    // property keys in the same order. Remembering the last name seen in each
    // place spares most of the hashing.
    struct RecentName {
        std::string text;
        NameId id = kNoIndex;
    };
    // graph_.intern is called only when the text differs from the last one seen in this place. For
    // example, 10,000 consecutive nodes of one type intern it once.
    NameId intern(RecentName& recent) {
        if (recent.id == kNoIndex || recent.text != text_) {
            recent.id = graph_.intern(text_);
            recent.text = text_;
        }
        return recent.id;
    }

    // A repeated key simply overwrites the earlier value in its column.
    template <class Store>
    void read_properties(RecordReader& in, std::vector<RecentName>& recent_keys, Store&& store) {
        constexpr uint64_t kRememberedKeys = 64;
        const uint64_t count = in.u64();
        for (uint64_t i = 0; i < count; ++i) {
            in.text(text_);
            // Only the first 64 key positions keep a RecentName, and the list grows one past
            // position i the first time a record reaches it; later keys are interned on every
            // read.
            if (i < kRememberedKeys && recent_keys.size() <= i) recent_keys.resize(i + 1);
            const NameId key = i < kRememberedKeys ? intern(recent_keys[i]) : graph_.intern(text_);
            store(key, read_value(in, text_));
        }
    }

    void read_vacant_slots(RecordReader& in) {
        const uint64_t count = in.u64();
        // The sum saturates instead of wrapping. With node_count_ 5 and count UINT64_MAX-2 the
        // result is UINT64_MAX, which fits() rejects; a wrap would have given 2.
        node_slots_ = count > UINT64_MAX - node_count_ ? UINT64_MAX : node_count_ + count;
        const bool keep = fits(node_slots_);
        if (keep) reserve_announced(vacant_, count);
        uint64_t next_free = 0;
        for (uint64_t i = 0; i < count; ++i) {
            const uint32_t slot = in.u32();
            if (bad_hole_) continue;
            // Holes must rise strictly and lie below node_slots_. With 4 nodes and holes 1, 1 the
            // bound is 6 and the second 1 becomes bad_hole_; the holes after it are still read but
            // no longer checked.
            if (slot < next_free || slot >= node_slots_) {
                bad_hole_ = slot;
                continue;
            }
            next_free = uint64_t(slot) + 1;
            if (keep) vacant_.push_back(slot);
        }
    }

    // Each slot starts with a tag byte. A 0 appends a vacant slot, so later edges keep their
    // positions; a 1 is followed by a source u32, a target u32, the type text and the properties.
    void read_edge_slots(RecordReader& in) {
        edge_slots_ = in.u64();
        const bool keep = fits(edge_slots_);
        for (uint64_t i = 0; i < edge_slots_; ++i) {
            poll_cancellation();
            release_if_large(text_);
            if (!in.presence_tag()) {
                if (keep) graph_.append_vacant_edge_slot();
                continue;
            }
            // The endpoints are not checked here; into_graph checks them once all nodes and holes
            // are known.
            const NodeIndex source = in.u32();
            const NodeIndex target = in.u32();
            in.text(text_);
            if (!keep) {
                read_properties(in, edge_keys_, [](NameId, Value) {});
                continue;
            }
            const EdgeIndex e = graph_.append_restored_edge(source, target, intern(edge_type_));
            read_properties(in, edge_keys_, [&](NameId key, Value value) {
                graph_.set_edge_property(e, key, std::move(value));
            });
        }
    }

    DirGraph& graph_;
    // The shared scratch text, trimmed by release_if_large at each node and edge record.
    std::string text_;
    RecentName node_type_;
    RecentName edge_type_;
    std::vector<RecentName> node_keys_;
    std::vector<RecentName> edge_keys_;
    // node_count_ counts the stored nodes, and node_slots_ counts those nodes plus the announced
    // holes.
    uint64_t node_count_ = 0;
    uint64_t node_slots_ = 0;
    std::vector<NodeIndex> vacant_;
    // The first hole that is out of order or out of range, held until into_graph refuses it.
    std::optional<uint32_t> bad_hole_;
    bool directed_ = true;
    uint64_t edge_slots_ = 0;
};

// expect_end runs only after the whole record, so stray bytes or a second record after it fail the
// load.
void read_whole_record(RecordReader& in, DirGraph& graph) {
    deserialize(in, graph);
    in.expect_end();
}

std::shared_ptr<DirGraph> read_save_input(ChunkInput& input) {
    // The gzip test needs the first two bytes; a read may deliver fewer.
    std::string head;
    std::span<const uint8_t> first = input.next();
    // Only a one-byte first chunk is joined with the next. The second chunk is copied into head
    // because a chunk stays valid only until the next call, and head must outlive both readers.
    // For example, chunks [1F] and [8B ...] become 1F 8B ... and are detected as gzip.
    if (first.size() == 1) {
        head.assign(1, static_cast<char>(first[0]));
        std::span<const uint8_t> more = input.next();
        head.append(reinterpret_cast<const char*>(more.data()), more.size());
        first = {reinterpret_cast<const uint8_t*>(head.data()), head.size()};
    }
    auto graph = std::make_shared<DirGraph>();
    // Anything that does not start with 1F 8B, including empty input, is read as a raw record.
    if (first.size() >= 2 && first[0] == kGzipMagic[0] && first[1] == kGzipMagic[1]) {
        GzipRecordReader in(first, input);
        read_whole_record(in, *graph);
    } else {
        RawRecordReader in(first, input);
        read_whole_record(in, *graph);
    }
    return graph;
}

}  // namespace

// The graph element is checked and linked before the schema and later sections are read, so a bad
// graph is refused first.
void deserialize(RecordReader& in, DirGraph& graph) {
    StoredGraph stored(graph);
    stored.read(in);
    stored.into_graph();
    // The schema is present only when its tag is 1.
    if (in.presence_tag()) graph.set_schema(read_schema(in));
    const uint64_t property_keys = in.u64();
    DirGraph::SavedPropertyIndexes properties;
    reserve_announced(properties, property_keys);
    for (uint64_t i = 0; i < property_keys; ++i) {
        std::string type = read_text(in);
        properties.emplace_back(std::move(type), read_text(in));
    }
    const uint64_t composite_keys = in.u64();
    DirGraph::SavedCompositeIndexes composites;
    reserve_announced(composites, composite_keys);
    for (uint64_t i = 0; i < composite_keys; ++i) {
        std::string type = read_text(in);
        composites.emplace_back(std::move(type), read_texts(in));
    }
    // Only the keys are stored here; rebuild_loaded in persistence builds the indexes from them.
    graph.set_saved_indexes(std::move(properties), std::move(composites));
    auto node_types = read_hash_map<DirGraph::NodeTypeInfos>(in, read_type_names);
    auto connection_types =
        read_hash_map<DirGraph::ConnectionTypeInfos>(in, read_connection_type_info);
    graph.set_type_infos(std::move(node_types), std::move(connection_types));
    SaveMetadata metadata;
    // The version is stored as read; rebuild_loaded compares it with the newest format this
    // library supports.
    metadata.format_version = in.u32();
    metadata.library_version = read_text(in);
    graph.set_save_metadata(std::move(metadata));
}

std::shared_ptr<DirGraph> read_save_file(const std::string& path) {
    FileChunkInput input(path);
    return read_save_input(input);
}

std::shared_ptr<DirGraph> read_save_bytes(std::string_view bytes) {
    MemoryChunkInput input(bytes);
    return read_save_input(input);
}

}  // namespace tw
