"""The proximity queries written plainly in Python, timed at the same input
sizes as bench/proximity_bench.cpp (solve, rounding and check; no request
parsing). Run by hand: python3 bench/python/proximity.py

farthest_pair's check takes the largest square pair by pair (a generator), as
the C++ check does; a list of all 12.5 million squares would also answer in
CPython, but in several gigabytes.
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


def round_outputs(v):
    return float(format(v, ".12g")) + 0.0 if isinstance(v, float) and math.isfinite(v) else v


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


def closest_pair(points):
    pts = read_points_2d(points, "points", 2, 2000)
    P = sorted(pts)
    best = math.inf
    n = len(P)
    for i in range(n):
        xi, yi = P[i]
        for j in range(i + 1, n):
            dx = P[j][0] - xi
            if best <= dx:
                break
            d = math.hypot(dx, P[j][1] - yi)
            if d < best:
                best = d
    return {"distance": best}


def check_closest_pair(inputs, outputs):
    pts = read_points_2d(inputs["points"], "points", 2, 2000)
    d2 = min([(p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2 for p, q in itertools.combinations(pts, 2)])
    if d2 == 0:
        return float(outputs["distance"] != 0)
    return abs(outputs["distance"] - math.sqrt(d2)) / max(math.sqrt(d2), 1e-300)


def farthest_pair(points):
    pts = read_points_2d(points, "points", 2, 5000)
    candidates = monotone_chain_hull(pts) if 3 <= len(set(pts)) else sorted(set(pts))
    dists = [math.dist(a, b) for a, b in itertools.combinations(candidates, 2)]
    return {"distance": max(dists) if dists else 0.0}


def check_farthest_pair(inputs, outputs):
    pts = read_points_2d(inputs["points"], "points", 2, 5000)
    best = math.sqrt(max((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2 for a, b in itertools.combinations(pts, 2)))
    return abs(outputs["distance"] - best) / max(best, 1e-300)


def hausdorff_distance(a, b):
    A = read_points_2d(a, "a", 1, 1000)
    B = read_points_2d(b, "b", 1, 1000)

    def h(X, Y):
        return max([min([math.dist(p, q) for q in Y]) for p in X])

    return {"distance": max(h(A, B), h(B, A)), "from_a": h(A, B), "from_b": h(B, A)}


def check_hausdorff_distance(inputs, outputs):
    A = read_points_2d(inputs["a"], "a", 1, 1000)
    B = read_points_2d(inputs["b"], "b", 1, 1000)
    sa = math.sqrt(max([min([(p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2 for q in B]) for p in A]))
    sb = math.sqrt(max([min([(p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2 for q in A]) for p in B]))
    pairs = [(outputs["from_a"], sa), (outputs["from_b"], sb), (outputs["distance"], max(sa, sb))]
    return max(abs(x - r) / max(1.0, abs(x), abs(r)) for x, r in pairs)


def nearest_neighbor(px, py, points):
    q = (float(px), float(py))
    pts = read_points_2d(points, "points", 1, 100000)
    i = min(range(len(pts)), key=lambda k: ((pts[k][0] - q[0]) ** 2 + (pts[k][1] - q[1]) ** 2, k))
    return {"index": i + 1, "distance": math.dist(q, pts[i]), "nx": pts[i][0], "ny": pts[i][1]}


def check_nearest_neighbor(inputs, outputs):
    px, py = inputs["px"], inputs["py"]
    pts = read_points_2d(inputs["points"], "points", 1, 100000)
    i = outputs["index"] - 1
    if not (0 <= i and i < len(pts)):
        return 1.0
    if (outputs["nx"], outputs["ny"]) != pts[i]:
        return 1.0
    d2 = [(x - px) ** 2 + (y - py) ** 2 for x, y in pts]
    if d2[i] != min(d2) or d2.index(min(d2)) != i:
        return 1.0
    r = math.sqrt(d2[i])
    return abs(outputs["distance"] - r) / max(1.0, abs(outputs["distance"]), abs(r))


def answer(solve, check, **inputs):
    outputs = {k: round_outputs(v) for k, v in solve(**inputs).items()}
    residual = check(inputs, outputs)
    assert residual <= 1e-9, residual
    return outputs


def scattered(n, seed):
    rng = random.Random(seed)
    return [rng.randint(-1000000, 1000000) / 1000.0 for _ in range(2 * n)]


def on_parabola(n):
    return [c for k in range(n) for c in (float(k), float(k * k))]


def timed(label, run, repeat):
    best = math.inf
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    print(f"{label:36s} {best * 1000:10.1f} ms")


if __name__ == "__main__":
    timed("closest_pair 2000", lambda: answer(closest_pair, check_closest_pair, points=scattered(2000, 20)), 5)
    timed("farthest_pair 5000", lambda: answer(farthest_pair, check_farthest_pair, points=scattered(5000, 21)), 1)
    timed("farthest_pair 4472 convex",
          lambda: answer(farthest_pair, check_farthest_pair, points=on_parabola(4472)), 1)
    timed("hausdorff_distance 1000 x 1000",
          lambda: answer(hausdorff_distance, check_hausdorff_distance, a=scattered(1000, 22), b=scattered(1000, 23)),
          2)
    timed("nearest_neighbor 100000",
          lambda: answer(nearest_neighbor, check_nearest_neighbor, px=1.5, py=-2.25, points=scattered(100000, 24)),
          3)
