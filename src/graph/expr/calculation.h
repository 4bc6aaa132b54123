// calculate(): an expression of the calculation language evaluated over one
// selection level: per node for a plain expression, per parent group for an
// aggregate, or per parent group over the connections to its children.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "graph/query/calculation_results.h"
#include "graph/query/graph_record.h"

namespace tw {

struct CalculateRequest {
    std::string expression;
    std::optional<size_t> level_index;  // none: the last level
    std::optional<std::string> store_as;
    bool keep_selection = false;
    bool aggregate_connections = false;
};

// Without store_as: the successful results, in evaluation order (those of
// an aggregate per group, not over connections, as GroupValues). With it:
// the returned record, sharing the receiver's written store, whose history
// ends with the "process_equation" report; a failed evaluation stores Null
// and is listed in the report. Fails with value_error "Error evaluating
// expression '{}': {}" around the step that failed, or, without store_as,
// "Error in calculation '{}': {}" when every result failed.
using CalculateOutcome = std::variant<std::vector<CalculationResult>, GroupValues, GraphRecord>;
CalculateOutcome calculate_step(GraphRecord& receiver, const CalculateRequest& request);

}  // namespace tw
