// The one dynamically typed scalar of the engine: ids, titles, properties,
// filter operands and query values are all `Value`s.
//
// Sixteen bytes: an 8-byte payload and a one-byte kind. Text lives out of line
// in an immutable, reference-counted block, so copying a Value never copies
// characters and a property column stays dense.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tw {

// The numbering is part of the save format: never reorder.
enum class ValueKind : uint8_t {
    UniqueId = 0,
    Int64 = 1,
    Float64 = 2,
    String = 3,
    Boolean = 4,
    DateTime = 5,
    Null = 6,
    // Internal marker for "no value here" in dense property columns; never
    // reaches Python, the save file or any value operation.
    Absent = 7,
};

class Value {
  public:
    Value() noexcept : i64_(0), kind_(ValueKind::Null) {}
    ~Value() { release(); }

    Value(const Value& other) noexcept
        : i64_(other.i64_), kind_(other.kind_), object_text_(other.object_text_) {
        retain();
    }
    Value(Value&& other) noexcept
        : i64_(other.i64_), kind_(other.kind_), object_text_(other.object_text_) {
        other.kind_ = ValueKind::Null;
        other.i64_ = 0;
        other.object_text_ = false;
    }
    Value& operator=(const Value& other) noexcept {
        if (this != &other) {
            other.retain();
            release();
            i64_ = other.i64_;
            kind_ = other.kind_;
            object_text_ = other.object_text_;
        }
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            release();
            i64_ = other.i64_;
            kind_ = other.kind_;
            object_text_ = other.object_text_;
            other.kind_ = ValueKind::Null;
            other.i64_ = 0;
            other.object_text_ = false;
        }
        return *this;
    }

    static Value unique_id(uint32_t v) noexcept {
        Value r;
        r.kind_ = ValueKind::UniqueId;
        r.u32_ = v;
        return r;
    }
    static Value int64(int64_t v) noexcept {
        Value r;
        r.kind_ = ValueKind::Int64;
        r.i64_ = v;
        return r;
    }
    static Value float64(double v) noexcept {
        Value r;
        r.kind_ = ValueKind::Float64;
        r.f64_ = v;
        return r;
    }
    static Value string(std::string_view text);
    // A String holding the JSON text of an object that the engine wrote,
    // such as a node of a path. It reads, compares and prints as that text;
    // only a caller that hands results out looks at is_object_text(), to
    // give an object where a plain text of the same characters stays text.
    static Value object_text(std::string_view json) {
        Value r = string(json);
        r.object_text_ = true;
        return r;
    }
    // A String of `size` bytes that `fill(char* bytes)` writes in place
    // (not called for an empty one). The block is left uninitialised until
    // then, so a reader can pour a long text straight into it rather than
    // build it elsewhere first and hold it twice.
    template <class Fill>
    static Value string_filled(size_t size, Fill&& fill) {
        Value r = string_uninitialised(size);
        if (size > 0) fill(r.str_->data());
        return r;
    }
    static Value boolean(bool v) noexcept {
        Value r;
        r.kind_ = ValueKind::Boolean;
        r.b_ = v;
        return r;
    }
    // `days` counts from 1970-01-01 in the proleptic Gregorian calendar.
    static Value date(int32_t days) noexcept {
        Value r;
        r.kind_ = ValueKind::DateTime;
        r.days_ = days;
        return r;
    }
    static Value null() noexcept { return Value(); }
    static Value absent() noexcept {
        Value r;
        r.kind_ = ValueKind::Absent;
        return r;
    }

    ValueKind kind() const noexcept { return kind_; }
    bool is_null() const noexcept { return kind_ == ValueKind::Null; }
    bool is_absent() const noexcept { return kind_ == ValueKind::Absent; }
    bool is_object_text() const noexcept { return object_text_; }
    // The same value without the mark of object_text(): a value that is
    // stored reads back as the text it is, the same before and after the
    // graph is saved, whoever reads it.
    Value without_object_mark() && noexcept {
        object_text_ = false;
        return std::move(*this);
    }
    // Starts loading the out-of-line text of a String, for readers that
    // compare many scattered values.
    void prefetch_payload() const noexcept {
        if (kind_ == ValueKind::String) __builtin_prefetch(str_);
    }
    bool is_number() const noexcept {
        return kind_ == ValueKind::UniqueId || kind_ == ValueKind::Int64 ||
               kind_ == ValueKind::Float64;
    }

    // Payload accessors: the caller has checked kind().
    uint32_t as_unique_id() const noexcept { return u32_; }
    int64_t as_int64() const noexcept { return i64_; }
    double as_float64() const noexcept { return f64_; }
    bool as_bool() const noexcept { return b_; }
    int32_t as_date_days() const noexcept { return days_; }
    std::string_view as_string() const noexcept {
        return std::string_view(str_->data(), str_->size);
    }

    // Strict equality: same kind and equal payload (Float64 by IEEE equality).
    bool eq(const Value& other) const noexcept;
    // The same kind and payload bits: a Float64 bit for bit (-0.0 is not
    // 0.0), a String the very same text block, which holds the same
    // characters for as long as either Value lives. Cheaper than eq for
    // texts, as it never reads the characters. Every Value starts with the
    // whole payload zeroed, so the bits beyond a narrow payload agree.
    bool identical(const Value& other) const noexcept {
        return kind_ == other.kind_ && i64_ == other.i64_;
    }
    // Hash consistent with eq(): every NaN alike, -0.0 as 0.0.
    size_t hash() const noexcept;

  private:
    struct StringRep {
        std::atomic<uint32_t> refs;
        uint32_t size;
        char* data() noexcept { return reinterpret_cast<char*>(this + 1); }
        const char* data() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    };

    // A String with room for `size` bytes whose contents are still to be
    // written; refuses more than 4 GiB.
    static Value string_uninitialised(size_t size);

    void retain() const noexcept {
        if (kind_ == ValueKind::String) str_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept {
        if (kind_ == ValueKind::String && str_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            ::operator delete(str_);
        }
    }

    union {
        uint32_t u32_;
        int64_t i64_;
        double f64_;
        bool b_;
        int32_t days_;
        StringRep* str_;
    };
    ValueKind kind_;
    // In the padding after the kind: the marker costs no room.
    bool object_text_ = false;
};

static_assert(sizeof(Value) == 16, "Value must stay two words");

// Functors for hash maps keyed by Value with strict equality.
struct ValueHash {
    size_t operator()(const Value& v) const noexcept { return v.hash(); }
};
struct ValueEq {
    bool operator()(const Value& a, const Value& b) const noexcept { return a.eq(b); }
};

}  // namespace tw
