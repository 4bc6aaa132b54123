// The aggregates of RETURN and WITH, by their kind in the aggregate table.
// Each reads its first argument once per row of the group, in row order;
// Null values are skipped.
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/hash_map.h"
#include "datatypes/value_compare.h"
#include "datatypes/value_kinds.h"
#include "graph/cypher/execute/bound_variable.h"
#include "graph/cypher/execute/functions.h"
#include "graph/cypher/execute/identity_key.h"
#include "graph/cypher/execute/key_parts.h"
#include "graph/cypher/execute/list_text.h"
#include "graph/cypher/execute/value_reader.h"
#include "graph/expr/aggregate_names.h"

namespace tw::cypher {
namespace {

const Value kNull;

const Expression& first_argument(const expr::FunctionCall& call) {
    if (call.args.empty()) fail(call.name + "() needs an argument");
    return call.args[0];
}

using SeenTexts = HashSet<std::string, TextHash, TextEq>;

// Whether count() and collect() take a row, and under which DISTINCT key
// (identity_key.h): a node the variable stands for while the node lives; a
// relationship or path it stands for (only count() asks for these: they
// have no value to collect); else a value that is not Null. `value` is read
// only when needed.
class PresenceTest {
  public:
    PresenceTest(const CypherExecutor& executor, const Expression& argument, bool with_bindings)
        : executor_(executor),
          argument_(argument),
          variable_(argument.get_if<expr::Variable>()),
          with_bindings_(with_bindings),
          reader_(executor, argument) {}

    // Fills `key` (when `keyed`) and `value` (when `wants_value`).
    bool present(const ResultRow& row, bool keyed, bool wants_value, std::string& key,
                 const Value*& value) {
        value = &kNull;
        if (variable_) {
            const BoundVariable bound = bound_variable(row, variable_->name);
            if (bound && (bound.node || with_bindings_)) {
                if (!is_present(executor_.graph(), bound)) return false;
                if (bound.node && wants_value) value = &reader_.read(row);
                if (keyed) append_binding_key(row, variable_->name, key);
                return true;
            }
        }
        value = &reader_.read(row);
        if (value->is_null() || value->is_absent()) return false;
        if (keyed) append_identity_key(argument_, row, *value, key);
        return true;
    }

  private:
    const CypherExecutor& executor_;
    const Expression& argument_;
    const expr::Variable* variable_;
    bool with_bindings_;
    ValueReader reader_;
};

// What every group of one aggregate item shares: the call and the reading
// of its argument. Rows are fed one at a time, so one reader serves all.
class AggregateInput {
  public:
    AggregateInput(const CypherExecutor& executor, const expr::FunctionCall& call,
                   bool with_bindings)
        : call(call),
          star(first_argument(call).get_if<expr::Star>() != nullptr),
          presence(executor, call.args[0], with_bindings),
          reader(executor, call.args[0]) {}

    const expr::FunctionCall& call;
    const bool star;
    PresenceTest presence;
    ValueReader reader;
    std::string key;  // reused for each row's DISTINCT key
};

// The running state of one aggregate over one group, fed the group's rows
// in order.
class Accumulator {
  public:
    virtual ~Accumulator() = default;
    virtual void add(AggregateInput& input, const ResultRow& row) = 0;
    // The argument's value, read by the caller; never for a bare variable,
    // whose binding decides.
    virtual void add_value(AggregateInput& input, const Value& value) = 0;
    virtual Value result() = 0;
};

// count() and collect(): rows whose argument is present (PresenceTest),
// with DISTINCT the first of each key.
class PresentRows : public Accumulator {
  protected:
    // The value of a present row that DISTINCT lets through, else nullptr.
    const Value* take(AggregateInput& input, const ResultRow& row, bool wants_value) {
        input.key.clear();
        const Value* value = nullptr;
        if (!input.presence.present(row, input.call.distinct, wants_value, input.key, value)) {
            return nullptr;
        }
        if (input.call.distinct && !seen_.insert(input.key).second) return nullptr;
        return value;
    }
    const Value* take_value(AggregateInput& input, const Value& value) {
        if (value.is_null() || value.is_absent()) return nullptr;
        if (!input.call.distinct) return &value;
        // A number, boolean or date seen before has the same text: its bits
        // tell without writing the text.
        if (value.kind() != ValueKind::String) {
            const std::pair<uint8_t, uint64_t> bits{static_cast<uint8_t>(value.kind()),
                                                    payload_bits(value)};
            if (!seen_bits_.insert(bits).second) return nullptr;
        }
        input.key.clear();
        append_text_part(value, input.key);
        return seen_.insert(input.key).second ? &value : nullptr;
    }

  private:
    static uint64_t payload_bits(const Value& value) {
        switch (value.kind()) {
            case ValueKind::UniqueId:
                return value.as_unique_id();
            case ValueKind::Int64:
                return static_cast<uint64_t>(value.as_int64());
            case ValueKind::Float64:
                return std::bit_cast<uint64_t>(value.as_float64());
            case ValueKind::Boolean:
                return value.as_bool();
            default:
                return static_cast<uint32_t>(value.as_date_days());
        }
    }

    SeenTexts seen_;
    HashSet<std::pair<uint8_t, uint64_t>> seen_bits_;
};

class Count final : public PresentRows {
  public:
    void add(AggregateInput& input, const ResultRow& row) override {
        count_ += input.star || take(input, row, false);
    }
    void add_value(AggregateInput& input, const Value& value) override {
        count_ += input.star || take_value(input, value);
    }
    Value result() override { return Value::int64(count_); }

  private:
    int64_t count_ = 0;
};

class Collect final : public PresentRows {
  public:
    void add(AggregateInput& input, const ResultRow& row) override {
        if (const Value* value = take(input, row, true)) items_.push_back(*value);
    }
    void add_value(AggregateInput& input, const Value& value) override {
        if (take_value(input, value)) items_.push_back(value);
    }
    Value result() override { return write_list_text(items_); }

  private:
    std::vector<Value> items_;
};

// sum, avg and std: the numbers among the argument's values, in row order;
// integers become doubles, texts and other kinds are skipped. DISTINCT drops
// a number whose bit pattern came before (2 and 2.0 are one, 0.0 and -0.0
// two).
class Numbers : public Accumulator {
  public:
    void add(AggregateInput& input, const ResultRow& row) override {
        add_value(input, input.reader.read(row));
    }
    void add_value(AggregateInput& input, const Value& value) override {
        if (!value.is_number()) return;
        const double x = double_of(value);
        if (input.call.distinct && !seen_.insert(std::bit_cast<uint64_t>(x)).second) return;
        take(x);
    }

  protected:
    virtual void take(double x) = 0;

  private:
    HashSet<uint64_t> seen_;
};

// Added in row order from negative zero, so a sum of -0.0 alone stays -0.0.
class Sum : public Numbers {
  protected:
    void take(double x) override {
        total_ += x;
        ++count_;
    }
    double total_ = -0.0;
    int64_t count_ = 0;
};

class SumResult final : public Sum {
  public:
    Value result() override { return count_ ? Value::float64(total_) : Value::int64(0); }
};

class Mean final : public Sum {
  public:
    Value result() override {
        return count_ ? Value::float64(total_ / static_cast<double>(count_)) : Value::null();
    }
};

// The sample standard deviation: the mean first, then the squares of the
// differences, each added in row order.
class StandardDeviation final : public Numbers {
  public:
    Value result() override {
        if (numbers_.size() < 2) return Value::null();
        const auto n = static_cast<double>(numbers_.size());
        double total = -0.0;
        for (double x : numbers_) total += x;
        const double mean = total / n;
        double squares = -0.0;
        for (double x : numbers_) squares += (x - mean) * (x - mean);
        return Value::float64(std::sqrt(squares / (n - 1)));
    }

  protected:
    void take(double x) override { numbers_.push_back(x); }

  private:
    std::vector<double> numbers_;
};

bool is_nan(const Value& value) {
    return value.kind() == ValueKind::Float64 && std::isnan(value.as_float64());
}

// The first value that no later one beats (`Wanted`: Less for the minimum).
// Values that cannot be ordered against the current one leave it in place;
// NaN is passed over unless nothing else came.
template <Ordering Wanted>
class Extreme final : public Accumulator {
  public:
    void add(AggregateInput& input, const ResultRow& row) override {
        add_value(input, input.reader.read(row));
    }
    void add_value(AggregateInput&, const Value& value) override {
        if (value.is_null() || value.is_absent()) return;
        if (is_nan(value)) {
            if (!nan_) nan_ = value;
        } else if (!best_ || beats(value, *best_)) {
            best_ = value;
        }
    }
    Value result() override {
        if (best_) return *best_;
        return nan_ ? *nan_ : Value::null();
    }

  private:
    static bool beats(const Value& value, const Value& best) {
        // Two integers, the common case, need no general comparison.
        if (value.kind() == ValueKind::Int64 && best.kind() == ValueKind::Int64) {
            return Wanted == Ordering::Less ? value.as_int64() < best.as_int64()
                                            : value.as_int64() > best.as_int64();
        }
        return compare_values(value, best) == Wanted;
    }

    std::optional<Value> best_;
    std::optional<Value> nan_;
};

template <class T>
std::unique_ptr<Accumulator> make() {
    return std::make_unique<T>();
}

using MakeAccumulator = std::unique_ptr<Accumulator> (*)();

MakeAccumulator find_accumulator(std::string_view lower_name) {
    const AggregateName* row = find_aggregate_name(lower_name, AggregateLanguage::Cypher);
    if (!row) return nullptr;
    switch (row->kind) {
        case AggregateKind::Count:
            return make<Count>;
        case AggregateKind::Sum:
            return make<SumResult>;
        case AggregateKind::Mean:
            return make<Mean>;
        case AggregateKind::Min:
            return make<Extreme<Ordering::Less>>;
        case AggregateKind::Max:
            return make<Extreme<Ordering::Greater>>;
        case AggregateKind::StandardDeviation:
            return make<StandardDeviation>;
        case AggregateKind::Collect:
            return make<Collect>;
    }
    return nullptr;
}

// Only count() counts bound edges and paths: collect() has no value for them.
bool counts_bindings(MakeAccumulator make_accumulator) {
    return make_accumulator == make<Count>;
}

}  // namespace

bool counts_as_present(const CypherExecutor& executor, const Expression& argument,
                       const ResultRow& row) {
    PresenceTest test(executor, argument, true);
    std::string key;
    const Value* value = nullptr;
    return test.present(row, false, false, key, value);
}

Value evaluate_aggregate(const CypherExecutor& executor, const expr::FunctionCall& call,
                         GroupRows rows) {
    const MakeAccumulator make_accumulator = find_accumulator(function_lookup_name(call.name));
    if (!make_accumulator) fail("Unknown aggregate function: " + call.name);
    AggregateInput input(executor, call, counts_bindings(make_accumulator));
    const std::unique_ptr<Accumulator> accumulator = make_accumulator();
    for (const ResultRow* row : rows) {
        poll_cancellation();
        accumulator->add(input, *row);
    }
    return accumulator->result();
}

struct GroupedAggregate::State {
    MakeAccumulator make_accumulator;
    AggregateInput input;
    std::vector<std::unique_ptr<Accumulator>> groups;

    Accumulator& of(size_t group);
};

GroupedAggregate::GroupedAggregate(const CypherExecutor& executor, const Expression& expression) {
    const auto* call = expression.get_if<expr::FunctionCall>();
    if (!call) return;
    const MakeAccumulator make_accumulator = find_accumulator(function_lookup_name(call->name));
    if (!make_accumulator) return;
    state_ = std::make_unique<State>(State{
        make_accumulator, AggregateInput(executor, *call, counts_bindings(make_accumulator)), {}});
}

GroupedAggregate::~GroupedAggregate() = default;
GroupedAggregate::GroupedAggregate(GroupedAggregate&&) noexcept = default;

Accumulator& GroupedAggregate::State::of(size_t group) {
    if (group < groups.size()) [[likely]]
        return *groups[group];
    while (groups.size() <= group) groups.push_back(make_accumulator());
    return *groups[group];
}

void GroupedAggregate::add(size_t group, const ResultRow& row) {
    state_->of(group).add(state_->input, row);
}

void GroupedAggregate::add_value(size_t group, const Value& argument) {
    state_->of(group).add_value(state_->input, argument);
}

const Expression& GroupedAggregate::argument() const {
    return state_->input.call.args[0];
}

Value GroupedAggregate::result(size_t group) {
    return state_->of(group).result();
}

}  // namespace tw::cypher
