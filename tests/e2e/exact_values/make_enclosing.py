#!/usr/bin/env python3
"""Requests of convex_polygon_intersection and delaunay_voronoi_counts near
their degeneracies, one a line, for the comparison of the shown values with
and without their float certificate (enclosing.req holds its output for the
default seed):

- pairs of convex polygons that touch at a vertex or along an edge (either
  direction), that share an edge, that overlap in a sliver between two edges
  a few units of their last place apart, a small polygon far from the
  origin inside or across a larger one there, squares that meet along a
  decimal line such as x = 0.3, and every kind at huge and tiny scales;
- point sets with three points nearly on one line or four nearly on one
  circle (off by a few units in the last place, or exactly on it as
  decimals), far from the origin, huge and tiny.

  make_enclosing.py [SEED] > enclosing.req
"""
import json
import math
import random
import sys


def text(points):
    return ", ".join(f"{repr(float(x))} {repr(float(y))}" for x, y in points)


def overlap(p, q):
    return json.dumps({"key": "convex_polygon_intersection", "inputs": {"p": text(p), "q": text(q)}, "target": None},
                      separators=(",", ":"))


def counts(points):
    return json.dumps({"key": "delaunay_voronoi_counts", "inputs": {"points": text(points)}, "target": None},
                      separators=(",", ":"))


def polygon(rng, n, cx, cy, r):
    angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(n))
    return [(cx + r * math.cos(t), cy + r * math.sin(t)) for t in angles]


def nudged(v, units):
    for _ in range(abs(units)):
        v = math.nextafter(v, math.inf if units > 0 else -math.inf)
    return v


def scaled(points, s, dx=0.0, dy=0.0):
    return [(x * s + dx, y * s + dy) for x, y in points]


def polygon_pairs(rng):
    square = [(0, 0), (1, 0), (1, 1), (0, 1)]
    pairs = [
        # Touching at a corner, along an edge in the other direction, sharing
        # an edge in the same direction.
        (square, [(1, 1), (2, 1), (2, 2), (1, 2)]),
        (square, [(1, 0), (2, 0), (2, 1), (1, 1)]),
        (square, [(0, 0), (1, 0), (0.5, -1)]),
        (square, [(0, 0), (1, 0), (1, 0.5)]),
        # Squares meeting along x = 0.3 as decimals.
        ([(0, 0), (0.3, 0), (0.3, 0.3), (0, 0.3)], [(0.3, 0), (0.6, 0), (0.6, 0.3), (0.3, 0.3)]),
        ([(0.1, 0.1), (0.3, 0.1), (0.3, 0.7), (0.1, 0.7)], [(0.3, 0.2), (0.9, 0.2), (0.9, 0.4), (0.3, 0.4)]),
        ([(0.1, 0.2), (0.7, 0.2), (0.7, 0.9)], [(0.1, 0.2), (0.7, 0.9), (0.1, 0.9)]),
    ]
    for _ in range(12):
        p = polygon(rng, rng.randint(3, 8), rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(1, 3))
        q = polygon(rng, rng.randint(3, 8), rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(1, 3))
        pairs.append((p, q))
        # A sliver: q moved across one of its edges by a few units in the
        # last place, or the same polygon moved along x a little.
        units = rng.choice([1, 2, 5, -1, -3])
        pairs.append((p, [(nudged(x, units), nudged(y, units)) for x, y in p]))
        pairs.append((p, [(x + 1e-9, y) for x, y in p]))
        # One vertex of q on an edge of p, as decimals.
        a, b = p[0], p[1]
        t = rng.choice([0.5, 0.25, 0.1])
        m = (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))
        pairs.append((p, [m, (m[0] + 1, m[1] - 2), (m[0] + 2, m[1] + 1)]))
    # A small polygon far from the origin, inside or across a larger one.
    for far in (1e4, 1e6, 1e8, 3e9):
        for size in (1e-2, 1e-4, 1e-6):
            cx, cy = far * rng.uniform(0.5, 1), far * rng.uniform(-1, 1)
            cx, cy = float(f"{cx:.6g}"), float(f"{cy:.6g}")
            small = [(float(f"{x:.15g}"), float(f"{y:.15g}")) for x, y in polygon(rng, rng.randint(3, 6), cx, cy, size)]
            big = [(float(f"{x:.15g}"), float(f"{y:.15g}")) for x, y in polygon(rng, 5, cx, cy, 40 * size)]
            across = [(x + size, y) for x, y in small]
            pairs += [(small, big), (big, small), (small, across)]
    # Huge and tiny scales of the first pairs.
    base = pairs[:10]
    for s in (1e150, 1e153, 1e155, 1e200, 1e-150, 1e-300, 1e-310):
        pairs += [(scaled(p, s), scaled(q, s)) for p, q in base[::3]]
    return pairs


def point_sets(rng):
    sets = []
    for _ in range(15):
        n = rng.randint(4, 12)
        pts = [(round(rng.uniform(-10, 10), 3), round(rng.uniform(-10, 10), 3)) for _ in range(n)]
        sets.append(pts)
        # Nearly collinear: a point a few units in the last place off the
        # line through two others, or on it as a decimal.
        a, b = pts[0], pts[1]
        m = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
        sets.append(pts[2:] + [a, b, (m[0], nudged(m[1], rng.choice([1, 3, -2])))])
        sets.append(pts[2:] + [a, b, (a[0] + 0.5 * (b[0] - a[0]) + 1e-11, m[1])])
        # Nearly concyclic: four points on a circle, one moved a little.
        cx, cy, r = rng.uniform(-5, 5), rng.uniform(-5, 5), rng.uniform(1, 5)
        circle = [(cx + r * math.cos(t), cy + r * math.sin(t)) for t in (0.3, 1.9, 3.7, 5.1)]
        circle[3] = (nudged(circle[3][0], rng.choice([1, 4, -3])), circle[3][1])
        sets.append(circle + [(cx + 0.1, cy - 0.2)])
        sets.append([(0, 0), (3, 0), (3, 4), (0, 4 + rng.choice([1e-12, 1e-15, 4e-16])), (1, 1.7)])
    for s, far in ((1, 1e8), (1e-5, 1e6), (1e100, 0), (1e-100, 0), (1e300, 0), (1e-300, 0)):
        for pts in sets[:10:2]:
            sets.append([(x * s + far, y * s + far) for x, y in pts])
    return sets


def main():
    seed = int(sys.argv[1]) if len(sys.argv) > 1 else 20261217
    rng = random.Random(seed)
    print(f"# convex_polygon_intersection and delaunay_voronoi_counts near their degeneracies"
          f" (make_enclosing.py {seed}): touching, shared edges, slivers, small far polygons,"
          f" near-collinear and near-concyclic points, huge and tiny scales.")
    for p, q in polygon_pairs(rng):
        print(overlap(p, q))
    for pts in point_sets(rng):
        print(counts(pts))


if __name__ == "__main__":
    main()
