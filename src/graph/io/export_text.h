// Text building shared by the exporters: the buffer every writer appends to,
// and the number, value and escape texts of the four formats. Each text
// function appends to `out` instead of returning a string, so a writer builds
// a whole document without a heap string per value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/json_text.h"
#include "datatypes/value.h"
#include "graph/io/atomic_file.h"
#include "graph/store/dir_graph.h"

namespace tw {

// The document under construction. Kept whole for a string export; for a file
// export the writer calls `record_done` between records, and every full chunk
// goes to the file there, so one buffer of bounded size is reused throughout.
class ExportSink {
  public:
    explicit ExportSink(size_t reserve);
    ExportSink(AtomicFileWriter& file, size_t reserve);
    ExportSink(const ExportSink&) = delete;
    ExportSink& operator=(const ExportSink&) = delete;

    // The buffer itself, for the text functions below.
    std::string& out() noexcept { return text_; }
    void append(std::string_view text) { text_.append(text); }
    void put(char c) { text_.push_back(c); }
    void append_decimal(uint64_t n);

    void record_done() {
        poll_cancellation();
        if (file_ && text_.size() >= kChunk) drain();
    }
    // Writes what is left to the file; nothing for a string export.
    void finish();
    // The whole text of a string export.
    std::string take() { return std::move(text_); }

  private:
    static constexpr size_t kChunk = size_t(1) << 20;
    void drain();

    std::string text_;
    AtomicFileWriter* file_ = nullptr;
};

void append_decimal(uint64_t n, std::string& out);

// Plain text of a value: as value_to_json for numbers (NaN, inf and -inf
// spelled out), strings unquoted, Null empty.
void value_to_text(const Value& v, std::string& out);

// The text with the five XML special characters replaced by entities, for
// element content. A carriage return is written as `&#13;`: a reader turns a
// raw one into a line feed. A character XML 1.0 does not allow (C0 controls
// other than tab, line feed and carriage return, surrogates, U+FFFE, U+FFFF)
// and a byte that is not part of well-formed UTF-8 become U+FFFD, so every
// export parses.
void xml_escape_text(std::string_view text, std::string& out);
// As xml_escape_text, for a quoted attribute value: tab and line feed are
// written as `&#9;` and `&#10;` too, since a reader turns raw ones into
// blanks there.
void xml_escape_attribute(std::string_view text, std::string& out);
// As xml_escape_text, for a JSON text (such as json_string writes) in element
// content: U+FFFE and U+FFFF, which it holds only inside its strings, are
// written as the JSON escapes `\ufffe` and `\uffff` instead of U+FFFD, so
// the JSON read back from the XML holds them again.
void xml_escape_json_text(std::string_view json, std::string& out);

// The text as one CSV field: quoted, with its quotes doubled, when it holds a
// comma, a double quote, a line feed or a carriage return (a bare carriage
// return would end the record for CSV readers); else unchanged.
void csv_field(std::string_view text, std::string& out);
// A text function that escapes for one format (xml_escape_text, csv_field, json_string).
using TextEscape = void (*)(std::string_view text, std::string& out);
// `escape` of value_to_text.
void escaped_value_text(const Value& v, TextEscape escape, std::string& out);

// The escaped text of each interned name, built once per export: a type name
// is written for every node or edge but is one of a few.
class EscapedNames {
  public:
    EscapedNames(const DirGraph& graph, TextEscape escape) : graph_(graph), escape_(escape) {}
    const std::string& get(NameId name);

  private:
    const DirGraph& graph_;
    TextEscape escape_;
    std::vector<std::string> texts_;
    std::vector<bool> built_;
};

// `"name":value` of one property, with no blanks; each name's JSON text is
// built once per export.
class JsonMembers {
  public:
    explicit JsonMembers(const DirGraph& graph) : names_(graph, json_string) {}
    void append(NameId name, const Value& v, std::string& out) {
        out.append(names_.get(name));
        out.push_back(':');
        value_to_json(v, out);
    }

  private:
    EscapedNames names_;
};

}  // namespace tw
