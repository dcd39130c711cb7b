#!/usr/bin/env python3
"""An independent reference for the quadrilaterals, sectors, segments and
conics.

    check_quads.py REQUESTS REPLIES

REQUESTS holds one solve-json request per line, REPLIES the replies of
solve-json to them, line by line (other capabilities are skipped). For every
SOLVED reply each shown number is computed again on the decimals the inputs
print as: Python Fractions where the value is rational (the trapezoid, the
rectangle's area and perimeter, the rhombus's area, the conic's class), mpmath
at 60 digits for roots and angles (more where theta - sin theta cancels), the
sines of degrees through sinpi on the angle reduced modulo 360 exactly, the
ellipse's perimeter as 4 a E(1 - (b / a)^2) by mpmath's complete elliptic
integral (a the larger semi-axis), rounded once to the nearest double and then
to 12 significant digits. A shown value more than one unit of its 12th digit
from that is a disagreement; a value within a unit that is not the rounded one
is counted apart. Replies that are not SOLVED are listed.

Needs mpmath (python3 here has it; /usr/bin/python3 may not).
"""
import json
import math
import sys
from collections import Counter
from fractions import Fraction as F

import mpmath
from exact_reference import decimal as q, real as m, units_apart

mpmath.mp.dps = 60



def turns(x):
    """Degrees as a fraction of a half turn, reduced modulo 360 exactly."""
    x = x - 360 * (x // 360)
    return m(x) / 180


def sind(x):
    return mpmath.sinpi(turns(x))


def nearest(v):
    if isinstance(v, F):
        try:
            return float(v)
        except OverflowError:
            return math.inf if v > 0 else -math.inf
    if v == 0:
        return 0.0
    return float(mpmath.nstr(v, 40))


def rule(v):
    d = nearest(v)
    if not math.isfinite(d):
        return d
    return float("%.12g" % d)



def trapezoid_measures(i):
    a, b, h = q(i["a"]), q(i["b"]), q(i["height"])
    return {"area": (a + b) * h / 2, "midsegment": (a + b) / 2}


def rectangle_measures(i):
    l, w = q(i["length"]), q(i["width"])
    return {"area": l * w, "perimeter": 2 * (l + w), "diagonal": mpmath.sqrt(m(l * l + w * w))}


def rhombus_measures(i):
    p, r = q(i["d1"]), q(i["d2"])
    side = mpmath.sqrt(m(p * p + r * r)) / 2
    return {"area": p * r / 2, "side": side, "perimeter": 4 * side}


def sector_measures(i):
    r, a = q(i["radius"]), q(i["angle"])
    theta = mpmath.pi * m(a) / 180
    return {"arc_length": m(r) * theta, "sector_area": m(r * r) * theta / 2, "chord": 2 * m(r) * sind(a / 2)}


def circular_segment(i):
    r, a = q(i["radius"]), q(i["angle"])
    # theta - sin theta loses about three times the digits of theta's
    # exponent: the working digits grow with them.
    extra = max(0, int(-3 * math.log10(float(a) * math.pi / 180))) + 20 if a < 1 else 20
    with mpmath.workdps(60 + extra):
        theta = mpmath.pi * m(a) / 180
        area = m(r * r) * (theta - sind(a)) / 2
    return {"area": +area, "chord": 2 * m(r) * sind(a / 2), "height": 2 * m(r) * sind(a / 4) ** 2,
            "arc_length": m(r) * mpmath.pi * m(a) / 180}


def conic_classify(i):
    A, B, C, D, E, Fc = (q(i[k]) for k in "ABCDEF")
    det = (A * (C * Fc - E * E / 4) - B / 2 * (B / 2 * Fc - E / 2 * D / 2) + D / 2 * (B / 2 * E / 2 - C * D / 2))
    delta = A * C - B * B / 4
    if det == 0:
        word = "degenerate"
    elif delta > 0:
        word = "empty" if (A + C) * det > 0 else "circle" if A == C and B == 0 else "ellipse"
    elif delta == 0:
        word = "parabola"
    else:
        word = "hyperbola"
    return {"type": word}


def ellipse_perimeter(i):
    a, b = q(i["a"]), q(i["b"])
    big, small = max(a, b), min(a, b)
    e = mpmath.ellipe(1 - m(small * small) / m(big * big))
    return {"perimeter": 4 * m(big) * e, "area": mpmath.pi * m(a) * m(b)}


FORMULAS = {f.__name__: f for f in (trapezoid_measures, rectangle_measures, rhombus_measures, sector_measures,
                                    circular_segment, conic_classify, ellipse_perimeter)}


def disagreement(key, name, value, exact):
    """None where the shown value is the rule's (or within one unit), else
    the text of the disagreement; 'unit' for a value within one unit."""
    if isinstance(exact, str):
        return None if value == exact else "shown %r rule %r" % (value, exact)
    want = rule(exact)
    if value == want:
        return None
    if isinstance(value, (int, float)) and math.isfinite(want) and units_apart(float(value), want) == 0.0:
        return "unit"
    return "shown %r rule %r exact %s" % (value, want, mpmath.nstr(m(exact), 20))


def main():
    requests = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
    replies = [json.loads(line) for line in open(sys.argv[2]) if line.strip()]
    assert len(requests) == len(replies), "one reply for every request"
    disagreements = 0
    within_unit = 0
    solved = Counter()
    other = Counter()
    for req, rep in zip(requests, replies):
        key = req["key"]
        if key not in FORMULAS:
            continue
        if rep["outcome"] != "SOLVED":
            other[(key, rep["outcome"])] += 1
            print("NOT SOLVED", rep["outcome"], rep["message"][:90], json.dumps(req["inputs"]))
            continue
        solved[key] += 1
        expected = FORMULAS[key](req["inputs"])
        for name, value, _ in rep["values"]:
            if name not in expected:
                continue
            d = disagreement(key, name, value, expected[name])
            if d == "unit":
                within_unit += 1
            elif d:
                disagreements += 1
                print("DISAGREES", key, name, d, json.dumps(req["inputs"]))
    print("solved:", dict(solved))
    print("not solved:", {"%s %s" % k: n for k, n in other.items()})
    print("within one unit:", within_unit)
    print("disagreements:", disagreements)
    return 1 if disagreements else 0


if __name__ == "__main__":
    sys.exit(main())
