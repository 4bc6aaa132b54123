/*
 * Interns row names in a RowNames set, checking a ring of recent names before the hash map.
 * keep_row_name uses the thread's installed set, or a shared locked one when none is installed.
 */
#include "graph/cypher/execute/row_names.h"

#include <mutex>

namespace tw::cypher {
namespace {

thread_local RowNames* installed_names = nullptr;

}  // namespace

RowName RowNames::keep(std::string_view name) {
    for (const std::string* text : recent_) {
        if (text && *text == name) return RowName(text);
    }
    auto found = by_text_.find(name);
    if (found == by_text_.end()) {
        // A deque does not move its elements on emplace_back, so the string_view key and the
        // pointer handed out stay valid.
        const std::string& copy = texts_.emplace_back(name);
        found = by_text_.emplace(std::string_view(copy), &copy).first;
    }
    const std::string* text = found->second;
    recent_[next_recent_] = text;
    next_recent_ = (next_recent_ + 1) % kRecent;
    return RowName(text);
}

RowNamesScope::RowNamesScope() : previous_(installed_names) {
    installed_names = &names_;
}

RowNamesScope::~RowNamesScope() {
    installed_names = previous_;
}

RowName keep_row_name(std::string_view name) {
    // The installed set belongs to this thread alone, so it needs no lock.
    if (installed_names) return installed_names->keep(name);
    static std::mutex guard;
    static RowNames* const process_names = new RowNames();  // never dropped: rows may outlive main
    const std::lock_guard lock(guard);
    return process_names->keep(name);
}

}  // namespace tw::cypher
