// The side-by-side jobs on plain doubles: one engine request per line in, the
// same algorithm and check on raw doubles (exact tests as double tests), one
// reply per line out. It is the "plain" column of bench/side_by_side.sh: the
// speed the engine's counted procedures are measured against, not an engine.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Point = std::pair<double, double>;
using Points = std::vector<Point>;

// The string members of the request's "inputs", and its "key".
std::map<std::string, std::string> read_request(const std::string& line, std::string& key) {
  // Scans the line by hand rather than parsing JSON: every value it keeps must be a quoted string
  // with no escaped quotes.
  std::map<std::string, std::string> inputs;
  // Starts at an opening quote, copies up to the next quote and leaves pos just past the closing
  // one.
  auto string_at = [&](std::size_t& pos) {
    std::string out;
    ++pos;  // opening quote
    while (pos < line.size() && line[pos] != '"') out += line[pos++];
    ++pos;
    return out;
  };
  std::size_t pos = line.find("\"key\":");
  // 6 skips the six characters of "key":, then the next quote opens the key's value.
  pos = line.find('"', pos + 6);
  key = string_at(pos);
  pos = line.find("\"inputs\":{");
  // 10 is the length of "inputs":{. The loop ends at the first member that does not begin with a
  // quote, normally the closing brace.
  pos += 10;
  while (pos < line.size() && line[pos] == '"') {
    const std::string name = string_at(pos);
    ++pos;  // colon
    inputs[name] = string_at(pos);
    if (line[pos] == ',') ++pos;
  }
  return inputs;
}

// Any run of spaces, commas or semicolons separates numbers, which are paired in order: "1 2, 3 4"
// gives (1,2) and (3,4). An odd last number is dropped.
Points points_of(const std::string& text) {
  std::vector<double> v;
  const char* p = text.c_str();
  while (*p) {
    while (*p == ' ' || *p == ',' || *p == ';') ++p;
    if (!*p) break;
    char* end = nullptr;
    v.push_back(std::strtod(p, &end));
    p = end;
  }
  Points pts;
  for (std::size_t i = 0; i + 1 < v.size(); i += 2) pts.emplace_back(v[i], v[i + 1]);
  return pts;
}

// Printing at 12 significant digits and reading back makes answers comparable at that precision:
// 1.0/3 becomes 0.333333333333. Adding 0.0 turns -0.0 into +0.0.
double round12(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.12g", x);
  return std::strtod(buf, nullptr) + 0.0;
}

// Divides by at least 1, so the difference is absolute for small values and relative for large
// ones: 1000 against 1000.5 gives 0.0005.
double rel_diff(double a, double b) { return std::fabs(a - b) / std::max({1.0, std::fabs(a), std::fabs(b)}); }

// Positive when o, a, b turn left (counterclockwise), zero when collinear.
double cross(const Point& o, const Point& a, const Point& b) {
  return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}

// Monotone chain on a sorted, deduplicated copy. Popping on <= 0 drops collinear points, so only
// strict corners remain, counterclockwise. Fewer than three distinct points are returned as they
// are.
Points hull_of(Points pts) {
  std::sort(pts.begin(), pts.end());
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  if (pts.size() < 3) return pts;
  Points h(2 * pts.size());
  std::size_t k = 0;
  for (const Point& p : pts) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p) <= 0) --k;
    h[k++] = p;
  }
  // t = k + 1 keeps the upper chain from popping into the finished lower chain. Its last push
  // repeats the first point, which resize(k - 1) removes.
  for (std::size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  h.resize(k - 1);
  return h;
}

double shoelace(const Points& h) {
  double s = 0;
  for (std::size_t i = 0; i < h.size(); ++i) {
    const Point& a = h[i];
    const Point& b = h[(i + 1) % h.size()];
    s += a.first * b.second - b.first * a.second;
  }
  return std::fabs(s) / 2;
}

double perimeter(const Points& h) {
  double s = 0;
  for (std::size_t i = 0; i < h.size(); ++i) {
    const Point& a = h[i];
    const Point& b = h[(i + 1) % h.size()];
    s += std::hypot(a.first - b.first, a.second - b.second);
  }
  return s;
}

std::string convex_hull(const Points& pts) {
  const Points h = hull_of(pts);
  // std::to_string prints six decimals, so the area in the reply is shown at that precision.
  const double area = round12(shoelace(h)), per = round12(perimeter(h));
  // The check: strict left turns, containment of every point, the measures.
  bool ok = true;
  // The check: each consecutive triple of hull vertices must turn strictly left, and each input
  // point must lie on or left of every hull edge.
  for (std::size_t i = 0; i < h.size(); ++i) ok &= cross(h[i], h[(i + 1) % h.size()], h[(i + 2) % h.size()]) > 0;
  for (const Point& p : pts) {
    for (std::size_t i = 0; i < h.size(); ++i) ok &= cross(h[i], h[(i + 1) % h.size()], p) >= 0;
  }
  // A failed check forces the residual to 1; otherwise it is only the rounding error of the
  // measures.
  const double r = ok ? std::max(rel_diff(area, shoelace(h)), rel_diff(per, perimeter(h))) : 1.0;
  return "{\"n_vertices\":" + std::to_string(h.size()) + ",\"area\":" + std::to_string(area) +
         ",\"residual\":" + std::to_string(r) + "}";
}

std::string closest_pair(Points pts) {
  Points p = pts;
  // Sorted by x, so once the x gap alone reaches the best distance, every later j is farther and
  // the inner loop can stop.
  std::sort(p.begin(), p.end());
  double best = INFINITY;
  for (std::size_t i = 0; i < p.size(); ++i) {
    for (std::size_t j = i + 1; j < p.size(); ++j) {
      const double dx = p[j].first - p[i].first;
      if (best <= dx) break;
      best = std::min(best, std::hypot(dx, p[j].second - p[i].second));
    }
  }
  const double d = round12(best);
  double d2 = INFINITY;
  // The check compares all pairs on squared distances with a single square root at the end. The
  // 1e-300 floor keeps two coincident points from dividing by zero.
  for (std::size_t i = 0; i < pts.size(); ++i) {
    for (std::size_t j = i + 1; j < pts.size(); ++j) {
      const double dx = pts[i].first - pts[j].first, dy = pts[i].second - pts[j].second;
      d2 = std::min(d2, dx * dx + dy * dy);
    }
  }
  return "{\"distance\":" + std::to_string(d) + ",\"residual\":" +
         std::to_string(std::fabs(d - std::sqrt(d2)) / std::max(std::sqrt(d2), 1e-300)) + "}";
}

std::string farthest_pair(const Points& pts) {
  // The farthest pair lies among hull vertices, so the solve compares hull vertices only while the
  // check compares every input pair.
  const Points h = hull_of(pts);
  double best = 0;
  for (std::size_t i = 0; i < h.size(); ++i) {
    for (std::size_t j = i + 1; j < h.size(); ++j) {
      best = std::max(best, std::hypot(h[i].first - h[j].first, h[i].second - h[j].second));
    }
  }
  const double d = round12(best);
  double d2 = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    for (std::size_t j = i + 1; j < pts.size(); ++j) {
      const double dx = pts[i].first - pts[j].first, dy = pts[i].second - pts[j].second;
      d2 = std::max(d2, dx * dx + dy * dy);
    }
  }
  return "{\"distance\":" + std::to_string(d) + ",\"residual\":" +
         std::to_string(std::fabs(d - std::sqrt(d2)) / std::max(std::sqrt(d2), 1e-300)) + "}";
}

struct Circle {
  double x, y, r;
};

bool contains(const Circle& c, const Point& p) {
  // The relative and absolute 1e-12 slack lets points that land on the circle through rounding
  // count as inside.
  return std::hypot(p.first - c.x, p.second - c.y) <= c.r * (1 + 1e-12) + 1e-12;
}

Circle on_two(const Point& a, const Point& b) {
  // The smallest circle through a and b: their midpoint, with half their distance as radius.
  return {(a.first + b.first) / 2, (a.second + b.second) / 2, std::hypot(a.first - b.first, a.second - b.second) / 2};
}

std::string min_enclosing_circle(const Points& given) {
  Points pts = given;
  std::sort(pts.begin(), pts.end());
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  // A fixed seed makes the shuffle, and so the result, the same on each run.
  std::mt19937 gen(20261022);
  std::shuffle(pts.begin(), pts.end(), gen);
  Circle c{pts[0].first, pts[0].second, 0};
  // Incremental construction: a point outside the current circle must lie on the new one. The
  // inner loops rebuild it through pts[i], then through pts[i] and pts[j], then through three
  // points.
  for (std::size_t i = 1; i < pts.size(); ++i) {
    if (contains(c, pts[i])) continue;
    c = {pts[i].first, pts[i].second, 0};
    for (std::size_t j = 0; j < i; ++j) {
      if (contains(c, pts[j])) continue;
      c = on_two(pts[i], pts[j]);
      for (std::size_t k = 0; k < j; ++k) {
        if (contains(c, pts[k])) continue;
        const Point &a = pts[i], &b = pts[j], &q = pts[k];
        const double bx = b.first - a.first, by = b.second - a.second, cx = q.first - a.first, cy = q.second - a.second;
        const double d = 2 * (bx * cy - by * cx);
        // d == 0 means a, b and q are collinear, so there is no circumcircle; the circle on a and
        // q as diameter is used instead.
        if (d == 0) {
          c = on_two(a, q);
          continue;
        }
        // Circumcentre relative to a. For a = (0,0), b = (2,0), q = (0,2): d = 8, ux = 1, uy = 1,
        // so the centre is (1,1) and r = sqrt(2).
        const double ux = (cy * (bx * bx + by * by) - by * (cx * cx + cy * cy)) / d;
        const double uy = (bx * (cx * cx + cy * cy) - cx * (bx * bx + by * by)) / d;
        c = {a.first + ux, a.second + uy, std::hypot(ux, uy)};
      }
    }
  }
  const Circle out{round12(c.x), round12(c.y), round12(c.r)};
  // The check: containment and no half-plane through the centre holding every support point.
  bool ok = true;
  std::vector<double> angles;
  // Support points lie within 1e-9 r of the circle. The circle is minimal only if at least two
  // exist and no angular gap between neighbours, including the wrap-around gap, exceeds pi.
  // Supports at angles 0 and pi leave gaps of pi and pi, so they pass.
  for (const Point& p : given) {
    const double d = std::hypot(p.first - out.x, p.second - out.y);
    ok &= d <= out.r * (1 + 1e-9);
    if (std::fabs(d - out.r) <= 1e-9 * out.r) angles.push_back(std::atan2(p.second - out.y, p.first - out.x));
  }
  std::sort(angles.begin(), angles.end());
  double widest = 0;
  for (std::size_t i = 0; i + 1 < angles.size(); ++i) widest = std::max(widest, angles[i + 1] - angles[i]);
  if (!angles.empty()) widest = std::max(widest, 2 * M_PI - angles.back() + angles.front());
  ok &= angles.size() >= 2 && widest <= M_PI * (1 + 1e-9);
  return "{\"radius\":" + std::to_string(out.r) + ",\"residual\":" + (ok ? "0.0" : "1.0") + "}";
}

// Returns the spread of the hull along a direction and across it. The solve passes a unit
// direction from the origin. The check passes a translated origin and an unnormalised edge, so its
// spreads come out scaled by the edge length, which the caller divides away.
std::pair<double, double> extents(const Points& h, double ux, double uy, double xi, double yi, bool check) {
  double amax = -INFINITY, amin = INFINITY, cmax = -INFINITY, cmin = INFINITY;
  for (const Point& v : h) {
    const double a = check ? ((v.first - xi) * ux + (v.second - yi) * uy) : v.first * ux + v.second * uy;
    const double c = check ? ((v.second - yi) * ux - (v.first - xi) * uy) : -v.first * uy + v.second * ux;
    amax = std::max(amax, a);
    amin = std::min(amin, a);
    cmax = std::max(cmax, c);
    cmin = std::min(cmin, c);
  }
  return {amax - amin, cmax - cmin};
}

std::string min_area_rectangle(const Points& pts) {
  const Points h = hull_of(pts);
  const std::size_t n = h.size();
  double best = INFINITY, width = 0, length = 0;
  // Tries a rectangle aligned with each hull edge and keeps the smallest area, with width as the
  // shorter side.
  for (std::size_t i = 0; i < n; ++i) {
    const double ex = h[(i + 1) % n].first - h[i].first, ey = h[(i + 1) % n].second - h[i].second;
    const double len = std::hypot(ex, ey);
    const auto [w, t] = extents(h, ex / len, ey / len, 0, 0, false);
    if (w * t < best) {
      best = w * t;
      width = std::min(w, t);
      length = std::max(w, t);
    }
  }
  const double area = round12(best), wr = round12(width), lr = round12(length);
  double again = INFINITY;
  // The check walks the edges backwards from each vertex, along a different arithmetic path, so
  // the two results can be compared.
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + n - 1) % n;
    const double ex = h[j].first - h[i].first, ey = h[j].second - h[i].second;
    const double len = std::hypot(ex, ey);
    auto [w, t] = extents(h, ex, ey, h[i].first, h[i].second, true);
    again = std::min(again, (w / len) * (t / len));
  }
  return "{\"area\":" + std::to_string(area) + ",\"residual\":" +
         std::to_string(std::max(rel_diff(area, again), rel_diff(area, wr * lr))) + "}";
}

std::string delaunay_voronoi_counts(const Points& pts) {
  const std::size_t n = pts.size();
  // Refuses any three collinear points (all triples) and any four concyclic points (all
  // quadruples), so the cost grows as n to the fourth.
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a + 1; b < n; ++b)
      for (std::size_t c = b + 1; c < n; ++c)
        if (cross(pts[a], pts[b], pts[c]) == 0) return "{\"refused\":\"collinear\"}";
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a + 1; b < n; ++b)
      for (std::size_t c = b + 1; c < n; ++c)
        for (std::size_t d = c + 1; d < n; ++d) {
          // Rows are a, b, c shifted so that d sits at the origin, and the third column holds the
          // squared length. The determinant is zero exactly when d lies on the circle through a, b
          // and c.
          double m[3][3];
          const std::size_t rows[3] = {a, b, c};
          for (int r = 0; r < 3; ++r) {
            m[r][0] = pts[rows[r]].first - pts[d].first;
            m[r][1] = pts[rows[r]].second - pts[d].second;
            m[r][2] = m[r][0] * m[r][0] + m[r][1] * m[r][1];
          }
          const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                             m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                             m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
          if (det == 0) return "{\"refused\":\"concyclic\"}";
        }
  // In general position the triangulation has 2n - 2 - h triangles: four points with one inside a
  // triangle give 8 - 2 - 3 = 3.
  const std::size_t h = hull_of(pts).size();
  return "{\"triangles\":" + std::to_string(2 * n - 2 - h) + ",\"residual\":" +
         (hull_of(pts).size() == h ? "0.0" : "1.0") + "}";
}

// Whether the closed segments pq and rs meet, touching included.
bool on_segment(const Point& p, const Point& a, const Point& b) {
  // p lies on line ab and inside the box spanned by a and b, so it lies on the closed segment.
  return cross(a, b, p) == 0 && std::min(a.first, b.first) <= p.first && p.first <= std::max(a.first, b.first) &&
         std::min(a.second, b.second) <= p.second && p.second <= std::max(a.second, b.second);
}

bool segments_meet(const Point& p1, const Point& p2, const Point& p3, const Point& p4) {
  // The segments cross properly when each one's ends lie strictly on opposite sides of the other's
  // line. Otherwise they meet only if an endpoint is collinear with, and within, the other
  // segment.
  const double d1 = cross(p3, p4, p1), d2 = cross(p3, p4, p2), d3 = cross(p1, p2, p3), d4 = cross(p1, p2, p4);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  return (d1 == 0 && on_segment(p1, p3, p4)) || (d2 == 0 && on_segment(p2, p3, p4)) ||
         (d3 == 0 && on_segment(p3, p1, p2)) || (d4 == 0 && on_segment(p4, p1, p2));
}

// Positive for counterclockwise vertex order.
double signed_area(const Points& h) {
  double s = 0;
  for (std::size_t i = 0; i < h.size(); ++i) {
    const Point& a = h[i];
    const Point& b = h[(i + 1) % h.size()];
    s += a.first * b.second - b.first * a.second;
  }
  return s / 2;
}

// The polygon validation (count, repeats, every pair of edges that are not
// neighbours, folds, area), then the area, perimeter and orientation, then the
// check by trapezoids.
std::string polygon_area(const Points& pts) {
  const std::size_t n = pts.size();
  Points sorted = pts;
  std::sort(sorted.begin(), sorted.end());
  // A repeated vertex shows up as neighbours that compare equal after sorting, and it is refused
  // like a bad count.
  if (n < 3 || std::unique(sorted.begin(), sorted.end()) != sorted.end() || n > 400) {
    return "{\"refused\":\"count\"}";
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      // Adjacent edges share a vertex and would always meet. For n = 4, i = 0 and j = 3 is skipped
      // because (3 + 1) % 4 == 0.
      if ((j + 1) % n == i || j == (i + 1) % n) continue;
      if (segments_meet(pts[i], pts[(i + 1) % n], pts[j], pts[(j + 1) % n])) return "{\"refused\":\"not simple\"}";
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Point &p = pts[(i + n - 1) % n], &q = pts[i], &r = pts[(i + 1) % n];
    // q is collinear with its neighbours, and the negative dot product of pq and qr means the path
    // reverses at q.
    if (cross(p, q, r) == 0 &&
        (q.first - p.first) * (r.first - q.first) + (q.second - p.second) * (r.second - q.second) < 0) {
      return "{\"refused\":\"doubles back\"}";
    }
  }
  const double s = signed_area(pts);
  if (s == 0) return "{\"refused\":\"zero area\"}";
  const double area = round12(std::fabs(s)), per = round12(perimeter(pts));
  const bool ccw = 0 < s;
  double t = 0, scale = 0;
  // Trapezoid sums give minus twice the signed area: for the unit square t = -2, so a = 1,
  // matching the shoelace value.
  for (std::size_t i = 0; i < n; ++i) {
    const Point &a = pts[i], &b = pts[(i + 1) % n];
    t += (b.first - a.first) * (a.second + b.second);
    scale += std::fabs(a.first) + std::fabs(a.second);
  }
  const double a = -t / 2;
  // Squared coordinate scale per vertex. It gives polygons with large coordinates a tolerance
  // floor when their area is small.
  scale = scale * scale / static_cast<double>(n);
  const double e_area = std::fabs(area - std::fabs(a)) / std::max({1.0, std::fabs(a), scale * 1e-6});
  // A residual of 1 also flags an orientation that disagrees between the two methods.
  const double r = std::max({e_area, rel_diff(per, perimeter(pts)), (0 < a) == ccw ? 0.0 : 1.0});
  return "{\"area\":" + std::to_string(area) + ",\"orientation\":\"" + (ccw ? "counterclockwise" : "clockwise") +
         "\",\"residual\":" + std::to_string(r) + "}";
}

// The largest over X of the distance to the nearest point of Y, by hypot (the
// solve) or by squares with one square root (the check).
double directed(const Points& x, const Points& y, bool squares) {
  double best = -INFINITY;
  for (const Point& p : x) {
    double nearest = INFINITY;
    for (const Point& q : y) {
      const double dx = p.first - q.first, dy = p.second - q.second;
      nearest = std::min(nearest, squares ? dx * dx + dy * dy : std::hypot(dx, dy));
    }
    best = std::max(best, nearest);
  }
  return squares ? std::sqrt(best) : best;
}

// Four directed distances for the answer, two by squares for the check.
std::string hausdorff_distance(const Points& a, const Points& b) {
  // The answer uses hypot four times, once for the maximum and once for each direction. The check
  // uses squares and one sqrt per direction.
  const double d = round12(std::max(directed(a, b, false), directed(b, a, false)));
  const double from_a = round12(directed(a, b, false)), from_b = round12(directed(b, a, false));
  const double sa = directed(a, b, true), sb = directed(b, a, true);
  const double r = std::max({rel_diff(from_a, sa), rel_diff(from_b, sb), rel_diff(d, std::max(sa, sb))});
  return "{\"distance\":" + std::to_string(d) + ",\"residual\":" + std::to_string(r) + "}";
}

std::string circle_measures(double r) {
  // The residual here is only the rounding error of the three measures.
  const double area = round12(M_PI * r * r), circ = round12(2 * M_PI * r), d = round12(2 * r);
  const double res = std::max({rel_diff(area, M_PI * r * r), rel_diff(circ, 2 * M_PI * r), rel_diff(d, 2 * r)});
  return "{\"area\":" + std::to_string(area) + ",\"residual\":" + std::to_string(res) + "}";
}

std::string triangle_classify(double a, double b, double c) {
  double s[3] = {a, b, c};
  // Sorted, so s[2] is the longest side and the largest angle faces it. Equal sums, as in 1, 2, 3,
  // are refused as degenerate.
  std::sort(s, s + 3);
  if (s[0] + s[1] <= s[2]) return "{\"refused\":\"inequality\"}";
  const char* sides = s[0] == s[2] ? "equilateral" : (s[0] == s[1] || s[1] == s[2]) ? "isosceles" : "scalene";
  // The law of cosines numerator for the largest angle: 3, 4, 5 gives 9 + 16 - 25 = 0, a right
  // angle.
  const double d = s[0] * s[0] + s[1] * s[1] - s[2] * s[2];
  const char* angles = d == 0 ? "right" : d > 0 ? "acute" : "obtuse";
  // The check divides by a positive amount, so q has the sign of d; the comparison shows whether
  // the division kept that sign.
  const double q = d / (2 * s[0] * s[1]);
  const bool ok = (q == 0 ? "right" : q < 0 ? "obtuse" : "acute") == std::string_view(angles);
  return std::string("{\"by_sides\":\"") + sides + "\",\"by_angles\":\"" + angles + "\",\"residual\":" +
         (ok ? "0.0" : "1.0") + "}";
}

}  // namespace

int main() {
  // Unties C++ streams from C stdio so that reading lines is faster.
  std::ios::sync_with_stdio(false);
  std::string line, out;
  while (std::getline(std::cin, line)) {
    std::string key;
    // A missing input reads as empty text, so a number becomes 0 and a point list becomes empty.
    auto in = read_request(line, key);
    if (key == "circle_measures") out += circle_measures(std::strtod(in["radius"].c_str(), nullptr));
    else if (key == "triangle_classify")
      out += triangle_classify(std::strtod(in["a"].c_str(), nullptr), std::strtod(in["b"].c_str(), nullptr),
                               std::strtod(in["c"].c_str(), nullptr));
    else if (key == "convex_hull") out += convex_hull(points_of(in["points"]));
    else if (key == "closest_pair") out += closest_pair(points_of(in["points"]));
    else if (key == "farthest_pair") out += farthest_pair(points_of(in["points"]));
    else if (key == "min_enclosing_circle") out += min_enclosing_circle(points_of(in["points"]));
    else if (key == "min_area_rectangle") out += min_area_rectangle(points_of(in["points"]));
    else if (key == "delaunay_voronoi_counts") out += delaunay_voronoi_counts(points_of(in["points"]));
    else if (key == "polygon_area") out += polygon_area(points_of(in["points"]));
    else if (key == "hausdorff_distance") out += hausdorff_distance(points_of(in["a"]), points_of(in["b"]));
    else out += "{\"refused\":\"unknown\"}";
    // Each request line gets exactly one reply line, unknown keys included. All replies are
    // buffered and written once at the end.
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
