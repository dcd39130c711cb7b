#!/usr/bin/env python3
"""An independent reference for the measures of points in space
(triangle_area_3d, tetrahedron_measures, sphere_four_points,
solid_angle_triangle): every value of a SOLVED reply against the same output
computed here on the decimals the inputs print as, exactly through
fractions.Fraction where the formula stays rational and with mpmath from 60
digits on for roots and angles (at twice the digits until the shown value no
longer moves: a solid angle whose denominator cancels needs more), rounded
once to the nearest double and then to 12 significant digits. Requests of
other capabilities are passed over.

  check_space.py REQUESTS REPLIES

REPLIES are solve-json's replies (with or without --audit) to REQUESTS, one
per line. Prints each disagreement and a summary; exits 1 on a disagreement.
Needs mpmath (python3 from the project's environment).
"""
import json
import re
import sys
from fractions import Fraction as F

from mpmath import mp
from exact_reference import decimal as fr, real, reply_values, shown

KEYS = ("triangle_area_3d", "tetrahedron_measures", "sphere_four_points", "solid_angle_triangle")



def points_of(text):
    if isinstance(text, list):
        values = [str(v) for item in text for v in (item if isinstance(item, list) else [item])]
    else:
        values = re.sub(r"[,;()\[\]]", " ", str(text)).split()
    v = [fr(t) for t in values]
    return [tuple(v[i:i + 3]) for i in range(0, len(v), 3)]


def sub(p, q):
    return tuple(a - b for a, b in zip(p, q))


def dot(p, q):
    return sum((a * b for a, b in zip(p, q)), F(0))


def cross(p, q):
    return (p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0])


def root(q):
    return mp.sqrt(real(q))


def face(p, q, r):
    n = cross(sub(q, p), sub(r, p))
    return root(dot(n, n) / 4)


def values_at_digits(key, pts):
    if key == "triangle_area_3d":
        a, b, c = pts
        return {"area": face(a, b, c),
                "perimeter": root(dot(sub(c, b), sub(c, b))) + root(dot(sub(c, a), sub(c, a)))
                + root(dot(sub(b, a), sub(b, a)))}
    if key == "tetrahedron_measures":
        p = pts
        triple = dot(sub(p[1], p[0]), cross(sub(p[2], p[0]), sub(p[3], p[0])))
        faces = [(0, 1, 2), (0, 1, 3), (0, 2, 3), (1, 2, 3)]
        return {"volume": abs(triple) / 6, "surface_area": sum(face(p[i], p[j], p[k]) for i, j, k in faces)}
    if key == "sphere_four_points":
        p = pts
        rows = [[2 * (p[i][k] - p[0][k]) for k in range(3)] for i in (1, 2, 3)]
        rhs = [dot(p[i], p[i]) - dot(p[0], p[0]) for i in (1, 2, 3)]
        det = dot(rows[0], cross(rows[1], rows[2]))
        centre = []
        for j in range(3):
            m = [list(r) for r in rows]
            for r in range(3):
                m[r][j] = rhs[r]
            centre.append(dot(m[0], cross(m[1], m[2])) / det)
        d = sub(p[0], centre)
        return {"cx": centre[0], "cy": centre[1], "cz": centre[2], "radius": root(dot(d, d))}
    a, b, c = pts
    la, lb, lc = root(dot(a, a)), root(dot(b, b)), root(dot(c, c))
    num = abs(dot(a, cross(b, c)))
    terms = [la * lb * lc, real(dot(a, b)) * lc, real(dot(a, c)) * lb, real(dot(b, c)) * la]
    den = sum(terms)
    # A denominator that cancels to fewer digits than it needs is taken again
    # at more (None asks for them).
    if abs(den) < sum(abs(t) for t in terms) * mp.mpf(10) ** (30 - mp.dps):
        return None
    return {"solid_angle": 2 * mp.atan2(real(num), den)}


def expected(key, inputs):
    pts = points_of(inputs["points"])
    digits, last = 60, None
    while True:
        mp.dps = digits
        values = values_at_digits(key, pts)
        now = None if values is None else {name: shown(x) for name, x in values.items()}
        if (now is not None and now == last) or digits > 8000:
            return now or {}
        last, digits = now, 2 * digits



def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    requests = open(sys.argv[1]).read().splitlines()
    replies = open(sys.argv[2]).read().splitlines()
    if len(requests) != len(replies):
        sys.exit("check_space.py: the replies are not one per request")
    solved = disagreements = 0
    for request_text, reply_text in zip(requests, replies):
        request = json.loads(request_text)
        if request.get("key") not in KEYS:
            continue
        reply, got = reply_values(reply_text)
        if reply["outcome"] != "SOLVED":
            continue
        solved += 1
        want = expected(request["key"], request["inputs"])
        problems = [f"{n} {got.get(n)!r} exact {v!r}" for n, v in want.items() if got.get(n) != v]
        if problems:
            disagreements += 1
            print(f"disagrees: {request_text}\n  " + "\n  ".join(problems))
    print(f"{solved} solved; {disagreements} disagreements")
    sys.exit(1 if disagreements else 0)


if __name__ == "__main__":
    main()
