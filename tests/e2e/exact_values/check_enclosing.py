#!/usr/bin/env python3
"""An independent reference for the smallest enclosing circle: every SOLVED
reply of min_enclosing_circle against the circle computed here exactly, on
the decimals the inputs print as (fractions.Fraction), by Welzl's loops with
exact containment, its radius the square root at 60 digits with mpmath;
each value rounded once to the nearest double and then to 12 significant
digits. A reply whose circle has a zero radius must come from one distinct
point.

  check_enclosing.py REQUESTS REPLIES

REPLIES are solve-json's replies to REQUESTS, one per line; lines of other
capabilities are skipped. Prints each disagreement and a summary; exits 1 on
a disagreement. Needs mpmath (python3 from the project's environment).
"""
import json
import random
import re
import sys
from fractions import Fraction as F

import mpmath
from mpmath import mp

mp.dps = 60


def fr(text):
    """The decimal of the float the engine parses the text to."""
    return F(repr(float(text)))


def parse_points(text):
    if isinstance(text, list):
        values = [str(v) for item in text for v in (item if isinstance(item, list) else [item])]
    else:
        values = re.sub(r"[,;()\[\]]", " ", str(text)).split()
    v = [fr(t) for t in values]
    return [(v[k], v[k + 1]) for k in range(0, len(v) - 1, 2)]


def circle2(a, b):
    return ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, ((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2) / 4)


def circle3(a, b, c):
    bx, by, cx, cy = b[0] - a[0], b[1] - a[1], c[0] - a[0], c[1] - a[1]
    d = 2 * (bx * cy - by * cx)
    if d == 0:
        return max((circle2(a, b), circle2(a, c), circle2(b, c)), key=lambda k: k[2])
    b2, c2 = bx * bx + by * by, cx * cx + cy * cy
    ux, uy = (cy * b2 - by * c2) / d, (bx * c2 - cx * b2) / d
    return (a[0] + ux, a[1] + uy, ux * ux + uy * uy)


def inside(c, p):
    return (p[0] - c[0]) ** 2 + (p[1] - c[1]) ** 2 <= c[2]


def smallest_circle(points):
    pts = list(dict.fromkeys(points))
    random.Random(1).shuffle(pts)
    c = (pts[0][0], pts[0][1], F(0))
    for i in range(1, len(pts)):
        if inside(c, pts[i]):
            continue
        c = (pts[i][0], pts[i][1], F(0))
        for j in range(i):
            if inside(c, pts[j]):
                continue
            c = circle2(pts[i], pts[j])
            for k in range(j):
                if not inside(c, pts[k]):
                    c = circle3(pts[i], pts[j], pts[k])
    return c, len(pts)


def to_double(x):
    if isinstance(x, F):
        return x.numerator / x.denominator
    return mpmath.libmp.to_float(mp.mpf(x)._mpf_, rnd=mpmath.libmp.round_nearest)


def shown(x):
    return float(format(to_double(x), ".12g")) + 0.0


def main():
    requests = open(sys.argv[1]).read().splitlines()
    replies = open(sys.argv[2]).read().splitlines()
    checked = bad = 0
    for line, reply in zip(requests, replies):
        request = json.loads(line)
        if request.get("key") != "min_enclosing_circle":
            continue
        answer = json.JSONDecoder().raw_decode(reply)[0]
        if answer.get("outcome") != "SOLVED":
            continue
        values = {name: value for name, value, _ in answer["values"]}
        c, distinct = smallest_circle(parse_points(request["inputs"]["points"]))
        want = {"cx": shown(c[0]), "cy": shown(c[1]), "radius": shown(mp.sqrt(mp.mpf(c[2].numerator) / c[2].denominator))}
        checked += 1
        wrong = [k for k in want if values.get(k) != want[k]]
        if values.get("radius") == 0.0 and distinct != 1:
            wrong.append("radius 0 of several points")
        if wrong:
            bad += 1
            print(f"{line}\n  shown {values}\n  exact {want}")
    print(f"check_enclosing: {checked} replies checked, {bad} disagree")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
