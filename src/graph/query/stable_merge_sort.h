// A stable merge sort that stays well defined for any comparator.
//
// The standard sorts are undefined for a comparator that is not a strict
// weak ordering. This sort only ever moves elements (a merge takes from the
// right run only when `less(right, left)`, an insertion stops at the first
// element that is not greater), so whatever the comparator answers, every
// element comes out exactly once, and elements that compare equal keep
// their input order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "datatypes/cancellation.h"

namespace tw {

namespace merge_sort_detail {

// Short runs are sorted by insertion before merging.
inline constexpr size_t kRun = 24;

template <class T, class Less>
void insertion_sort(T* first, T* last, Less& less) {
    for (T* i = first + 1; i < last; ++i) {
        T item = std::move(*i);
        T* j = i;
        while (j > first && less(item, *(j - 1))) {
            *j = std::move(*(j - 1));
            --j;
        }
        *j = std::move(item);
    }
}

// One merge may take millions of items: the checks for a stop come a chunk
// of them at a time.
template <class T, class Less>
void merge_runs(T* left, T* mid, T* right, T* out, Less& less) {
    T* i = left;
    T* j = mid;
    while (i < mid && j < right) {
        const size_t chunk =
            std::min<size_t>(kWorkUnitsPerCheck, static_cast<size_t>((mid - i) + (right - j)));
        poll_cancellation(chunk);
        for (T* const chunk_end = out + chunk; out < chunk_end && i < mid && j < right;) {
            if (less(*j, *i)) {
                *out++ = std::move(*j++);
            } else {
                *out++ = std::move(*i++);
            }
        }
    }
    out = std::move(i, mid, out);
    std::move(j, right, out);
}

}  // namespace merge_sort_detail

template <class T, class Less>
void stable_merge_sort(std::span<T> items, Less less) {
    using namespace merge_sort_detail;
    const size_t n = items.size();
    if (n < 2) return;
    T* data = items.data();
    // The checks for a stop go between runs and between chunks of a merge,
    // outside the comparisons.
    for (size_t start = 0; start < n; start += kRun) {
        poll_cancellation(kRun);
        insertion_sort(data + start, data + std::min(start + kRun, n), less);
    }
    if (n <= kRun) return;

    std::vector<T> buffer(n);
    T* from = data;
    T* to = buffer.data();
    for (size_t width = kRun; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            // Runs already in order (a sorted input) are copied, not merged.
            if (mid == hi || !less(from[mid], from[mid - 1])) {
                poll_cancellation(hi - lo);
                std::move(from + lo, from + hi, to + lo);
            } else {
                merge_runs(from + lo, from + mid, from + hi, to + lo, less);
            }
        }
        std::swap(from, to);
    }
    if (from != data) std::move(from, from + n, data);
}

}  // namespace tw
