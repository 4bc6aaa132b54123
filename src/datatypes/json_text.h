// JSON text of values and strings, shared by the exporters and by Cypher
// results that carry objects inside list text.
#pragma once

#include <string>
#include <string_view>

#include "datatypes/value.h"

namespace tw {

// JSON text of a value: numbers bare (a finite float in shortest positional
// digits, NaN and the infinities as null), texts and dates as JSON strings.
void value_to_json(const Value& v, std::string& out);
// The text as a JSON string literal, quotes included.
void json_string(std::string_view text, std::string& out);

}  // namespace tw
