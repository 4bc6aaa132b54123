// Comparisons, text forms, arithmetic and literal parsing over `Value`, for
// the callers that use several of them. All are pure functions and never fail.
#pragma once

#include "datatypes/value_arithmetic.h"
#include "datatypes/value_compare.h"
#include "datatypes/value_parse.h"
#include "datatypes/value_text.h"
