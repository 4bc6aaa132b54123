// The method tables of KnowledgeGraph. Each family file defines its methods
// and, next to them, its rows: name, text signature, borrow, function and doc
// string. The class collects the families' rows at import and orders them by
// the class's canonical method list (graph_type.cpp), so a row that names no
// known method, or a method listed twice, fails the import instead of being
// dropped silently.
#pragma once

#include <span>

#include "python/graph_object.h"

namespace tw::py {

// Receives the receiver (already borrowed as its row says) and one borrowed
// reference per parameter, nullptr where the argument is absent.
using MethodImpl = PyObject* (*)(GraphObject* self, PyObject* const* args);
using GetterImpl = PyObject* (*)(GraphObject* self);

struct MethodRow {
    const char* name;
    const char* signature;  // parameters after self, as Python shows them
    Borrow borrow;
    MethodImpl impl;
    // Shown by help() after the text signature: a summary line, then the
    // arguments and the result in a few lines.
    const char* doc;
};

struct GetterRow {
    const char* name;
    GetterImpl impl;
    const char* doc;
};

struct MethodFamily {
    std::span<const MethodRow> methods;
    std::span<const GetterRow> getters = {};
};

extern const MethodFamily kLoadMethods;
extern const MethodFamily kConnectionMethods;
extern const MethodFamily kFilterMethods;
extern const MethodFamily kChainMethods;
extern const MethodFamily kRetrievalMethods;
extern const MethodFamily kStoreMethods;
extern const MethodFamily kReportMethods;
extern const MethodFamily kSchemaMethods;
extern const MethodFamily kIndexMethods;
extern const MethodFamily kSpatialMethods;
extern const MethodFamily kExportMethods;
extern const MethodFamily kPatternMethods;
extern const MethodFamily kPersistenceMethods;
extern const MethodFamily kCentralityMethods;
extern const MethodFamily kCalculationMethods;
extern const MethodFamily kPathMethods;
extern const MethodFamily kCypherMethods;

}  // namespace tw::py
