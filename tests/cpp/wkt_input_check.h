// What must hold for any WKT text a caller hands in, shared by the
// random-mutation test and the libFuzzer target: nothing escapes the reader,
// a refusal comes with a message, well-formed UTF-8 when the text was, and a
// geometry that reads gives a centroid or none without failing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "datatypes/utf8.h"
#include "graph/spatial/geometry.h"

namespace tw::geo {

// The broken expectation, or nullopt when all hold.
inline std::optional<std::string> wkt_input_problem(std::string_view text) {
    try {
        std::string error;
        const std::optional<Geometry> geometry = parse_wkt_geometry(text, &error);
        if (!geometry) {
            if (error.empty()) return "a refusal without a message";
            // Text from Python is always UTF-8; a message quoting such text
            // must be too, however it was cut.
            const bool text_is_utf8 = utf8_repaired(text) == text;
            if (text_is_utf8 && utf8_repaired(error) != error) {
                return "a message that is not UTF-8: " + error;
            }
            return std::nullopt;
        }
        (void)geometry_centroid(*geometry);
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string("an exception escaped: ") + e.what();
    } catch (...) {
        return "an exception escaped";
    }
}

}  // namespace tw::geo
