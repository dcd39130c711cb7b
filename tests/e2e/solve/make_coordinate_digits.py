#!/usr/bin/env python3
"""Writes coordinate_digits.table: coordinate-geometry requests whose float
formulas lose the shown digits (nearly parallel lines, lines meeting near the
origin beside large constants, nearly collinear triangles, triangles of mixed
magnitudes, small steps far from the origin, tangency with coefficients near
either end of the float range), each answered by solve-json --audit and each
shown value compared with the value computed exactly on the decimals as written
(Python fractions, and mpmath at 50 digits for roots and angles).

    make_coordinate_digits.py SOLVE_JSON

A shown value must lie within one unit of its 12th significant digit of the
exact value (a centre or meeting point reported as 0.0 only where the exact
value lies within the snapping floor), counts must be equal; the script stops
on the first that is not. A refusal must be the one the case expects. Run this
only to extend the table.
"""
import json
import os
import re
import subprocess
import sys
from fractions import Fraction as F

import mpmath as mp

mp.mp.dps = 50
HERE = os.path.dirname(os.path.abspath(__file__))


def dec(x):
    return F(repr(float(x)))


def m(q):
    return mp.mpf(q.numerator) / q.denominator


def nums(text):
    if isinstance(text, list):
        return [dec(x) for x in text]
    return [dec(x) for x in re.split(r"[,;\s]+", text.strip()) if x]


def deg(y, x):
    return mp.degrees(mp.atan2(m(y), m(x)))


def cross(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def d2(p, q):
    return (p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2


def triangle(inp):
    v = nums(inp["points"])
    return [(v[0], v[1]), (v[2], v[3]), (v[4], v[5])], max(abs(x) for x in v)


def snap_of(scale):
    return 1e-13 * max(1, float(scale))


def ref(key, inp):
    """The exact values of a request: {name: (value, snapping floor)}."""
    if key in ("line_intersection", "angle_between_lines"):
        a1, b1, c1, a2, b2, c2 = (dec(inp[k]) for k in ("a1", "b1", "c1", "a2", "b2", "c2"))
        if key == "angle_between_lines":
            return {"angle": (deg(abs(a1 * b2 - a2 * b1), abs(a1 * a2 + b1 * b2)), 0)}
        D = a1 * b2 - a2 * b1

        def unit(a, b, c):
            return m(abs(c)) / 2 ** mp.floor(mp.log(m(max(abs(a), abs(b))), 2))
        snap = 1e-13 * max(1, min(unit(a1, b1, c1), 1.8e308), min(unit(a2, b2, c2), 1.8e308))
        return {"x": (m((b1 * c2 - b2 * c1) / D), snap), "y": (m((c1 * a2 - c2 * a1) / D), snap)}
    if key == "barycentric_coordinates":
        (A, B, C), _ = triangle(inp)
        P = (dec(inp["px"]), dec(inp["py"]))
        t = cross(A, B, C)
        return {"l1": (m(cross(P, B, C) / t), 0), "l2": (m(cross(A, P, C) / t), 0), "l3": (m(cross(A, B, P) / t), 0)}
    if key == "triangle_circumcircle":
        (A, B, C), s = triangle(inp)
        bx, by, cx, cy = B[0] - A[0], B[1] - A[1], C[0] - A[0], C[1] - A[1]
        d = 2 * (bx * cy - by * cx)
        ox = (cy * (bx * bx + by * by) - by * (cx * cx + cy * cy)) / d
        oy = (bx * (cx * cx + cy * cy) - cx * (bx * bx + by * by)) / d
        return {"cx": (m(A[0] + ox), snap_of(s)), "cy": (m(A[1] + oy), snap_of(s)), "radius": (mp.sqrt(m(ox * ox + oy * oy)), 0)}
    if key == "triangle_orthocenter":
        (A, B, C), s = triangle(inp)
        bx, by, cx, cy = B[0] - A[0], B[1] - A[1], C[0] - A[0], C[1] - A[1]
        a1, b1, k = cx - bx, cy - by, bx * cx + by * cy
        det = a1 * cy - b1 * cx
        return {"hx": (m(A[0] - b1 * k / det), snap_of(s)), "hy": (m(A[1] + a1 * k / det), snap_of(s))}
    if key == "triangle_incircle":
        (A, B, C), s = triangle(inp)
        a, b, c = mp.sqrt(m(d2(B, C))), mp.sqrt(m(d2(A, C))), mp.sqrt(m(d2(A, B)))
        p = a + b + c
        return {"ix": ((a * m(A[0]) + b * m(B[0]) + c * m(C[0])) / p, snap_of(s)),
                "iy": ((a * m(A[1]) + b * m(B[1]) + c * m(C[1])) / p, snap_of(s)),
                "radius": (m(abs(cross(A, B, C))) / p, 0)}
    if key == "triangle_coordinates":
        (A, B, C), _ = triangle(inp)
        t = cross(A, B, C)
        a2, b2, c2 = d2(B, C), d2(A, C), d2(A, B)
        return {"area": (m(abs(t) / 2), 0), "perimeter": (mp.sqrt(m(a2)) + mp.sqrt(m(b2)) + mp.sqrt(m(c2)), 0),
                "gx": (m((A[0] + B[0] + C[0]) / 3), 0), "gy": (m((A[1] + B[1] + C[1]) / 3), 0),
                "angle_A": (deg(2 * abs(t), b2 + c2 - a2), 0), "angle_B": (deg(2 * abs(t), a2 + c2 - b2), 0),
                "angle_C": (deg(2 * abs(t), a2 + b2 - c2), 0)}
    if key == "polyline_length":
        v = nums(inp["points"])
        pts = list(zip(v[0::2], v[1::2]))
        return {"length": (mp.fsum(mp.sqrt(m(d2(pts[i], pts[i + 1]))) for i in range(len(pts) - 1)), 0),
                "segments": (len(pts) - 1, None)}
    if key == "circle_line_intersection":
        X, Y, R, A, B, C = (dec(inp[k]) for k in ("cx", "cy", "r", "a", "b", "c"))
        s, ab2 = A * X + B * Y + C, A * A + B * B
        disc = R * R * ab2 - s * s
        if disc < 0:
            return {"count": (0, None)}
        fx, fy = X - A * s / ab2, Y - B * s / ab2
        if disc == 0:
            return {"count": (1, None), "x1": (m(fx), 0), "y1": (m(fy), 0)}
        k = mp.sqrt(m(disc)) / m(ab2)
        pts = sorted([(m(fx) - m(B) * k, m(fy) + m(A) * k), (m(fx) + m(B) * k, m(fy) - m(A) * k)])
        return {"count": (2, None), "x1": (pts[0][0], 0), "y1": (pts[0][1], 0), "x2": (pts[1][0], 0),
                "y2": (pts[1][1], 0)}
    raise KeyError(key)


def unit12(v):
    return mp.mpf(10) ** (mp.floor(mp.log10(abs(mp.mpf(v)))) - 11)


def agrees(shown, exact, snap):
    if snap is None:
        return shown == exact
    if shown is None:
        return False
    if shown == 0.0:
        return exact == 0 or abs(exact) <= snap
    return abs(mp.mpf(repr(shown)) - exact) <= unit12(shown)


# (comment, key, inputs, expected outcome or refusal fragment)
CASES = [
    ("nearly parallel lines: Cramer's rule in floats gave x -9999998.99416; the meeting point is (-9999999, 10000000)",
     "line_intersection", {"a1": "1", "b1": "1", "c1": "-1", "a2": "1", "b2": "1.0000001", "c2": "-2"}, "SOLVED"),
    ("nearly parallel lines: the floats gave x -292498352102.0",
     "line_intersection", {"a1": "0.7", "b1": "1.3", "c1": "-1.1", "a2": "0.70000000001", "b2": "1.30000000003", "c2": "-2.9"}, "SOLVED"),
    ("the second line is ten times the first on its coefficients but one float: the floats gave x 5.88986388767e15",
     "line_intersection", {"a1": "4.0861", "b1": "-5.4", "c1": "-2", "a2": "40.861000000000004", "b2": "-54.0", "c2": "-51.0"}, "SOLVED"),
    ("lines meeting near the origin beside constants of size 500: the floats gave x -8.93030650329e-11",
     "line_intersection", {"a1": "2.0", "b1": "-3.0", "c1": "-151.4699999998214", "a2": "-3", "b2": "-9.697", "c2": "-489.60153000026787"}, "SOLVED"),
    ("a constant beyond the floats once scaled: every coordinate was snapped to 0.0; the point lies beyond the floats",
     "line_intersection", {"a1": "2.3532784731465963e-56", "b1": "8.293492533467438e-266", "c1": "-6.2828797025454407e+263",
                           "a2": "-2.618390784909584e+253", "b2": "-7.31898484928112e+138", "c2": "-2.2001792772240528e+161"},
     "exceeds the largest float"),
    ("nearly parallel lines a unit apart in the 11th place: the floats gave 1.14371432931e-10 degrees",
     "angle_between_lines", {"a1": "-0.34070775396", "b1": "-4.98635517184", "c1": "13.46", "a2": "-0.34070775397", "b2": "-4.98635517184", "c2": "52.0"}, "SOLVED"),
    ("parallel on the decimals (ten times the first line), not in floats: the floats gave 3.00924181091e-15 degrees",
     "angle_between_lines", {"a1": "-6.8535", "b1": "-2.672882", "c1": "-15.0", "a2": "-68.535", "b2": "-26.72882", "c2": "96.8396"}, "SOLVED"),
    ("a nearly collinear triangle: the floats' weights were off from their 10th digit",
     "barycentric_coordinates", {"px": "-35.581431130529076", "py": "62.39881408288891",
                                 "points": "-32.0 29; -4.498623e+01 +150.10375172609483; -39.341247515732654 97.46116854842397"}, "SOLVED"),
    ("a point just off the edge AB: the floats gave l3 0.0, the exact weight is -3.48e-19",
     "barycentric_coordinates", {"px": "23.849999999999998", "py": "9.301576e+01", "points": "-17.8 91.91152; 65.5 94.12; -23.5 -60.49"}, "SOLVED"),
    ("a point far from an ordinary triangle: the weights near 1e257 were refused as beyond the floats",
     "barycentric_coordinates", {"px": "4.388630977266046e+259", "py": "-617585017.4956888", "points": "60.9563 39.924191, 40.1 -80.49, 18.0 65.6"}, "SOLVED"),
    ("a triangle of mixed magnitudes: the floats gave cy -1.65274712452e19",
     "triangle_circumcircle", {"points": "-1169566839689.1196 -52.538944645350355, -1271.9964841029237 4.494929954183657e-05, -2.0081124409189425e-17 -1.3280942715593114e-14"}, "SOLVED"),
    ("a triangle of mixed magnitudes: the floats gave hy 0.0, the orthocentre lies at y 2.56e248",
     "triangle_orthocenter", {"points": "-3.725796304740535e+239 2.6573314070634575e-52; 1.9600028221568145e-146 1.8417807370990707e+31; 1.2653286509674497e+40 -2.162104e-44"}, "SOLVED"),
    ("a triangle of mixed magnitudes: the floats gave hy 8628576.57812",
     "triangle_orthocenter", {"points": [293.36956616091135, 85259000610826.84, 5.784963110826475e-20, 1.86671590780068e-11, 2.5076350812233236e+18, 9.844910193110929e-19]}, "SOLVED"),
    ("a triangle of mixed magnitudes: the floats gave iy 13.4752204036",
     "triangle_incircle", {"points": [9.327089546604406e-12, 46627872487875.83, -0.0016322795919577284, 13.475473218028464, 19596.609075265947, -16944890801592.846]}, "SOLVED"),
    ("a triangle of mixed magnitudes: the floats gave the angles 90, 90 and 0 for 180, 0 and 0",
     "triangle_coordinates", {"points": "4.059466e+163 1.1359032269648906e-251, 2.4479830997752496e+236 -6.056103324839591e-250, -6.825529017427053e+32 -3.015152799523911e+30"}, "SOLVED"),
    ("a triangle of mixed magnitudes: the floats gave angle_A 91.69639489",
     "triangle_coordinates", {"points": "-54168162445.641136 1828992823191.9277, -3.2091451912164721e+19 2.88989764444002, -0.0023639434371329165 -9249.804806896433"}, "SOLVED"),
    ("steps of a tenth or two at 7e14, where the floats are a quarter apart: the floats gave 0.5, the decimals 0.4",
     "polyline_length", {"points": "-746889369462057.2 679180856847275.8, -746889369462057.25 679180856847275.75, -746889369462057.2 679180856847276, -746889369462057.2 679180856847275.8"}, "SOLVED"),
    ("one step of 0.00013 at 8e10: the floats gave 0.000130371150899",
     "polyline_length", {"points": [83295808852.09453, -15878855779.14122, 83295808852.09457, -15878855779.141342]}, "SOLVED"),
    ("the tangent 3x + 4y - 5 = 0 written times 1e-300: the floats' scaled decimals gave two points",
     "circle_line_intersection", {"cx": "0", "cy": "0", "r": "1", "a": "3e-300", "b": "4e-300", "c": "-5e-300"}, "SOLVED"),
    ("the documented tangent 0.6x + 0.8y + 0.54 = 0 written times 1e290: the floats' scaled decimals gave two points",
     "circle_line_intersection", {"cx": "0", "cy": "0.2", "r": "0.7", "a": "0.6e290", "b": "0.8e290", "c": "0.54e290"}, "SOLVED"),
    ("the same line times 1e-290: the floats' scaled decimals gave no point",
     "circle_line_intersection", {"cx": "0", "cy": "0.2", "r": "0.7", "a": "0.6e-290", "b": "0.8e-290", "c": "0.54e-290"}, "SOLVED"),
    ("a line far beyond the circle whose constant left the floats once scaled: refused with a Fraction error",
     "circle_line_intersection", {"cx": "3.467921213269719e+195", "cy": "-1.132648906556119e-154", "r": "1049.454952131621",
                                  "a": "5.832028582440329e-248", "b": "9.11991871617037e-281", "c": "1.2979560972062581e+218"}, "SOLVED"),
]


def main():
    solve_json = sys.argv[1]
    lines = [json.dumps({"key": k, "inputs": i, "target": None}, separators=(",", ":")) for _, k, i, _ in CASES]
    out = subprocess.run([solve_json, "--audit"], input="\n".join(lines) + "\n", capture_output=True, text=True,
                         check=True).stdout.splitlines()
    table = [
        "# Coordinate-geometry requests whose float formulas lose the shown digits (from make_coordinate_digits.py):",
        "# every shown value agrees to its 12th significant digit with the value computed exactly on the decimals as",
        "# written (Python fractions, and mpmath at 50 digits for roots and angles), counts exactly; a refusal says why.",
        "# Each case's comment says what the float formulas alone answered.",
        "args: --audit",
        "",
    ]
    for (comment, key, inputs, want), request, reply in zip(CASES, lines, out):
        rep = json.loads(re.sub(r" work \S+ residual \S+$", "", reply))
        if want == "SOLVED":
            if rep["outcome"] != "SOLVED":
                sys.exit("%s: %s" % (request, reply))
            shown = {v[0]: v[1] for v in rep["values"]}
            for name, (exact, snap) in ref(key, inputs).items():
                if not agrees(shown[name], exact, snap):
                    sys.exit("%s: %s shown %r exact %s" % (request, name, shown[name], mp.nstr(exact, 17)))
        elif want not in rep.get("message", ""):
            sys.exit("%s: %s" % (request, reply))
        table += ["# " + comment, "> " + request, "< " + reply, ""]
    with open(os.path.join(HERE, "coordinate_digits.table"), "w") as f:
        f.write("\n".join(table))


if __name__ == "__main__":
    main()
