// Predicate evaluation: comparisons, connectives, null tests, IN and the
// text tests. Null is the smallest value and equal to itself.
#include "datatypes/overloaded.h"
#include "datatypes/value_compare.h"
#include "graph/cypher/executor/comparison.h"
#include "graph/cypher/executor/executor.h"

namespace tw::cypher {
namespace {

// Both sides must be strings, else the test is false. A null or numeric text or pattern therefore
// fails rather than giving null.
template <class Test>
bool text_test(const Value& text, const Value& pattern, Test test) {
    return text.kind() == ValueKind::String && pattern.kind() == ValueKind::String &&
           test(text.as_string(), pattern.as_string());
}

}  // namespace

// Yields a plain bool, with no unknown third value. Null handling rests on cypher_compare and
// values_equal. The group is handed to every nested evaluation so that aggregates inside a
// predicate read the group's rows.
bool CypherExecutor::evaluate_predicate(const Predicate& predicate, const ResultRow& row,
                                        const GroupRows* group) const {
    auto eval = [&](const Expression& e) { return evaluate(e, row, group); };
    auto decide = [&](const Predicate& p) { return evaluate_predicate(p, row, group); };
    return std::visit(Overloaded{
                          [&](const pred::Comparison& n) {
                              // The left operand is evaluated before the right, so any side
                              // effects or failures of evaluation happen in that order.
                              Value left = eval(n.left);
                              return cypher_compare(left, n.op, eval(n.right));
                          },
                          [&](const pred::And& n) { return decide(*n.left) && decide(*n.right); },
                          [&](const pred::Or& n) { return decide(*n.left) || decide(*n.right); },
                          [&](const pred::Not& n) { return !decide(*n.operand); },
                          [&](const pred::IsNull& n) { return eval(n.operand).is_null(); },
                          [&](const pred::IsNotNull& n) { return !eval(n.operand).is_null(); },
                          [&](const pred::In& n) {
                              // Each item is compared with values_equal and the loop stops at the
                              // first match. An empty list gives false, and items after a match
                              // are never evaluated.
                              const Value value = eval(n.expr);
                              for (const Expression& item : n.list) {
                                  if (values_equal(value, eval(item))) return true;
                              }
                              return false;
                          },
                          [&](const pred::StartsWith& n) {
                              Value text = eval(n.expr);
                              return text_test(text, eval(n.pattern), [](auto t, auto p) {
                                  // substr clamps to the text's length, so a pattern longer than
                                  // the text compares unequal and gives false. An empty pattern
                                  // matches every string.
                                  return t.substr(0, p.size()) == p;
                              });
                          },
                          [&](const pred::EndsWith& n) {
                              Value text = eval(n.expr);
                              return text_test(text, eval(n.pattern), [](auto t, auto p) {
                                  // The size check has to come first, because t.size() - p.size()
                                  // would wrap around when the pattern is longer. For t "graph"
                                  // and p "ph", substr(3) is "ph", which gives true.
                                  return t.size() >= p.size() && t.substr(t.size() - p.size()) == p;
                              });
                          },
                          [&](const pred::Contains& n) {
                              Value text = eval(n.expr);
                              return text_test(text, eval(n.pattern), [](auto t, auto p) {
                                  // An empty pattern is found at position 0, so every string
                                  // contains it.
                                  return t.find(p) != std::string_view::npos;
                              });
                          },
                          [](const pred::Exists&) -> bool { fail("EXISTS is not supported yet"); },
                      },
                      predicate.node);
}

}  // namespace tw::cypher
