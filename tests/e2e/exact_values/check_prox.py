#!/usr/bin/env python3
"""An independent reference for the proximity capabilities (closest_pair,
farthest_pair, hausdorff_distance, nearest_neighbor, point_in_polygon,
point_segment_distance, segment_intersection): every value of a SOLVED reply
against the same output computed here by brute force on the decimals the
inputs print as, exact rationals (fractions.Fraction) for every square,
comparison and decision, mpmath at 60 digits for the square roots, rounded
once to the nearest double and then to 12 significant digits. Decisions (the
index, the location, the status) are compared as they are.

  check_prox.py REQUESTS REPLIES [--max-points N]

REPLIES are solve-json's replies (with or without --audit) to REQUESTS, one
per line. Requests with more than N points in a list (300 by default) are
skipped, brute force in rationals being slow. Prints each disagreement and a
summary; exits 1 on a disagreement. Needs mpmath (python3 from the project's
environment).
"""
import json
import re
import sys
from fractions import Fraction as F

import mpmath
from mpmath import mp
from exact_reference import decimal as fr

mp.dps = 60



def points(text):
    if isinstance(text, list):
        flat = [v for item in text for v in (item if isinstance(item, list) else [item])]
    else:
        flat = [t for t in re.split(r"[\s,;()\[\]]+", str(text)) if t]
    values = [fr(v) for v in flat]
    return [(values[k], values[k + 1]) for k in range(0, len(values) - 1, 2)]


def shown_root(q):
    """sqrt(q) rounded once to a double, then to 12 digits."""
    if q == 0:
        return 0.0
    r = mp.sqrt(mp.mpf(q.numerator) / q.denominator)
    d = mpmath.libmp.to_float(r._mpf_, rnd=mpmath.libmp.round_nearest)
    return float(format(d, ".12g")) + 0.0


def shown_rational(q):
    try:
        d = q.numerator / q.denominator
    except OverflowError:
        return float("inf")
    return float(format(d, ".12g")) + 0.0


def d2(p, q):
    return (p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2


def cross(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def expected(key, inputs):
    if key == "closest_pair":
        p = points(inputs["points"])
        return {"distance": shown_root(min(d2(p[i], p[j]) for i in range(len(p)) for j in range(i + 1, len(p))))}
    if key == "farthest_pair":
        p = points(inputs["points"])
        return {"distance": shown_root(max(d2(p[i], p[j]) for i in range(len(p)) for j in range(i + 1, len(p))))}
    if key == "hausdorff_distance":
        a, b = points(inputs["a"]), points(inputs["b"])
        ha = max(min(d2(x, y) for y in b) for x in a)
        hb = max(min(d2(y, x) for x in a) for y in b)
        return {"distance": shown_root(max(ha, hb)), "from_a": shown_root(ha), "from_b": shown_root(hb)}
    if key == "nearest_neighbor":
        q = (fr(inputs["px"]), fr(inputs["py"]))
        p = points(inputs["points"])
        squares = [d2(v, q) for v in p]
        k = squares.index(min(squares))
        return {"index": k + 1, "distance": shown_root(squares[k]), "nx": shown_rational(p[k][0]),
                "ny": shown_rational(p[k][1])}
    if key == "point_in_polygon":
        P = (fr(inputs["px"]), fr(inputs["py"]))
        v = points(inputs["points"])
        inside = False
        for i in range(len(v)):
            a, b = v[i], v[(i + 1) % len(v)]
            if cross(a, b, P) == 0 and min(a[0], b[0]) <= P[0] <= max(a[0], b[0]) and \
                    min(a[1], b[1]) <= P[1] <= max(a[1], b[1]):
                return {"location": "boundary"}
            if (P[1] < a[1]) != (P[1] < b[1]):
                if P[0] < a[0] + (P[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1]):
                    inside = not inside
        return {"location": "inside" if inside else "outside"}
    if key == "point_segment_distance":
        P = (fr(inputs["px"]), fr(inputs["py"]))
        A, B = (fr(inputs["x1"]), fr(inputs["y1"])), (fr(inputs["x2"]), fr(inputs["y2"]))
        d = (B[0] - A[0], B[1] - A[1])
        t = ((P[0] - A[0]) * d[0] + (P[1] - A[1]) * d[1]) / (d[0] ** 2 + d[1] ** 2)
        t = min(F(1), max(F(0), t))
        Q = (A[0] + t * d[0], A[1] + t * d[1])
        return {"distance": shown_root(d2(P, Q)), "qx": shown_rational(Q[0]), "qy": shown_rational(Q[1])}
    if key == "segment_intersection":
        A, B, C, D = points(inputs["points"])
        r, s, w = (B[0] - A[0], B[1] - A[1]), (D[0] - C[0], D[1] - C[1]), (C[0] - A[0], C[1] - A[1])
        den = r[0] * s[1] - r[1] * s[0]
        none = {"status": "none", "x": None, "y": None}
        if den != 0:
            t = (w[0] * s[1] - w[1] * s[0]) / den
            u = (w[0] * r[1] - w[1] * r[0]) / den
            if not (0 <= t <= 1 and 0 <= u <= 1):
                return none
            return {"status": "point", "x": shown_rational(A[0] + t * r[0]), "y": shown_rational(A[1] + t * r[1])}
        if r[0] * w[1] - r[1] * w[0] != 0:
            return none
        rr = r[0] ** 2 + r[1] ** 2
        t0 = (w[0] * r[0] + w[1] * r[1]) / rr
        t1 = ((D[0] - A[0]) * r[0] + (D[1] - A[1]) * r[1]) / rr
        lo, hi = max(F(0), min(t0, t1)), min(F(1), max(t0, t1))
        if lo > hi:
            return none
        if lo == hi:
            return {"status": "point", "x": shown_rational(A[0] + lo * r[0]), "y": shown_rational(A[1] + lo * r[1])}
        return {"status": "overlap", "x": None, "y": None}
    return None


KEYS = {"closest_pair", "farthest_pair", "hausdorff_distance", "nearest_neighbor", "point_in_polygon",
        "point_segment_distance", "segment_intersection"}


def size(inputs):
    return max([len(points(v)) for k, v in inputs.items() if k in ("points", "a", "b")] or [0])


def main():
    limit = 300
    if "--max-points" in sys.argv:
        limit = int(sys.argv[sys.argv.index("--max-points") + 1])
    requests = open(sys.argv[1]).read().splitlines()
    replies = open(sys.argv[2]).read().splitlines()
    checked = skipped = bad = 0
    for request, reply in zip(requests, replies):
        req = json.loads(request)
        if req.get("key") not in KEYS:
            continue
        body = json.loads(reply[:reply.index("}") + 1] if False else reply.split(" work ")[0])
        if body.get("outcome") != "SOLVED":
            continue
        try:
            if size(req["inputs"]) > limit:
                skipped += 1
                continue
            want = expected(req["key"], req["inputs"])
        except (ValueError, ZeroDivisionError, KeyError, OverflowError):
            skipped += 1
            continue
        got = {name: value for name, value, _ in body["values"]}
        checked += 1
        for name, value in want.items():
            if name in got and got[name] != value:
                bad += 1
                print(f"{req['key']} {name}: shown {got[name]!r}, exact {value!r}: {request[:200]}")
    print(f"check_prox: {checked} replies checked, {skipped} skipped, {bad} disagreements")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
