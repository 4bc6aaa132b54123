/*
 * Turns a DirGraph and the caller's SaveStamps into one flat record, and writes that record as a
 * gzip save file. serialize fixes the order of the sections: the stored graph, an optional schema
 * behind a presence byte, the two kinds of index definitions, the node and connection type
 * metadata, and finally the version record. Every list is preceded by its count so that a reader
 * knows how far to read. write_save_file runs serialize through a gzip stream over an atomic file,
 * and finishes the stream before committing the file.
 */
#include "graph/io/save_file_writer.h"

#include "datatypes/cancellation.h"
#include "datatypes/dates.h"
#include "datatypes/errors.h"
#include "graph/io/atomic_file.h"
#include "graph/io/gzip_streams.h"

namespace tw {
namespace {

// The edge kind tag written after the vacant node slots; this writer only emits directed edges.
constexpr uint32_t kDirectedEdges = 1;

// Each value is written as its kind (u32) followed by that kind's payload. Null has no payload,
// and a date is written as format_date text rather than as its day count.
void write_value(RecordWriter& out, const Value& v) {
    out.u32(static_cast<uint32_t>(v.kind()));
    switch (v.kind()) {
        case ValueKind::UniqueId:
            out.u32(v.as_unique_id());
            break;
        case ValueKind::Int64:
            out.i64(v.as_int64());
            break;
        case ValueKind::Float64:
            out.f64(v.as_float64());
            break;
        case ValueKind::String:
            out.text(v.as_string());
            break;
        case ValueKind::Boolean:
            out.boolean(v.as_bool());
            break;
        case ValueKind::DateTime:
            out.text(format_date(v.as_date_days()));
            break;
        case ValueKind::Null:
            break;
        case ValueKind::Absent:
            // Reaching an absent value aborts the whole write with an internal failure instead of
            // writing a kind into the record.
            throw InternalFailure("an absent property reached the save file");
    }
}

// A property map: the count first, so the properties are walked twice.
template <class ForEachProperty>
void write_properties(RecordWriter& out, const DirGraph& graph, ForEachProperty&& for_each) {
    uint64_t count = 0;
    for_each([&](NameId, const Value&) { ++count; });
    out.u64(count);
    for_each([&](NameId key, const Value& value) {
        // Property names are written as text rather than NameIds, so the record does not depend on
        // the store's interning order.
        out.text(graph.name(key));
        write_value(out, value);
    });
}

void write_texts(RecordWriter& out, const std::vector<std::string>& texts) {
    out.u64(texts.size());
    for (const auto& text : texts) out.text(text);
}

void write_type_names(RecordWriter& out, const TypeNameMap& map) {
    out.u64(map.size());
    for (const auto& [name, type] : map) {
        out.text(name);
        out.text(type);
    }
}

// Live nodes are written in index order, followed by the indexes of the vacant slots below
// node_bound, so a reader can rebuild the same numbering that edge endpoints refer to. Example:
// with bound 5 and slot 2 vacant, it writes four nodes, then count 1, then index 2.
void write_stored_graph(RecordWriter& out, const DirGraph& graph) {
    const NodeIndex node_bound = graph.node_bound();
    out.u64(graph.node_count());
    for (NodeIndex n = 0; n < node_bound; ++n) {
        if (!graph.is_live(n)) continue;
        // Cancellation is polled once per live node and once per edge slot, so a long save can
        // stop between elements.
        poll_cancellation();
        write_value(out, graph.node_id(n));
        write_value(out, graph.node_title(n));
        out.text(graph.node_type_name(n));
        write_properties(out, graph, [&](auto&& fn) { graph.for_each_node_property(n, fn); });
    }
    out.u64(node_bound - graph.node_count());
    for (NodeIndex n = 0; n < node_bound; ++n) {
        if (!graph.is_live(n)) out.u32(n);
    }
    out.u32(kDirectedEdges);
    size_t edge_bound = graph.edge_slot_count();
    // Trailing vacant edge slots are trimmed. With 10 slots where 8 and 9 are vacant, edge_bound
    // becomes 8 and only slots 0 to 7 are written.
    while (edge_bound > 0 && !graph.is_live_edge(static_cast<EdgeIndex>(edge_bound - 1))) {
        --edge_bound;
    }
    out.u64(edge_bound);
    for (size_t i = 0; i < edge_bound; ++i) {
        poll_cancellation();
        const auto e = static_cast<EdgeIndex>(i);
        // A vacant slot below the bound is still written, as a single 0 byte, so edge indexes keep
        // their positions. A live slot is a 1 byte followed by its endpoints, type and properties.
        if (!graph.is_live_edge(e)) {
            out.u8(0);
            continue;
        }
        out.u8(1);
        out.u32(graph.edge_source(e));
        out.u32(graph.edge_target(e));
        out.text(graph.edge_type_name(e));
        write_properties(out, graph, [&](auto&& fn) { graph.for_each_edge_property(e, fn); });
    }
}

void write_schema(RecordWriter& out, const SchemaDefinition& schema) {
    out.u64(schema.node_schemas.size());
    for (const auto& [type, node] : schema.node_schemas) {
        out.text(type);
        write_texts(out, node.required);
        write_texts(out, node.optional);
        write_type_names(out, node.types);
    }
    out.u64(schema.connection_schemas.size());
    for (const auto& [type, connection] : schema.connection_schemas) {
        out.text(type);
        out.text(connection.source);
        out.text(connection.target);
        // The optional cardinality is a presence byte, with the text following only when it is
        // present.
        out.u8(connection.cardinality ? 1 : 0);
        if (connection.cardinality) out.text(*connection.cardinality);
        write_texts(out, connection.required_properties);
        write_type_names(out, connection.property_types);
    }
}

}  // namespace

void serialize(const DirGraph& graph, const SaveStamps& stamps, RecordWriter& out) {
    write_stored_graph(out, graph);
    // The schema uses the same presence byte scheme: a 0 byte means no schema section follows.
    out.u8(graph.schema() ? 1 : 0);
    if (graph.schema()) write_schema(out, *graph.schema());
    out.u64(stamps.property_indexes.size());
    for (const auto& [type, property] : stamps.property_indexes) {
        out.text(type);
        out.text(property);
    }
    out.u64(stamps.composite_indexes.size());
    for (const auto& [type, properties] : stamps.composite_indexes) {
        out.text(type);
        write_texts(out, properties);
    }
    out.u64(graph.node_type_infos().size());
    for (const auto& [type, properties] : graph.node_type_infos()) {
        out.text(type);
        write_type_names(out, properties);
    }
    out.u64(graph.connection_type_infos().size());
    for (const auto& [type, info] : graph.connection_type_infos()) {
        out.text(type);
        out.text(info.source_type);
        out.text(info.target_type);
        write_type_names(out, info.property_types);
    }
    out.u32(stamps.version.format_version);
    out.text(stamps.version.library_version);
    // The flush makes sure the buffered bytes reach the underlying writer before serialize
    // returns.
    out.flush();
}

void write_save_file(const DirGraph& graph, const SaveStamps& stamps, const std::string& path) {
    AtomicFileWriter file(path);
    GzipRecordWriter out(file);
    serialize(graph, stamps, out);
    // The gzip member is completed before commit puts the file in place; if any earlier step
    // throws, commit is never reached.
    out.finish();
    file.commit();
}

}  // namespace tw
