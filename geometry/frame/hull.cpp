#include "geometry/frame/hull.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pymethods.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pysub.hpp"
#include "engine/runtime/small_fraction.hpp"
#include "geometry/frame/exact.hpp"
#include "geometry/frame/frame.hpp"

namespace merido {

namespace {

// ---- hashing points consistently with == ----
//
// Two numbers that == calls equal have the same nearest float, whichever way
// == decides (exactly, or through floats for an int met by a float), because
// every conversion to the nearest float is correctly rounded. So the nearest
// float, with -0.0 taken as 0.0, is a hash that equal numbers share; NaN,
// equal to nothing, may hash anyhow.

std::optional<double> number_key(const PyValue& v) {
  double d;
  switch (v.kind()) {
    case PyKind::Bool: d = v.as_bool() ? 1.0 : 0.0; break;
    case PyKind::Int: d = static_cast<double>(v.as_int()); break;
    case PyKind::BigInt: d = mpz_to_nearest_double(v.as_big_int()); break;
    case PyKind::Float: d = v.as_float(); break;
    case PyKind::Fraction: d = py_fraction_to_f64(v); break;
    default: return std::nullopt;
  }
  if (d == 0.0) d = 0.0;
  if (std::isnan(d)) d = 0.0;
  return d;
}

std::uint64_t mix(std::uint64_t h, std::uint64_t x) {
  h ^= x + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  return h;
}

// The table slot of a hash: every bit of it stirred into the low bits that the
// mask keeps. The doubles of whole numbers end in long runs of zero bits, which
// mix() alone leaves in the low bits, so that a million integer points would
// crowd into a few runs of slots and each probe would walk them.
std::uint64_t slot_hash(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

// The hash of a number, or of a tuple or list of numbers; nothing for any
// other value.
std::optional<std::uint64_t> point_hash(const PyValue& v) {
  if (auto d = number_key(v)) return mix(1, std::bit_cast<std::uint64_t>(*d));
  if (!v.is_tuple() && !v.is_list()) return std::nullopt;
  const std::vector<PyValue>& items = v.is_tuple() ? v.tuple_items() : v.list_items();
  std::uint64_t h = mix(v.is_tuple() ? 2 : 3, items.size());
  for (const PyValue& x : items) {
    const auto d = number_key(x);
    if (!d) return std::nullopt;
    h = mix(h, std::bit_cast<std::uint64_t>(*d));
  }
  return h;
}

// half_chain natively: the points as the doubles of the orientation's float
// filter (under one scale for all of them, for magnitudes near either end of
// the float range), the chain as their positions, and the steps of the
// counted loop (1 for the length test, 8 for each turn and its comparison)
// taken at the end. A turn the doubles leave open is decided on the points'
// decimals as integers. Nothing when a point is not one the filter reads, when
// a turn stays undecided, or when the budget cannot take the steps: the
// counted loop then runs from the start, nothing having changed.
std::optional<PyValue> native_half_chain(const PyValue& seq) {
  if (!frame::native_stretches || !seq.is_list()) return std::nullopt;
  const std::vector<PyValue>& items = seq.list_items();
  std::vector<std::pair<double, double>> raw;
  raw.reserve(items.size());
  double largest = 0.0;
  for (const PyValue& item : items) {
    const auto p = filter_point(item);
    if (!p) return std::nullopt;
    raw.push_back(*p);
    largest = std::max({largest, std::fabs(p->first), std::fabs(p->second)});
  }
  const FilterScale scale(largest);
  // Each point's scaled doubles and their magnitudes with half the filter's
  // allowance, so that a turn's bound is four sums and two products (as
  // bounded_sign forms it, up to the rounding of the bound).
  struct Plain {
    double x, y, mx, my;
  };
  std::vector<Plain> xy;
  xy.reserve(raw.size());
  const double half_floor = scale.floor() / 2.0;
  for (const auto& [x, y] : raw) {
    const double sx = scale.of(x), sy = scale.of(y);
    xy.push_back({sx, sy, std::fabs(sx) + half_floor, std::fabs(sy) + half_floor});
  }
  // The points' decimals, read when a turn is left open by the doubles.
  std::vector<std::optional<std::pair<Decimal, Decimal>>> decimals;
  const auto decimal = [&](std::size_t i) -> const std::pair<Decimal, Decimal>& {
    if (decimals.empty()) decimals.resize(raw.size());
    if (!decimals[i]) decimals[i].emplace(decimal_of(raw[i].first), decimal_of(raw[i].second));
    return *decimals[i];
  };
  std::vector<std::size_t> chain;
  chain.reserve(xy.size());
  std::uint64_t steps = 0;
  for (std::size_t j = 0; j < xy.size(); ++j) {
    const Plain& b = xy[j];
    for (;;) {
      steps += kOperatorSteps;  // 2 <= len(chain)
      if (chain.size() < 2) break;
      // The points are distinct, so no two of a triple are equal.
      const std::size_t io = chain[chain.size() - 2], ia = chain.back();
      const Plain& o = xy[io];
      const Plain& a = xy[ia];
      const double det = (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
      const double bound = (a.mx + o.mx) * (b.my + o.my) + (a.my + o.my) * (b.mx + o.mx);
      int turn;
      if (std::fabs(det) > 8.0 * 0x1p-53 * bound && bound >= 0x1p-960 && bound <= DBL_MAX) {
        turn = det > 0.0 ? 1 : -1;
      } else {
        const auto& [dox, doy] = decimal(io);
        const auto& [dax, day] = decimal(ia);
        const auto& [dbx, dby] = decimal(j);
        const std::optional<int> exact = decimal_sign({dox, doy, dax, day, dbx, dby});
        if (!exact) return std::nullopt;
        turn = *exact;
      }
      steps += kOrientationSteps + kOperatorSteps;  // the turn, and turn <= 0
      if (turn > 0) break;
      chain.pop_back();
    }
    chain.push_back(j);
  }
  if (!frame::take_work(steps)) return std::nullopt;
  std::vector<PyValue> kept;
  kept.reserve(chain.size());
  for (const std::size_t j : chain) kept.push_back(items[j]);
  return py_list_new(std::move(kept));
}

// One half of the hull: walks seq in order and keeps a chain of left turns,
// removing the middle point of every right turn and of every straight run
// (orientation <= 0), so that collinear boundary points never become corners.
PyResult half_chain(const PyValue& seq) {
  if (std::optional<PyValue> chain = native_half_chain(seq)) return std::move(*chain);
  const PyValue chain = py_list_new({});
  const PyValue two = PyValue::from_int(2);
  const PyValue before_last = PyValue::from_int(-2);
  const PyValue last = PyValue::from_int(-1);
  PyIter it = TRY(py_iter(seq));
  while (std::optional<PyValue> p = py_iter_next(it)) {
    // while len(chain) >= 2 and xcross(chain[-2], chain[-1], p) <= 0: pop
    for (;;) {
      const PyValue size = TRY(py_len(chain));
      if (!py_truthy(TRY(py_le(two, size)))) break;
      // Only the sign of the turn matters; the comparison with 0 is one step.
      const int turn = TRY(xcross_sign(TRY(py_getitem(chain, before_last)), TRY(py_getitem(chain, last)), *p));
      TRY(work_tick());
      if (turn > 0) break;
      TRY(py_call_method(chain, "pop", {}));
    }
    const std::array<PyValue, 1> args{*p};
    TRY(py_call_method(chain, "append", args));
  }
  return chain;
}

// sorted(set(points)) for a list of tuples of two floats, none of them NaN,
// found on the doubles: a stable sort by x, then y (the order py_sorted gives
// such tuples, -0.0 equal to 0.0), after which equal points stand together in
// input order and the first of each run is the one set() keeps. Nothing for
// any other list. Neither set() nor sorted() takes a work step.
std::optional<PyValue> sorted_distinct_float_pairs(const PyValue& points) {
  if (!frame::native_stretches || !points.is_list()) return std::nullopt;
  const std::vector<PyValue>& items = points.list_items();
  struct Key {
    double x, y;
    std::uint32_t at;
  };
  std::vector<Key> keys;
  keys.reserve(items.size());
  for (const PyValue& p : items) {
    if (!p.is_tuple() || p.tuple_items().size() != 2) return std::nullopt;
    const PyValue& x = p.tuple_items()[0];
    const PyValue& y = p.tuple_items()[1];
    if (!x.is_float() || !y.is_float() || std::isnan(x.as_float()) || std::isnan(y.as_float())) return std::nullopt;
    keys.push_back({x.as_float(), y.as_float(), static_cast<std::uint32_t>(keys.size())});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });
  std::vector<PyValue> kept;
  kept.reserve(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (k > 0 && keys[k].x == keys[k - 1].x && keys[k].y == keys[k - 1].y) continue;
    kept.push_back(items[keys[k].at]);
  }
  return py_list_new(std::move(kept));
}

}  // namespace

PyResult distinct_set(const PyValue& iterable) {
  std::vector<PyValue> items = TRY(py_iter_collect(iterable));
  std::vector<std::uint64_t> hashes;
  hashes.reserve(items.size());
  for (const PyValue& v : items) {
    const auto h = point_hash(v);
    if (!h) return py_set_new(py_distinct_values(std::move(items)));
    hashes.push_back(*h);
  }
  // Equal items share a hash, so the kept items that an item could equal are
  // all in its bucket: the same items are kept as by comparing with all.
  // An open-addressed table of the kept items' positions, probed linearly:
  // every kept item with the same hash lies on the probe path of an item.
  std::vector<PyValue> kept;
  kept.reserve(items.size());
  std::size_t size = 16;
  while (size < 2 * items.size()) size *= 2;
  const std::size_t mask = size - 1;
  std::vector<std::size_t> slots(size, 0);  // a kept position + 1; 0 for an empty slot
  std::vector<std::uint64_t> kept_hashes;
  kept_hashes.reserve(items.size());
  for (std::size_t k = 0; k < items.size(); ++k) {
    const std::uint64_t h = hashes[k];
    std::size_t at = static_cast<std::size_t>(slot_hash(h)) & mask;
    bool seen = false;
    for (; slots[at] != 0; at = (at + 1) & mask) {
      const std::size_t j = slots[at] - 1;
      if (kept_hashes[j] == h && py_eq(kept[j], items[k])) {
        seen = true;
        break;
      }
    }
    if (seen) continue;
    slots[at] = kept.size() + 1;
    kept_hashes.push_back(h);
    kept.push_back(std::move(items[k]));
  }
  return py_set_new(std::move(kept));
}

PyResult monotone_chain_hull(const PyValue& points) {
  // 1. The distinct points in ascending (x, y) order.
  PyValue pts;
  if (std::optional<PyValue> sorted = sorted_distinct_float_pairs(points)) {
    pts = std::move(*sorted);
  } else {
    pts = TRY(py_sorted(TRY(distinct_set(points)), false));
  }
  // 2. Too few for a hull: the points as they are.
  if (py_truthy(TRY(py_lt(TRY(py_len(pts)), PyValue::from_int(3))))) return pts;
  // 3. The half-chain builder is a function value made for this call; it
  // captures nothing.
  const PyValue half = py_function_new([](std::span<const PyValue> args) -> PyResult {
    if (args.size() != 1) return PyError::type("monotone_chain_hull_nested1() takes 1 positional argument");
    return half_chain(args[0]);
  });
  // 4. The lower chain from the smallest point to the largest, the upper one
  // back again.
  const std::array<PyValue, 1> forward{pts};
  const PyValue lower = TRY(py_call(half, forward));
  const frame::Values backward{TRY(py_reversed(pts))};
  const PyValue upper = TRY(py_call(half, backward));
  // 5. Each chain ends where the other begins: without their last items they
  // hold every corner once, starting at the smallest point.
  const PyValue lower_part = TRY(py_getslice(lower, std::nullopt, -1, std::nullopt));
  const PyValue upper_part = TRY(py_getslice(upper, std::nullopt, -1, std::nullopt));
  return py_add(lower_part, upper_part);
}

}  // namespace merido
