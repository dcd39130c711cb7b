"""The polygon_area procedure in CPython, for comparing speeds.

The same steps as the compiled procedure: the point reader, the polygon
validator with its exact segment tests on the decimals as written, the
shoelace area and edge lengths, the 12-digit rounding of the outputs and the
check by trapezoids. Run it directly to time one answer for the 400-vertex
polygon of bench/polygons_bench.cpp:

    python3 bench/python/polygons.py
"""

import math
import time
from fractions import Fraction


# ---- the frame's helpers ----

def to_fraction(x):
    if isinstance(x, float):
        return Fraction(repr(float(x)))
    return Fraction(x)


def read_points_2d(values, name, minimum, maximum):
    vals = []
    for v in values:
        f = float(v)
        if not math.isfinite(f):
            raise ValueError(name + " must be a finite number")
        vals.append(f)
    if len(vals) % 2 != 0:
        raise ValueError(name + ": give an x and a y for every point (an even count of numbers)")
    pts = [(vals[i], vals[i + 1]) for i in range(0, len(vals), 2)]
    if len(pts) < minimum:
        raise ValueError(name + ": needs at least " + str(minimum) + " points")
    if maximum is not None and maximum < len(pts):
        raise ValueError(name + ": allows at most " + str(maximum) + " points")
    return pts


def _xcross(o, a, b):
    ox, oy = to_fraction(o[0]), to_fraction(o[1])
    ax, ay = to_fraction(a[0]), to_fraction(a[1])
    bx, by = to_fraction(b[0]), to_fraction(b[1])
    return (ax - ox) * (by - oy) - (ay - oy) * (bx - ox)


def on_segment(p, a, b):
    if _xcross(a, b, p) != 0:
        return False
    if not (min(a[0], b[0]) <= p[0] <= max(a[0], b[0])):
        return False
    return min(a[1], b[1]) <= p[1] <= max(a[1], b[1])


def segments_intersect(p1, p2, p3, p4):
    d1 = _xcross(p3, p4, p1)
    d2 = _xcross(p3, p4, p2)
    d3 = _xcross(p1, p2, p3)
    d4 = _xcross(p1, p2, p4)
    if ((d1 > 0 and d2 < 0) or (d1 < 0 and d2 > 0)) and ((d3 > 0 and d4 < 0) or (d3 < 0 and d4 > 0)):
        return True
    if d1 == 0 and on_segment(p1, p3, p4):
        return True
    if d2 == 0 and on_segment(p2, p3, p4):
        return True
    if d3 == 0 and on_segment(p3, p1, p2):
        return True
    if d4 == 0 and on_segment(p4, p1, p2):
        return True
    return False


def shoelace_area(pts):
    n = len(pts)
    terms = []
    for i in range(n):
        j = (i + 1) % n
        terms.append(pts[i][0] * pts[j][1] - pts[j][0] * pts[i][1])
    return math.fsum(terms) / 2


def edge_lengths(pts, closed):
    n = len(pts)
    edges = n if closed else n - 1
    return math.fsum(math.dist(pts[i], pts[(i + 1) % n]) for i in range(edges))


def validate_polygon(points, name):
    n = len(points)
    if n < 3:
        raise ValueError(name + ": a polygon needs at least 3 vertices")
    if len(set(points)) != n:
        raise ValueError(name + ": a vertex is repeated")
    if 400 < n:
        raise ValueError(name + ": at most 400 vertices")
    for i in range(n):
        a, b = points[i], points[(i + 1) % n]
        for j in range(i + 1, n):
            if (j + 1) % n == i or j == (i + 1) % n:
                continue
            c, d = points[j], points[(j + 1) % n]
            if segments_intersect(a, b, c, d):
                raise ValueError(name + ": the polygon is not simple (edges %d and %d meet)" % (i + 1, j + 1))
    for i in range(n):
        p, q, r = points[i - 1], points[i], points[(i + 1) % n]
        if _xcross(p, q, r) == 0 and (q[0] - p[0]) * (r[0] - q[0]) + (q[1] - p[1]) * (r[1] - q[1]) < 0:
            raise ValueError(name + ": the polygon is not simple (an edge doubles back)")
    if shoelace_area(points) == 0:
        raise ValueError(name + ": the polygon has zero area")
    return None


def round_outputs(v):
    if isinstance(v, float) and math.isfinite(v):
        return float(format(v, ".12g")) + 0.0
    return v


def rel_diff(a, b):
    if a is None or b is None:
        return 0.0 if a is None and b is None else 1.0
    return abs(a - b) / max(1.0, abs(a), abs(b))


# ---- polygon_area ----

def polygon_area(points):
    pts = read_points_2d(points, "points", 3, None)
    validate_polygon(pts, "points")
    signed = shoelace_area(pts)
    area = abs(signed)
    perimeter = edge_lengths(pts, True)
    orientation = "counterclockwise" if 0 < signed else "clockwise"
    return {"area": area, "perimeter": perimeter, "orientation": orientation}


def check_polygon_area(inputs, outputs):
    pts = read_points_2d(inputs["points"], "points", 3, None)
    n = len(pts)
    trapezoids = []
    for i in range(n):
        j = (i + 1) % n
        (xi, yi), (xj, yj) = pts[i], pts[j]
        trapezoids.append((xj - xi) * (yi + yj))
    a = -math.fsum(trapezoids) / 2
    scale = math.fsum([abs(x) + abs(y) for (x, y) in pts]) ** 2 / n
    e_area = abs(outputs["area"] - abs(a)) / max(1.0, abs(a), scale * 1e-6)
    lengths = []
    for i in range(n):
        j = (i + 1) % n
        (xi, yi), (xj, yj) = pts[i], pts[j]
        lengths.append(math.hypot(xj - xi, yj - yi))
    p = math.fsum(lengths)
    e_perimeter = rel_diff(outputs["perimeter"], p)
    expected = "counterclockwise" if 0 < a else "clockwise"
    e_orientation = 0.0 if outputs["orientation"] == expected else 1.0
    return max(e_area, e_perimeter, e_orientation)


def answer(points):
    """Binding, solve, rounding and check, as one request is answered."""
    outputs = {k: round_outputs(v) for k, v in polygon_area(points).items()}
    residual = check_polygon_area({"points": points}, outputs)
    return outputs, residual


def ring(n):
    """The benchmark's polygon: n vertices of the circle of radius 1e6 around
    the origin, counterclockwise, rounded to whole coordinates."""
    pts = []
    for k in range(n):
        t = 2.0 * math.pi * k / n
        pts += [float(round(1e6 * math.cos(t))), float(round(1e6 * math.sin(t)))]
    return pts


if __name__ == "__main__":
    points = ring(400)
    best = None
    for _ in range(3):
        started = time.perf_counter()
        outputs, residual = answer(points)
        elapsed = time.perf_counter() - started
        best = elapsed if best is None else min(best, elapsed)
    print("polygon_area, 400 vertices: %s, residual %r" % (outputs, residual))
    print("best of 3: %.3f s" % best)
