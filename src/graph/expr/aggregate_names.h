// The aggregate function names of both query languages, one row each: what
// the function computes and which language answers to the name. Each
// language evaluates a kind its own way (`calculate` over the numbers of a
// node property, Cypher over the rows of a group), keyed from this table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tw {

enum class AggregateKind : uint8_t { Sum, Mean, StandardDeviation, Min, Max, Count, Collect };

enum class AggregateLanguage : uint8_t { Calculate, Cypher };

// How `calculate` knows a name.
enum class CalculateName : uint8_t {
    None,      // no aggregate there
    Listed,    // named in its list of supported functions
    Unlisted,  // accepted, but left out of that list
};

struct AggregateName {
    std::string_view name;  // lower-case
    AggregateKind kind;
    CalculateName calculate;
    bool cypher;  // an aggregate of RETURN and WITH
};

// Every row, in the order `calculate` lists its names.
std::span<const AggregateName> aggregate_names() noexcept;

// The row `language` answers to for `name`, ASCII letters in any case;
// nullptr when there is none.
const AggregateName* find_aggregate_name(std::string_view name,
                                         AggregateLanguage language) noexcept;

}  // namespace tw
