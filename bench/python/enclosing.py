"""The hull and enclosing-shape procedures written plainly in Python, timed at
the same input sizes as bench/enclosing_bench.cpp (solve, rounding and check;
no request parsing). Run by hand: python3 bench/python/enclosing.py
"""
import itertools
import math
import random
import time
from fractions import Fraction


def read_points_2d(values, name, lo, hi):
    vals = [float(v) for v in values]
    for v in vals:
        if not math.isfinite(v):
            raise ValueError(name + " must be a finite number")
    if len(vals) % 2:
        raise ValueError(name + ": give an x and a y for every point (an even count of numbers)")
    pts = [(vals[i], vals[i + 1]) for i in range(0, len(vals), 2)]
    if len(pts) < lo:
        raise ValueError(f"{name}: needs at least {lo} points")
    if hi is not None and len(pts) > hi:
        raise ValueError(f"{name}: allows at most {hi} points")
    return pts


def to_fraction(x):
    return Fraction(repr(float(x))) if isinstance(x, float) else Fraction(x)


def xcross(o, a, b):
    ox, oy, ax, ay, bx, by = map(to_fraction, (o[0], o[1], a[0], a[1], b[0], b[1]))
    return (ax - ox) * (by - oy) - (ay - oy) * (bx - ox)


def monotone_chain_hull(points):
    pts = sorted(set(points))
    if len(pts) < 3:
        return pts

    def half(seq):
        chain = []
        for p in seq:
            while len(chain) >= 2 and xcross(chain[-2], chain[-1], p) <= 0:
                chain.pop()
            chain.append(p)
        return chain

    lower, upper = half(pts), half(reversed(pts))
    return lower[:-1] + upper[:-1]


def shoelace_area(p):
    n = len(p)
    return math.fsum(p[i][0] * p[(i + 1) % n][1] - p[(i + 1) % n][0] * p[i][1] for i in range(n)) / 2


def edge_lengths(p, closed):
    n = len(p)
    return math.fsum(math.dist(p[i], p[(i + 1) % n]) for i in range(n if closed else n - 1))


def rel_diff(a, b):
    return abs(a - b) / max(1.0, abs(a), abs(b))


def max_rel_diff(pairs):
    return max((rel_diff(a, b) for a, b in pairs), default=0.0)


def round_outputs(d):
    return {k: (float(format(v, ".12g")) + 0.0 if isinstance(v, float) and math.isfinite(v) else v)
            for k, v in d.items()}


def convex_hull(points):
    pts = read_points_2d(points, "points", 3, 5000)
    hull = monotone_chain_hull(pts)
    if len(hull) < 3:
        raise ValueError("all points are collinear (or fewer than 3 distinct): the hull has no area")
    return {"hull": [[x, y] for x, y in hull], "n_vertices": len(hull),
            "area": abs(shoelace_area(hull)), "perimeter": edge_lengths(hull, True)}


def check_convex_hull(inputs, outputs):
    pts = read_points_2d(inputs["points"], "points", 3, 5000)
    hull = [tuple(v) for v in outputs["hull"]]
    distinct = set(pts)
    if outputs["n_vertices"] != len(hull) or len(hull) < 3:
        return False
    if any(v not in distinct for v in hull) or hull[0] != min(hull):
        return False
    h = len(hull)
    turns = [xcross(hull[i], hull[(i + 1) % h], hull[(i + 2) % h]) for i in range(h)]
    if any(t <= 0 for t in turns):
        return False
    for p in distinct:
        if any(xcross(hull[i], hull[(i + 1) % h], p) < 0 for i in range(h)):
            return False
    return max_rel_diff([(outputs["area"], abs(shoelace_area(hull))),
                         (outputs["perimeter"], edge_lengths(hull, True))])


def min_area_rectangle(points):
    hull = monotone_chain_hull(read_points_2d(points, "points", 3, 5000))
    if len(hull) < 3:
        raise ValueError("the points are collinear: the enclosing rectangle has no area")
    best, n = None, len(hull)
    for i in range(n):
        ex = hull[(i + 1) % n][0] - hull[i][0]
        ey = hull[(i + 1) % n][1] - hull[i][1]
        L = math.hypot(ex, ey)
        ux, uy = ex / L, ey / L
        along = [x * ux + y * uy for x, y in hull]
        across = [(-x) * uy + y * ux for x, y in hull]
        w = max(along) - min(along)
        h = max(across) - min(across)
        if best is None or w * h < best[0]:
            best = (w * h, min(w, h), max(w, h))
    return {"area": best[0], "width": best[1], "length": best[2]}


def check_min_area_rectangle(inputs, outputs):
    hull = monotone_chain_hull(read_points_2d(inputs["points"], "points", 3, 5000))
    best = float("inf")
    for i in range(len(hull)):
        ex = hull[i - 1][0] - hull[i][0]
        ey = hull[i - 1][1] - hull[i][1]
        L = math.hypot(ex, ey)
        along = [((x - hull[i][0]) * ex + (y - hull[i][1]) * ey) / L for x, y in hull]
        across = [((y - hull[i][1]) * ex - (x - hull[i][0]) * ey) / L for x, y in hull]
        best = min(best, (max(along) - min(along)) * (max(across) - min(across)))
    return max_rel_diff([(outputs["area"], best), (outputs["area"], outputs["width"] * outputs["length"])])


def delaunay_voronoi_counts(points):
    pts = read_points_2d(points, "points", 3, 25)
    if len(set(pts)) != len(pts):
        raise ValueError("a point is repeated")
    exact = [(to_fraction(x), to_fraction(y)) for x, y in pts]
    for a, b, c in itertools.combinations(exact, 3):
        if (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) == 0:
            raise ValueError("three points are collinear: not in general position")
    for a, b, c, d in itertools.combinations(exact, 4):
        m = [(p[0] - d[0], p[1] - d[1], (p[0] - d[0]) ** 2 + (p[1] - d[1]) ** 2) for p in (a, b, c)]
        det = (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
               - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
               + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))
        if det == 0:
            raise ValueError("four points are concyclic: the Delaunay triangulation is not unique")
    n, h = len(pts), len(monotone_chain_hull(pts))
    return {"triangles": 2 * n - 2 - h, "edges": 3 * n - 3 - h, "hull_vertices": h,
            "voronoi_vertices": 2 * n - 2 - h, "unbounded_cells": h}


def check_delaunay_voronoi_counts(inputs, outputs):
    n = len(inputs["points"]) // 2
    h = outputs["hull_vertices"]
    return ((n - outputs["edges"]) + (outputs["triangles"] + 1) == 2
            and 3 * outputs["triangles"] + h == 2 * outputs["edges"]
            and outputs["voronoi_vertices"] == outputs["triangles"]
            and outputs["unbounded_cells"] == h
            and h == len(monotone_chain_hull(read_points_2d(inputs["points"], "points", 3, 25))))


def contains(c, p):
    return math.hypot(p[0] - c[0], p[1] - c[1]) <= c[2] * (1 + 1e-12) + 1e-12


def circle3(a, b, c):
    bx, by, cx, cy = b[0] - a[0], b[1] - a[1], c[0] - a[0], c[1] - a[1]
    d = 2 * (bx * cy - by * cx)
    if d == 0:
        return None
    ux = (cy * (bx * bx + by * by) - by * (cx * cx + cy * cy)) / d
    uy = (bx * (cx * cx + cy * cy) - cx * (bx * bx + by * by)) / d
    return (a[0] + ux, a[1] + uy, math.hypot(ux, uy))


def min_enclosing_circle(points):
    pts = list(dict.fromkeys(read_points_2d(points, "points", 1, 2000)))
    random.Random(20261022).shuffle(pts)
    c = None
    for i, p in enumerate(pts):
        if c is not None and contains(c, p) is True:
            continue
        c = (p[0], p[1], 0.0)
        for j in range(i):
            q = pts[j]
            if contains(c, q) is True:
                continue
            c = ((p[0] + q[0]) / 2, (p[1] + q[1]) / 2, math.dist(p, q) / 2)
            for k in range(j):
                r = pts[k]
                if contains(c, r) is True:
                    continue
                t = circle3(p, q, r)
                if t is None:
                    a, b = max(((p, q), (p, r), (q, r)), key=lambda ab: math.dist(*ab))
                    t = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, math.dist(a, b) / 2)
                c = t
    return {"cx": c[0] + 0.0, "cy": c[1] + 0.0, "radius": c[2]}


def check_min_enclosing_circle(inputs, outputs):
    pts = read_points_2d(inputs["points"], "points", 1, 2000)
    c, r = (outputs["cx"], outputs["cy"]), outputs["radius"]
    if r == 0:
        return len(set(pts)) == 1
    if any([r * (1 + 1e-9) < math.dist(c, p) for p in pts]):
        return False
    angles = [math.atan2(p[1] - c[1], p[0] - c[0]) for p in pts if abs(math.dist(c, p) - r) <= 1e-9 * r]
    if len(angles) < 2:
        return False
    angles.sort()
    gaps = [angles[i + 1] - angles[i] for i in range(len(angles) - 1)] + [(2 * math.pi - angles[-1]) + angles[0]]
    return max(gaps) <= math.pi * (1 + 1e-9)


def scattered(n, seed):
    g = random.Random(seed)
    out = []
    for _ in range(n):
        out += [g.uniform(-100.0, 100.0), g.uniform(-100.0, 100.0)]
    return out


def timed(label, solve, check, points, repeat=3):
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        outputs = round_outputs(solve(points))
        residual = check({"points": points}, outputs)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print(f"{label:45s} {best * 1000:10.1f} ms   residual {residual!r}")


if __name__ == "__main__":
    # The shuffle of the smallest enclosing circle on the lengths 4 to 8.
    for n in range(4, 9):
        items = list(range(n))
        random.Random(20261022).shuffle(items)
        print("shuffle", n, items)
    timed("convex_hull 5000 scattered", convex_hull, check_convex_hull, scattered(5000, 20261022))
    timed("min_area_rectangle 5000 scattered", min_area_rectangle, check_min_area_rectangle,
          scattered(5000, 20261022))
    timed("min_enclosing_circle 2000 scattered", min_enclosing_circle, check_min_enclosing_circle,
          scattered(2000, 20261022))
    timed("delaunay_voronoi_counts 25 (i, i^2)", delaunay_voronoi_counts, check_delaunay_voronoi_counts,
          [c for k in range(25) for c in (float(k), float(k * k))])
    timed("delaunay_voronoi_counts 25 scattered", delaunay_voronoi_counts, check_delaunay_voronoi_counts,
          scattered(25, 20261022))
