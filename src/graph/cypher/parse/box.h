// An owning pointer to one child node of a query tree that copies the child
// when the tree is copied, so tree nodes can be plain values.
#pragma once

#include <memory>
#include <utility>

namespace tw::cypher {

template <class T>
class Box {
  public:
    Box(T value)
        : ptr_(std::make_unique<T>(std::move(value))) {}  // NOLINT: a child reads as its value
    Box(const Box& other) : ptr_(std::make_unique<T>(*other.ptr_)) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& other) {
        if (this != &other) ptr_ = std::make_unique<T>(*other.ptr_);
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    ~Box() = default;

    T& operator*() noexcept { return *ptr_; }
    const T& operator*() const noexcept { return *ptr_; }
    T* operator->() noexcept { return ptr_.get(); }
    const T* operator->() const noexcept { return ptr_.get(); }

  private:
    std::unique_ptr<T> ptr_;  // never null, except in a moved-from box
};

}  // namespace tw::cypher
