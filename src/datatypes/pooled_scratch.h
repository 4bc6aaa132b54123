// Working memory that a search keeps from one call to the next: arrays by
// node slot that would otherwise be allocated and cleared for the whole
// store on every call, however little of it the call reaches.
#pragma once

#include <memory>
#include <utility>

namespace tw {

// Lends one Scratch of this thread for as long as it lives, and puts it
// back for the next lease to reuse, also when the search throws. A search
// can start another on the same thread before it ends (its Ctrl-C poll runs
// the interpreter's signal handlers, and they may call any method of any
// graph), so each open lease holds a scratch of its own: the thread keeps
// as many as leases were ever open at once. A lease finds its scratch as
// the last lease left it.
template <class Scratch>
class PooledScratch {
  public:
    PooledScratch() : held_(pool().take()) {}
    ~PooledScratch() { pool().give_back(std::move(held_)); }
    PooledScratch(const PooledScratch&) = delete;
    PooledScratch& operator=(const PooledScratch&) = delete;

    Scratch& operator*() const noexcept { return held_->scratch; }
    Scratch* operator->() const noexcept { return &held_->scratch; }

  private:
    struct Held {
        Scratch scratch;
        std::unique_ptr<Held> next_free;
    };
    class Pool {
      public:
        std::unique_ptr<Held> take() {
            if (!first_free_) return std::make_unique<Held>();
            return std::exchange(first_free_, std::move(first_free_->next_free));
        }
        void give_back(std::unique_ptr<Held> held) noexcept {
            held->next_free = std::move(first_free_);
            first_free_ = std::move(held);
        }

      private:
        std::unique_ptr<Held> first_free_;
    };
    static Pool& pool() noexcept {
        thread_local Pool pool;
        return pool;
    }

    std::unique_ptr<Held> held_;
};

}  // namespace tw
