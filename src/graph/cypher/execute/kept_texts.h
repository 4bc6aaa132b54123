// Texts kept for as long as a query step runs, packed into large blocks: a
// set of millions of row keys holds views into them rather than a string
// each, so it is built without an allocation per key and dropped (also when
// Ctrl-C stops the step) without a free per key.
#pragma once

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace tw::cypher {

class KeptTexts {
  public:
    // A copy of `text` that stays put while this lives.
    std::string_view keep(std::string_view text) {
        if (text.size() > room_) start_block(text.size());
        char* at = next_;
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        next_ += text.size();
        room_ -= text.size();
        last_size_ = text.size();
        return std::string_view(at, text.size());
    }
    // Gives back the room of the text kept last (one still in use only).
    void drop_last() noexcept {
        next_ -= last_size_;
        room_ += last_size_;
        last_size_ = 0;
    }

  private:
    static constexpr size_t kBlockSize = size_t{1} << 20;

    void start_block(size_t at_least) {
        const size_t size = at_least > kBlockSize ? at_least : kBlockSize;
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        next_ = blocks_.back().get();
        room_ = size;
    }

    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    size_t room_ = 0;
    size_t last_size_ = 0;
};

}  // namespace tw::cypher
