/*
 * Tests the frame builders: fed TRY steps, tuple_of, list_of, result_dict and max_of must each
 * return the error of the first failing step, and with plain values they must build in argument
 * order, as repr shows.
 */
#include "geometry/frame/frame.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/runtime/pyrepr.hpp"

namespace merido {
namespace {

using namespace frame;

PyResult fails(std::string message) { return refuse(std::move(message)); }
// Builds a list of n ones; its size makes a leaked partial result visible to the sanitizer's leak
// checker.
PyResult big(std::int64_t n) { return py_list_new(std::vector<PyValue>(static_cast<std::size_t>(n), num(1.0))); }

// Each builder stops at its first failing step, with the items built before it
// released (the leak checker of the sanitizer build fails the test otherwise).
PyResult tuple_stopping_early() { return tuple_of({TRY(big(1000)), TRY(fails("second")), TRY(fails("third"))}); }
// Two steps succeed here, so the expected error is the third step's.
PyResult list_stopping_early() { return list_of({TRY(big(1000)), TRY(big(10)), TRY(fails("third"))}); }
PyResult dict_stopping_early() {
  return result_dict({{"a", TRY(big(1000))}, {"b", TRY(fails("second"))}, {"c", TRY(fails("third"))}});
}
PyResult max_stopping_early() { return max_of({TRY(big(3)), TRY(fails("second"))}); }

TEST(FrameBuilders, StopAtTheFirstFailingStepAndReleaseTheRest) {
  const struct {
    PyResult (*build)();
    std::string message;
  } rows[] = {
      {tuple_stopping_early, "second"},
      {list_stopping_early, "third"},
      {dict_stopping_early, "second"},
      {max_stopping_early, "second"},
  };
  for (const auto& row : rows) {
    const PyResult r = row.build();
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().message, row.message);
  }
}

TEST(FrameBuilders, BuildInOrder) {
  EXPECT_EQ(repr(tuple_of({num(1.0), integer(2), text("x")})), "(1.0, 2, 'x')");
  EXPECT_EQ(repr(list_of({})), "[]");
  // Keys keep their given order, not sorted order.
  EXPECT_EQ(repr(result_dict({{"b", integer(1)}, {"a", integer(2)}})), "{'b': 1, 'a': 2}");
  EXPECT_EQ(repr(result_dict({})), "{}");
  EXPECT_EQ(repr(max_of({integer(2), num(3.5), integer(1)}).value()), "3.5");
  // A single list argument is searched over its items, so the result is its smallest item, 2.
  EXPECT_EQ(repr(min_of({list_of({integer(4), integer(2)})}).value()), "2");
  const Values v{integer(7), num(0.5)};
  EXPECT_EQ(v.size(), 2u);
  EXPECT_EQ(repr(v[1]), "0.5");
}

}  // namespace
}  // namespace merido
