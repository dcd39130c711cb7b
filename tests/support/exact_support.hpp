// Exact references of the plane tests. decimal_rational is the exact rational
// of a double's shortest round-trip decimal text, computed independently of
// the engine (std::to_chars, then the digits and the exponent read here): the
// value an input point stands for when it is written as that decimal.
// smallest_circle is the smallest enclosing circle of a few such points, by
// brute force over the circles on two and through three of them.
#pragma once

#include <gmpxx.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace merido::test {

inline mpq_class decimal_rational(double x) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific).ptr;
  const std::string s(text, end);
  const std::size_t e = s.find('e');
  std::string digits;
  int places = 0;
  bool after_point = false;
  for (std::size_t i = 0; i < e; ++i) {
    if (s[i] == '.') {
      after_point = true;
    } else {
      digits += s[i];
      if (after_point) ++places;
    }
  }
  const int exponent = std::atoi(s.c_str() + e + 1) - places;
  mpz_class ten_power;
  mpz_ui_pow_ui(ten_power.get_mpz_t(), 10, static_cast<unsigned long>(exponent < 0 ? -exponent : exponent));
  mpq_class q{mpz_class(digits)};
  if (exponent >= 0) {
    q *= ten_power;
  } else {
    q /= ten_power;
  }
  q.canonicalize();
  return q;
}

using ExactPoint = std::pair<mpq_class, mpq_class>;

// Twice the signed area of the triangle o, a, b, exactly: positive when it
// turns counterclockwise.
inline mpq_class turn(const ExactPoint& o, const ExactPoint& a, const ExactPoint& b) {
  return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}

// The strictly convex hull, counterclockwise (monotone chain, exactly).
inline std::vector<ExactPoint> exact_hull(std::vector<ExactPoint> p) {
  std::sort(p.begin(), p.end());
  p.erase(std::unique(p.begin(), p.end()), p.end());
  if (p.size() < 3) return p;
  std::vector<ExactPoint> h(2 * p.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && sgn(turn(h[k - 2], h[k - 1], p[i])) <= 0) --k;
    h[k++] = p[i];
  }
  for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && sgn(turn(h[k - 2], h[k - 1], p[i])) <= 0) --k;
    h[k++] = p[i];
  }
  h.resize(k - 1);
  return h;
}

// A circle with its squared radius, exactly.
struct ExactCircle {
  mpq_class x, y, r2;
};

// The smallest of the circles on two and through three of the points that
// holds them all (the points are not all equal). Cubic in the count, for a
// handful of points.
inline ExactCircle smallest_circle(const std::vector<ExactPoint>& p) {
  std::vector<ExactCircle> candidates;
  for (std::size_t i = 0; i < p.size(); ++i) {
    for (std::size_t j = i + 1; j < p.size(); ++j) {
      const mpq_class dx = p[i].first - p[j].first, dy = p[i].second - p[j].second;
      candidates.push_back({(p[i].first + p[j].first) / 2, (p[i].second + p[j].second) / 2, (dx * dx + dy * dy) / 4});
      for (std::size_t k = j + 1; k < p.size(); ++k) {
        const mpq_class bx = p[j].first - p[i].first, by = p[j].second - p[i].second;
        const mpq_class cx = p[k].first - p[i].first, cy = p[k].second - p[i].second;
        const mpq_class d = 2 * (bx * cy - by * cx);
        if (d == 0) continue;
        const mpq_class ux = (cy * (bx * bx + by * by) - by * (cx * cx + cy * cy)) / d;
        const mpq_class uy = (bx * (cx * cx + cy * cy) - cx * (bx * bx + by * by)) / d;
        candidates.push_back({p[i].first + ux, p[i].second + uy, ux * ux + uy * uy});
      }
    }
  }
  std::optional<ExactCircle> best;
  for (const ExactCircle& c : candidates) {
    bool holds = true;
    for (const auto& q : p) {
      const mpq_class dx = q.first - c.x, dy = q.second - c.y;
      holds = holds && dx * dx + dy * dy <= c.r2;
    }
    if (holds && (!best || c.r2 < best->r2)) best = c;
  }
  return *best;
}

}  // namespace merido::test
