#!/usr/bin/env python3
"""An independent reference for the coordinate-geometry sweeps of
make_coord.py: every value of a SOLVED reply against the same output computed
here with mpmath at 80 digits on the decimals the inputs print as (exact
rationals through fractions.Fraction where the formula stays rational),
rounded once to the nearest double and then to 12 significant digits; an
output that the procedure snaps to zero is 0 where its exact value lies
within 1e-13 max(1, scale) of it. Counts and segment counts are compared as
they are.

  check_coord.py REQUESTS REPLIES [--ordinary]

REPLIES are solve-json's replies (with or without --audit) to REQUESTS, one
per line. Prints each disagreement and a summary; exits 1 on a disagreement,
or, with --ordinary, on any request that is not SOLVED (an ordinary figure
has an answer and must get it). Needs mpmath (python3 from the project's
environment; /usr/bin/python3 may lack it).
"""
import json
import sys
from fractions import Fraction as F

from mpmath import mp
from exact_reference import decimal as fr, real, reply_values, shown

mp.dps = 80



def snapped_shown(x, scale):
    bound = 1e-13 * max(1.0, scale)
    if abs(mp.mpf(x.numerator) / x.denominator if isinstance(x, F) else x) <= bound:
        return 0.0
    return shown(x)



def sqrt(x):
    return mp.sqrt(real(x))



def magnitude(texts):
    return max(abs(float(str(t).strip())) for t in texts)


def parse_points(text):
    """The numbers of a point list as the request writes it (separated by
    commas, semicolons, blanks or brackets), each as the engine reads it."""
    import re

    if isinstance(text, list):
        values = [str(v) for item in text for v in (item if isinstance(item, list) else [item])]
    else:
        values = re.sub(r"[,;()\[\]]", " ", str(text)).split()
    return [fr(v) for v in values], values


def atan2_degrees(y, x):
    return mp.degrees(mp.atan2(real(y), real(x)))


def dist(p, q):
    return sqrt((p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2)


# ---- the outputs of each capability: name -> shown value ----


def triangle_values(key, inputs):
    v, texts = parse_points(inputs["points"])
    A, B, C = (v[0], v[1]), (v[2], v[3]), (v[4], v[5])
    scale = magnitude(texts)
    bx, by, cx, cy = B[0] - A[0], B[1] - A[1], C[0] - A[0], C[1] - A[1]
    twice = bx * cy - by * cx
    if key == "triangle_circumcircle":
        d = 2 * twice
        b2, c2 = bx * bx + by * by, cx * cx + cy * cy
        ox, oy = (cy * b2 - by * c2) / d, (bx * c2 - cx * b2) / d
        return {"cx": snapped_shown(A[0] + ox, scale), "cy": snapped_shown(A[1] + oy, scale),
                "radius": shown(sqrt(ox * ox + oy * oy))}
    if key == "triangle_orthocenter":
        a1, b1 = cx - bx, cy - by
        k = bx * cx + by * cy
        det = a1 * cy - b1 * cx
        return {"hx": snapped_shown(A[0] - b1 * k / det, scale), "hy": snapped_shown(A[1] + a1 * k / det, scale)}
    a, b, c = dist(B, C), dist(A, C), dist(A, B)
    p = a + b + c
    if key == "triangle_incircle":
        ix = (a * real(A[0]) + b * real(B[0]) + c * real(C[0])) / p
        iy = (a * real(A[1]) + b * real(B[1]) + c * real(C[1])) / p
        return {"ix": snapped_shown(ix, scale), "iy": snapped_shown(iy, scale), "radius": shown(abs(real(twice)) / p)}
    if key == "triangle_coordinates":
        t = abs(twice)
        # The angle at each vertex by the law of cosines' tangent rule:
        # atan2(4K, y^2 + z^2 - x^2), on the exact squares.
        a2, b2, c2 = (B[0] - C[0]) ** 2 + (B[1] - C[1]) ** 2, cx * cx + cy * cy, bx * bx + by * by
        return {"area": shown(t / 2), "perimeter": shown(p), "gx": shown((A[0] + B[0] + C[0]) / 3),
                "gy": shown((A[1] + B[1] + C[1]) / 3), "angle_A": shown(atan2_degrees(2 * t, b2 + c2 - a2)),
                "angle_B": shown(atan2_degrees(2 * t, a2 + c2 - b2)),
                "angle_C": shown(atan2_degrees(2 * t, a2 + b2 - c2))}
    raise KeyError(key)


def barycentric_values(inputs):
    v, _ = parse_points(inputs["points"])
    A, B, C = (v[0], v[1]), (v[2], v[3]), (v[4], v[5])
    P = (fr(inputs["px"]), fr(inputs["py"]))

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    area = cross(A, B, C)
    return {"l1": shown(cross(P, B, C) / area), "l2": shown(cross(A, P, C) / area),
            "l3": shown(cross(A, B, P) / area)}


def unit_constant(a, b, c):
    """The size the line procedure snaps a meeting point at: the constant
    with the larger of |a| and |b| brought into [1, 2) by a power of two."""
    import math

    e = math.frexp(max(abs(a), abs(b)))[1] - 1
    return min(abs(math.ldexp(c, -e)), sys.float_info.max)


def line_values(key, inputs):
    a1, b1, c1, a2, b2, c2 = (fr(inputs[n]) for n in ("a1", "b1", "c1", "a2", "b2", "c2"))
    if key == "angle_between_lines":
        return {"angle": shown(atan2_degrees(abs(a1 * b2 - a2 * b1), abs(a1 * a2 + b1 * b2)))}
    f = {n: float(str(inputs[n]).strip()) for n in ("a1", "b1", "c1", "a2", "b2", "c2")}
    scale = max(unit_constant(f["a1"], f["b1"], f["c1"]), unit_constant(f["a2"], f["b2"], f["c2"]), 1.0)
    det = a1 * b2 - a2 * b1
    return {"x": snapped_shown((b1 * c2 - b2 * c1) / det, scale), "y": snapped_shown((c1 * a2 - c2 * a1) / det, scale)}


def pair(points):
    """Two points as shown values, in either order (matched later)."""
    return [(shown(p[0]), shown(p[1])) for p in points]


def circle_line_values(inputs):
    cx, cy, r, a, b, c = (fr(inputs[n]) for n in ("cx", "cy", "r", "a", "b", "c"))
    d0 = a * cx + b * cy + c
    n2 = a * a + b * b
    disc = r * r * n2 - d0 * d0
    if disc < 0:
        return {"count": 0}
    fx, fy = cx - a * d0 / n2, cy - b * d0 / n2
    if disc == 0:
        return {"count": 1, "points": pair([(fx, fy)])}
    k = sqrt(disc) / real(n2)
    return {"count": 2, "points": pair([(real(fx) - real(b) * k, real(fy) + real(a) * k),
                                        (real(fx) + real(b) * k, real(fy) - real(a) * k)])}


def circle_circle_values(inputs):
    x1, y1, r1, x2, y2, r2 = (fr(inputs[n]) for n in ("x1", "y1", "r1", "x2", "y2", "r2"))
    dx, dy = x2 - x1, y2 - y1
    d2 = dx * dx + dy * dy
    if d2 == 0:
        return {"count": 0}
    Q = (d2 + r1 * r1 - r2 * r2) / 2
    H2 = r1 * r1 - Q * Q / d2
    if H2 < 0:
        return {"count": 0}
    fx, fy = x1 + Q / d2 * dx, y1 + Q / d2 * dy
    if H2 == 0:
        return {"count": 1, "points": pair([(fx, fy)])}
    h = sqrt(H2 / d2)
    return {"count": 2, "points": pair([(real(fx) - h * real(dy), real(fy) + h * real(dx)),
                                        (real(fx) + h * real(dy), real(fy) - h * real(dx))])}


def tangent_values(inputs):
    cx, cy, r, px, py = (fr(inputs[n]) for n in ("cx", "cy", "r", "px", "py"))
    dx, dy = px - cx, py - cy
    E = dx * dx + dy * dy
    D = E - r * r
    if D == 0:
        return {"length": 0.0, "points": pair([(px, py), (px, py)])}
    L = sqrt(D)
    a, b = real(r * r / E), real(r) * L / real(E)
    return {"length": shown(L), "points": pair([(real(cx) + a * real(dx) - b * real(dy), real(cy) + a * real(dy) + b * real(dx)),
                                                (real(cx) + a * real(dx) + b * real(dy), real(cy) + a * real(dy) - b * real(dx))])}


def polyline_values(inputs):
    v, _ = parse_points(inputs["points"])
    pts = [(v[i], v[i + 1]) for i in range(0, len(v), 2)]
    total = mp.mpf(0)
    for p, q in zip(pts, pts[1:]):
        total += dist(p, q)
    return {"length": shown(total), "segments": len(pts) - 1}


def expected(key, inputs):
    if key in ("triangle_circumcircle", "triangle_orthocenter", "triangle_incircle", "triangle_coordinates"):
        return triangle_values(key, inputs)
    if key == "barycentric_coordinates":
        return barycentric_values(inputs)
    if key in ("line_intersection", "angle_between_lines"):
        return line_values(key, inputs)
    if key == "circle_line_intersection":
        return circle_line_values(inputs)
    if key == "circle_circle_intersection":
        return circle_circle_values(inputs)
    if key == "tangent_from_point":
        return tangent_values(inputs)
    if key == "polyline_length":
        return polyline_values(inputs)
    raise KeyError(key)



def compare(key, want, got):
    """The disagreements of a reply's values with the reference."""
    problems = []
    points = want.pop("points", None)
    for name, value in want.items():
        if got.get(name) != value:
            problems.append(f"{name} {got.get(name)!r} exact {value!r}")
    if points is not None:
        reported = [(got.get(f"x{i}"), got.get(f"y{i}")) for i in (1, 2)]
        if len(points) == 1:
            points = points + [(None, None)]
        if reported != points and reported != points[::-1]:
            problems.append(f"points {reported} exact {points}")
    return problems


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    ordinary = "--ordinary" in sys.argv[3:]
    requests = open(sys.argv[1]).read().splitlines()
    replies = open(sys.argv[2]).read().splitlines()
    if len(requests) != len(replies):
        sys.exit("check_coord.py: the replies are not one per request")
    solved = disagreements = unanswered = 0
    for request_text, reply_text in zip(requests, replies):
        request = json.loads(request_text)
        reply, got = reply_values(reply_text)
        if reply["outcome"] != "SOLVED":
            if ordinary:
                unanswered += 1
                print(f"not solved: {request_text}\n  {reply['outcome']} {reply['message']}")
            continue
        solved += 1
        problems = compare(request["key"], expected(request["key"], request["inputs"]), got)
        if problems:
            disagreements += 1
            print(f"disagrees: {request_text}\n  " + "\n  ".join(problems))
    print(f"{solved} solved of {len(requests)}; {disagreements} disagreements; {unanswered} ordinary not solved")
    sys.exit(1 if disagreements or unanswered else 0)


if __name__ == "__main__":
    main()
