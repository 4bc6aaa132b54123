// Finding the end nodes of a path search from a node type and an id.
//
// Two routes with the same matching of ids: the type scan answers as a walk
// over the type's nodes would (among nodes sharing an id, the one in the
// highest slot; read from the id index when that gives the same answer);
// the id lookup uses the type's id index when it has one, else the type's
// node list (first match), and also lets a whole-number float find an
// integer id. Failures carry the messages the path methods raise.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "graph/algorithms/path_search.h"
#include "graph/store/dir_graph.h"

namespace tw {

// An id as given by a caller. `findable` is false for an id that stands for
// no value at all (an object that converts to nothing): it finds no node,
// not even one whose id is Null.
struct LookupId {
    Value value;
    bool findable = true;
};

struct NodeKey {
    std::string node_type;
    LookupId id;
};

enum class IdRoute { TypeScan, IdLookup };

// Source then target; fails with "Node type cannot be empty" (type scan
// only), "Source node with id {} not found in type '{}'" or "Target node
// with id {} not found in type '{}'", checked in that order.
NodePair find_path_ends(const DirGraph& graph, const NodeKey& source, const NodeKey& target,
                        IdRoute route);

// Every id of every pair, in order, by id lookup in `node_type` (all of
// them found together: a type without an id index is scanned once); the
// first miss fails with "Node with id {} not found in type '{}'".
std::vector<NodePair> find_pair_ends(const DirGraph& graph, const std::string& node_type,
                                     std::span<const std::pair<LookupId, LookupId>> pairs);

}  // namespace tw
