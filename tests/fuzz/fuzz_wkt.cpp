// libFuzzer target for the WKT reader (make fuzz): any input that breaks an
// expectation of wkt_input_problem stops the run with its text saved.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "wkt_input_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto problem =
        tw::geo::wkt_input_problem(std::string_view(reinterpret_cast<const char*>(data), size));
    if (problem) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        std::abort();
    }
    return 0;
}
