#!/usr/bin/env python3
"""An independent reference for the polygon capabilities.

    check_poly.py REQUESTS REPLIES

REQUESTS holds one solve-json request per line, REPLIES the replies of
solve-json to them, line by line; requests of other capabilities are passed
over. For every SOLVED reply each shown value is computed again on the
decimals the inputs print as: Python Fractions where the value is rational
(areas, centroids, the regular polygon's angles), mpmath at 60 digits for
roots and angles (perimeters, interior angles as atan2 of the exact edge
products, the regular polygon's apothem and circumradius through the sine
and cosine of the rational 180 / n degrees as fractions of a half turn). Each
is rounded once to the nearest double and then to 12 significant digits. A
shown value more than one unit of its 12th digit from that is a
disagreement; the words (orientation, convexity) and counts (reflex
vertices, lattice points, diagonals) must be the exact ones. Replies that are
not SOLVED are listed.

Needs mpmath (python3 from pyenv has it).
"""
import json
import math
import sys
from collections import Counter
from fractions import Fraction as F

import mpmath
from exact_reference import decimal as q, real as m, units_apart

mpmath.mp.dps = 60



def points(value):
    if isinstance(value, str):
        nums = [q(t) for t in value.replace(",", " ").split()]
    else:
        flat = []
        for v in value:
            flat.extend(v if isinstance(v, list) else [v])
        nums = [q(repr(float(t))) for t in flat]
    return [(nums[k], nums[k + 1]) for k in range(0, len(nums) - 1, 2)]


def nearest(v):
    if isinstance(v, F):
        try:
            return float(v)
        except OverflowError:
            return math.inf if v > 0 else -math.inf
    if v == 0:
        return 0.0
    return float(mpmath.nstr(v, 60))


def rule(v):
    d = nearest(v)
    if not math.isfinite(d):
        return d
    return float("%.12g" % d)



def twice_area(p):
    return sum(p[k][0] * p[(k + 1) % len(p)][1] - p[(k + 1) % len(p)][0] * p[k][1] for k in range(len(p)))


def polygon_area(i):
    p = points(i["points"])
    t = twice_area(p)
    per = sum(mpmath.sqrt(m((p[(k + 1) % len(p)][0] - p[k][0]) ** 2 + (p[(k + 1) % len(p)][1] - p[k][1]) ** 2))
              for k in range(len(p)))
    return {"area": abs(t) / 2, "perimeter": per}, {"orientation": "counterclockwise" if t > 0 else "clockwise"}


def polygon_centroid(i):
    p = points(i["points"])
    a = sx = sy = F(0)
    for k in range(len(p)):
        (xi, yi), (xj, yj) = p[k], p[(k + 1) % len(p)]
        w = xi * yj - xj * yi
        a += w
        sx += (xi + xj) * w
        sy += (yi + yj) * w
    return {"cx": sx / (3 * a), "cy": sy / (3 * a)}, {}


def polygon_interior_angles(i):
    p = points(i["points"])
    n = len(p)
    s = 1 if twice_area(p) > 0 else -1
    angles = []
    for k in range(n):
        a, b, c = p[k - 1], p[k], p[(k + 1) % n]
        ux, uy, vx, vy = b[0] - a[0], b[1] - a[1], c[0] - b[0], c[1] - b[1]
        t = s * (ux * vy - uy * vx)
        d = ux * vx + uy * vy
        if t == 0:
            angles.append(F(180) if d > 0 else F(0))
            continue
        # 180 - degrees(atan2(t, d)), taken as atan2(t, -d) (360 more for t < 0)
        # so that a sharp angle is no difference of 180 and a turn near it.
        x = mpmath.atan2(m(t), m(-d)) * 180 / mpmath.pi
        angles.append(x + 360 if t < 0 else x)
    values = {"angles[%d]" % k: x for k, x in enumerate(angles)}
    values["angle_sum"] = F((n - 2) * 180)
    reflex = sum(1 for x in angles if rule(x) > 180)
    return values, {"reflex_vertices": reflex}


def polygon_is_convex(i):
    p = points(i["points"])
    n = len(p)
    signs = set()
    for k in range(n):
        o, a, b = p[k], p[(k + 1) % n], p[(k + 2) % n]
        t = (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])
        if t != 0:
            signs.add(t > 0)
    return {}, {"convex": "yes" if len(signs) <= 1 else "no"}


def pick_lattice_points(i):
    p = points(i["points"])
    if any(abs(c) >= 2 ** 53 for pt in p for c in pt):
        # Pick counts on the ints of the floats (int(x)), which for floats from
        # 2^53 up need not be their decimals: the area is theirs too.
        p = [(F(float(x)), F(float(y))) for x, y in p]
    w = [(int(x), int(y)) for x, y in p]
    b = sum(math.gcd(w[(k + 1) % len(w)][0] - w[k][0], w[(k + 1) % len(w)][1] - w[k][1]) for k in range(len(w)))
    a2 = abs(twice_area(p))
    return {"area": a2 / 2}, {"boundary_points": b, "interior_points": int((a2 - b + 2) // 2)}


def regular_polygon_measures(i):
    n, s = q(i["n"]), q(i["side"])
    half = m(F(1) / n)  # 180 / n degrees as a fraction of a half turn
    c, sn = mpmath.cospi(half), mpmath.sinpi(half)
    apothem = m(s) * c / (2 * sn)
    return {"area": m(n * s) * apothem / 2, "perimeter": n * s, "apothem": apothem,
            "circumradius": m(s) / (2 * sn)}, {}


def regular_polygon_angles(i):
    n = q(i["n"])
    return ({"interior_angle": (n - 2) * 180 / n, "exterior_angle": 360 / n, "interior_sum": (n - 2) * 180},
            {"diagonals": int(n * (n - 3) / 2)})


FORMULAS = {f.__name__: f for f in (polygon_area, polygon_centroid, polygon_interior_angles, polygon_is_convex,
                                    pick_lattice_points, regular_polygon_measures, regular_polygon_angles)}


def main():
    requests = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
    replies = [json.loads(line) for line in open(sys.argv[2]) if line.strip()]
    assert len(requests) == len(replies), "one reply for every request"
    disagreements = within_unit = 0
    solved, other = Counter(), Counter()
    for req, rep in zip(requests, replies):
        key = req["key"]
        if key not in FORMULAS:
            continue
        if rep["outcome"] != "SOLVED":
            other[(key, rep["outcome"])] += 1
            print("NOT SOLVED", rep["outcome"], rep["message"][:90], json.dumps(req["inputs"])[:200])
            continue
        solved[key] += 1
        values, decided = FORMULAS[key](req["inputs"])
        shown = {}
        for name, value, _ in rep["values"]:
            if isinstance(value, list):
                for k, v in enumerate(value):
                    shown["%s[%d]" % (name, k)] = v
            else:
                shown[name] = value
        for name, want in decided.items():
            if shown.get(name) != want:
                disagreements += 1
                print("DISAGREES", key, name, shown.get(name), "!=", want, json.dumps(req["inputs"])[:200])
        for name, exact in values.items():
            if name not in shown:
                continue
            value, want = shown[name], rule(exact)
            if value == want:
                continue
            if isinstance(value, (int, float)) and math.isfinite(want) and units_apart(float(value), want) == 0.0:
                within_unit += 1
                continue
            disagreements += 1
            print("DISAGREES", key, name, "shown", value, "rule", want, "exact", mpmath.nstr(m(exact), 20),
                  json.dumps(req["inputs"])[:200])
    print("solved:", dict(solved))
    print("not solved:", {"%s %s" % k: n for k, n in other.items()})
    print("within one unit:", within_unit)
    print("disagreements:", disagreements)
    return 1 if disagreements else 0


if __name__ == "__main__":
    sys.exit(main())
