/*
 * Keeps every aggregate name in one table, each row tagged with its kind and with whether each
 * query language answers to it. A lookup walks the rows in order and returns the first that the
 * asked language answers to and whose name matches, ignoring ASCII case.
 */
#include "graph/expr/aggregate_names.h"

#include "datatypes/ascii_case.h"

namespace tw {
namespace {

using Kind = AggregateKind;
using Calculate = CalculateName;

// Names here must stay lower-case, and their order is the order supported_aggregate_names lists
// them in.
constexpr AggregateName kNames[] = {
    {"sum", Kind::Sum, Calculate::Listed, true},
    {"mean", Kind::Mean, Calculate::Listed, true},
    {"avg", Kind::Mean, Calculate::Listed, true},
    {"average", Kind::Mean, Calculate::Unlisted, true},
    {"std", Kind::StandardDeviation, Calculate::Listed, true},
    {"min", Kind::Min, Calculate::Listed, true},
    {"max", Kind::Max, Calculate::Listed, true},
    {"count", Kind::Count, Calculate::Listed, true},
    {"collect", Kind::Collect, Calculate::None, true},
};

bool answers(const AggregateName& row, AggregateLanguage language) noexcept {
    switch (language) {
        case AggregateLanguage::Calculate:
            // A row answers `calculate` whether Listed or Unlisted; only None rows, such as
            // collect, are refused.
            return row.calculate != CalculateName::None;
        case AggregateLanguage::Cypher:
            return row.cypher;
    }
    // Reached only for a language value outside the two enumerators.
    return false;
}

}  // namespace

std::span<const AggregateName> aggregate_names() noexcept {
    return kNames;
}

const AggregateName* find_aggregate_name(std::string_view name,
                                         AggregateLanguage language) noexcept {
    for (const AggregateName& row : kNames) {
        // The language test comes first, so "collect" is not found for Calculate even though its
        // name matches.
        if (answers(row, language) && equals_ignore_ascii_case(name, row.name)) return &row;
    }
    return nullptr;
}

}  // namespace tw
