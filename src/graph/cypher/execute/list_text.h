// Lists travel through rows and results as text, "[1, 2.5, \"a\"]": values
// have no list kind. The writer and the reader here are exact inverses for
// every list the writer produces.
#pragma once

#include <string>
#include <vector>

#include "datatypes/value.h"

namespace tw::cypher {

// Longest list text holding a quoted list that a query may build. Only the
// escapes of a quoted list in a list, added again at every level, make a
// list text outgrow its content: past this the query fails rather than grow
// a value without bound.
inline constexpr size_t kMaxListTextBytes = size_t{64} << 20;

// One item as written inside a list: strings quoted with \ and " escaped,
// null/true/false bare, numbers and dates as their plain text, an object
// text (Value::object_text, such as a node of nodes(p)) bare. A string
// that is itself a list text of strings, numbers, null, true, false and
// such lists, in this writer's layout, goes in bare: a list in a list costs
// its own length, not a new escape of every character per level.
std::string value_to_literal_text(const Value& value);

// "[item, item]" of the values; fails the query past kMaxListTextBytes when
// an item is a list text that goes in quoted. Each item counts as a unit of
// work for the cancellation check, as in the reader below: a list may hold
// millions of items, and a query may write or read one per row.
Value write_list_text(const std::vector<Value>& items);

// The items of a list text, quotes and escapes undone and typed back (null,
// booleans, numbers, dates); brackets and commas inside quoted items are
// part of the item. An item that opens with a brace runs to its matching
// brace, whatever its quoted texts hold, and reads as an object text, as
// written. Anything that is no list text reads as the empty list. Counts
// each item as a unit of work.
std::vector<Value> parse_list_string(const Value& value);

}  // namespace tw::cypher
