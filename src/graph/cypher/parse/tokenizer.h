// Turning Cypher query text into tokens, before any parsing starts.
#pragma once

#include <string_view>
#include <vector>

#include "graph/cypher/parse/token.h"

namespace tw::cypher {

// The whole text as tokens; throws a value error with the first failure's
// message (positions count characters from 0, not bytes). Empty text, or
// only whitespace and comments, gives an empty list.
std::vector<Token> tokenize_cypher(std::string_view text);

}  // namespace tw::cypher
