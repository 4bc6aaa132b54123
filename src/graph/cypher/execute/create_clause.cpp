// CREATE, and the pattern creation that MERGE also uses.
#include <string>
#include <utility>

#include "datatypes/cancellation.h"
#include "datatypes/errors.h"
#include "datatypes/value_kinds.h"
#include "datatypes/value_text.h"
#include "graph/cypher/execute/null_variables.h"
#include "graph/cypher/execute/pattern_creation.h"
#include "graph/cypher/execute/unfindable_ids.h"

namespace tw::cypher {

// A node element's type and property names, resolved once per clause: the
// names without repeats (a repeated key keeps its later value) and where
// each written property lands among them.
struct PatternCreator::NodePlan {
    NameId type = kNoIndex;
    std::string type_text;
    PropertyPlan batch_plan;
    std::vector<std::string> names;
    std::vector<uint32_t> slot_of_property;  // per written property
    std::vector<uint32_t> recorded_at;       // per name: its place among the type's recorded names
    int id_slot = -1;
    int name_slot = -1;
    int title_slot = -1;
    std::vector<Value> cells;
};

// An edge element's property names, resolved once per clause as a node's.
struct PatternCreator::EdgePlan {
    std::vector<NameId> names;
    std::vector<std::string> name_texts;
    std::vector<uint32_t> slot_of_property;  // per written property
    std::vector<uint32_t> recorded_at;       // per name: its place among the type's recorded names
    std::vector<Value> cells;
};

namespace {

// Records the kind of each value under its name. The names' places among
// the recorded ones are looked up on the plan's first write and kept in
// `places`: the recorded names only grow while the clause runs.
void record_kinds(TypeNameMap& recorded, const std::vector<std::string>& names,
                  const std::vector<Value>& values, std::vector<uint32_t>& places) {
    if (places.size() != names.size()) places = type_name_places(recorded, names);
    for (size_t i = 0; i < names.size(); ++i) {
        recorded[places[i]].second = value_kind_name(kind_of(values[i]));
    }
}

}  // namespace

PatternCreator::PatternCreator(MutationContext& context, size_t expected_nodes, IndexUpkeep upkeep)
    : context_(context), batch_(context.graph, expected_nodes, upkeep) {}

PatternCreator::~PatternCreator() {
    if (finished_) return;
    try {
        finish();
    } catch (...) {
        // The failure that ended the clause is the one reported. No forced
        // unwind (a thread being ended) is swallowed here: finish() reaches
        // only the store, never the cancellation check or other code outside
        // the engine, so no thread is ended inside it; and a destructor could
        // not pass one on.
    }
}

PatternCreator::NodePlan& PatternCreator::plan_of(const CreateNodePattern& node) {
    auto found = plans_.find(&node);
    if (found != plans_.end()) return *found->second;
    auto plan = std::make_unique<NodePlan>();
    DirGraph& graph = context_.graph;
    plan->type_text = node.label ? *node.label : "Node";
    plan->type = graph.intern(plan->type_text);
    std::vector<NameId> ids;
    HashMap<std::string_view, uint32_t> slot_of_name;  // the keys point into the clause
    for (const auto& [key, expression] : node.properties) {
        const auto [it, added] =
            slot_of_name.emplace(key, static_cast<uint32_t>(plan->names.size()));
        const uint32_t slot = it->second;
        if (added) {
            plan->names.push_back(key);
            ids.push_back(graph.intern(key));
            const int position = static_cast<int>(slot);
            if (key == "id") plan->id_slot = position;
            if (key == "name") plan->name_slot = position;
            if (key == "title") plan->title_slot = position;
        }
        plan->slot_of_property.push_back(slot);
    }
    plan->batch_plan = batch_.plan(plan->type, std::move(ids));
    return *plans_.emplace(&node, std::move(plan)).first->second;
}

NodeIndex PatternCreator::new_node(const CreateNodePattern& node, const ResultRow& row) {
    DirGraph& graph = context_.graph;
    NodePlan& plan = plan_of(node);
    plan.cells.assign(plan.names.size(), Value::absent());
    for (size_t i = 0; i < node.properties.size(); ++i) {
        plan.cells[plan.slot_of_property[i]] =
            context_.executor.evaluate_for_storage(node.properties[i].second, row);
    }
    if (plan.id_slot >= 0) refuse_unfindable_create_id(plan.cells[plan.id_slot]);
    // The counter starts one past the highest occupied slot and moves on
    // past every id the type already holds, so no two nodes share an id.
    NodeIndex number = graph.node_bound();
    Value id;
    if (plan.id_slot >= 0 && !plan.cells[plan.id_slot].is_null()) {
        id = plan.cells[plan.id_slot];
        // What an id lookup would find collides, so that MATCH and MERGE
        // never meet two nodes for one id. The type's id index is built once
        // and kept current by the node batch and by node removal.
        if (graph.get_node_by_id(plan.type, id)) {
            fail("Node type '" + plan.type_text + "' already has a node with id " +
                 value_to_string(id));
        }
    } else {
        while (graph.get_node_by_id(plan.type, Value::unique_id(number))) ++number;
        id = Value::unique_id(number);
    }
    Value title;
    if (plan.name_slot >= 0) {
        title = plan.cells[plan.name_slot];
    } else if (plan.title_slot >= 0) {
        title = plan.cells[plan.title_slot];
    } else {
        title = Value::string(plan.type_text + "_" + std::to_string(number));
    }
    record_kinds(node_types_[plan.type], plan.names, plan.cells, plan.recorded_at);
    const NodeIndex n = batch_.create(plan.batch_plan, std::move(id), std::move(title), plan.cells);
    ++context_.stats.nodes_created;
    return n;
}

PatternCreator::EdgePlan& PatternCreator::plan_of(const CreateEdgePattern& edge) {
    auto found = edge_plans_.find(&edge);
    if (found != edge_plans_.end()) return *found->second;
    auto plan = std::make_unique<EdgePlan>();
    DirGraph& graph = context_.graph;
    HashMap<NameId, uint32_t> slot_of_name;
    for (const auto& [key, expression] : edge.properties) {
        const NameId name = graph.intern(key);
        const auto [it, added] =
            slot_of_name.emplace(name, static_cast<uint32_t>(plan->names.size()));
        if (added) {
            plan->names.push_back(name);
            plan->name_texts.push_back(key);
        }
        plan->slot_of_property.push_back(it->second);
    }
    return *edge_plans_.emplace(&edge, std::move(plan)).first->second;
}

EdgeIndex PatternCreator::create_edge(const CreateEdgePattern& edge, NodeIndex source,
                                      NodeIndex target, const ResultRow& row) {
    DirGraph& graph = context_.graph;
    EdgePlan& plan = plan_of(edge);
    plan.cells.resize(plan.names.size());
    for (size_t i = 0; i < edge.properties.size(); ++i) {
        plan.cells[plan.slot_of_property[i]] =
            context_.executor.evaluate_for_storage(edge.properties[i].second, row);
    }
    const NameId type = graph.intern(edge.connection_type);
    graph.note_connection_type(type);
    auto [record, first] = edge_types_.try_emplace(type);
    if (first) {
        record->second.source_type = graph.node_type(source);
        record->second.target_type = graph.node_type(target);
    }
    record_kinds(record->second.property_types, plan.name_texts, plan.cells, plan.recorded_at);
    const EdgeIndex e = graph.add_edge(source, target, type);
    for (size_t slot = 0; slot < plan.names.size(); ++slot) {
        graph.set_edge_property(e, plan.names[slot], std::move(plan.cells[slot]));
    }
    ++context_.stats.relationships_created;
    return e;
}

NodeIndex PatternCreator::create_node(const CreateNodePattern& node, ResultRow& row) {
    const NodeIndex n = new_node(node, row);
    if (node.variable) row.node_bindings.set(*node.variable, n);
    return n;
}

NodeIndex live_endpoint(const DirGraph& graph, NodeIndex node, const CreateNodePattern& element) {
    if (!graph.is_live(node)) {
        fail("Cannot create a relationship to '" + element.variable.value_or("") +
             "': the node was deleted earlier in the query");
    }
    return node;
}

void PatternCreator::create(const CreatePattern& pattern, ResultRow& row) {
    const auto& elements = pattern.elements;
    const DirGraph& graph = context_.graph;
    // Nothing is created through null, and an edge cannot end at a removed
    // node: refused before anything is created.
    for (size_t i = 0; i < elements.size(); i += 2) {
        const auto& node = std::get<CreateNodePattern>(elements[i]);
        refuse_null_endpoint(row, node.variable, "CREATE");
        const NodeIndex* bound = node.variable ? row.node_bindings.find(*node.variable) : nullptr;
        if (bound && elements.size() > 1) live_endpoint(graph, *bound, node);
    }
    at_.assign(elements.size(), kNoIndex);
    for (size_t i = 0; i < elements.size(); i += 2) {
        const auto& node = std::get<CreateNodePattern>(elements[i]);
        if (node.variable) {
            if (const NodeIndex* bound = row.node_bindings.find(*node.variable)) {
                at_[i] = *bound;
                continue;
            }
        }
        at_[i] = create_node(node, row);
    }
    for (size_t i = 1; i + 1 < elements.size(); i += 2) {
        const auto& edge = std::get<CreateEdgePattern>(elements[i]);
        NodeIndex before =
            live_endpoint(graph, at_[i - 1], std::get<CreateNodePattern>(elements[i - 1]));
        NodeIndex after =
            live_endpoint(graph, at_[i + 1], std::get<CreateNodePattern>(elements[i + 1]));
        if (edge.direction == EdgeDirection::Incoming) std::swap(before, after);
        const EdgeIndex e = create_edge(edge, before, after, row);
        if (edge.variable) {
            row.edge_bindings.set(*edge.variable,
                                  RowEdge{e, context_.graph.edge_type(e), before, after});
        }
    }
}

void PatternCreator::finish() {
    finished_ = true;
    batch_.finish();
    DirGraph& graph = context_.graph;
    for (const auto& [type, recorded] : node_types_) {
        graph.update_node_type_metadata(graph.name(type), recorded);
    }
    for (const auto& [type, record] : edge_types_) {
        auto [info, first] = graph.connection_type_info_for_update(graph.name(type));
        // A type that loads described keeps its endpoint types.
        if (first) {
            info->source_type = graph.name(record.source_type);
            info->target_type = graph.name(record.target_type);
        }
        merge_type_names(info->property_types, record.property_types);
    }
}

ResultSet run_create(MutationContext& context, const std::vector<CreatePattern>& patterns,
                     ResultSet input) {
    refuse_unfindable_create_ids(context.executor, patterns, input);
    size_t nodes_per_row = 0;
    for (const CreatePattern& pattern : patterns) nodes_per_row += pattern.elements.size() / 2 + 1;
    PatternCreator creator(context, input.rows.size() * nodes_per_row);
    for (ResultRow& row : input.rows) {
        poll_cancellation();
        for (const CreatePattern& pattern : patterns) creator.create(pattern, row);
    }
    creator.finish();
    return input;
}

}  // namespace tw::cypher
