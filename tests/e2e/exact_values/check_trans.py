#!/usr/bin/env python3
"""An independent reference for the sweeps of make_trans.py.

    check_trans.py REQUESTS REPLIES

REQUESTS holds one solve-json request per line, REPLIES the replies of
solve-json to them, line by line. For every SOLVED reply each shown number is
computed again on the decimals the inputs print as (Python Fractions where
the value is rational, mpmath at 120 digits for roots and angles, cosines and
sines of degrees through cospi and sinpi on the angle reduced modulo 360
exactly, so that whole quarter turns are exact), rounded once to the nearest double and then to 12 significant digits,
and 0 where the procedure snaps it and the exact value lies within 1e-13
max(1, scale). A shown value more than one unit of its 12th digit from that
is a disagreement; a value that is not the rounded one but within a unit is
counted apart. Every reply that is not SOLVED is listed by capability and
outcome, so that refusals of ordinary requests can be read.

Needs mpmath (python3 here has it; /usr/bin/python3 may not).
"""
import json
import math
import sys
from collections import Counter
from fractions import Fraction as F

import mpmath
from mpmath import mpf
from exact_reference import decimal as q, real as m, units_apart

mpmath.mp.dps = 120



def vec(text):
    return [q(t) for t in text.replace(",", " ").split()]


def turns(x):
    """Degrees as a fraction of a half turn, reduced modulo 360 exactly first
    (a Fraction), so that a large angle keeps the digits of its remainder."""
    if isinstance(x, F):
        x = x - 360 * (x // 360)
    return m(x) / 180


def cosd(x):
    return mpmath.cospi(turns(x))


def sind(x):
    return mpmath.sinpi(turns(x))


def nearest(v):
    """The double nearest to an exact value (a Fraction or an mpf)."""
    if isinstance(v, F):
        try:
            return float(v)
        except OverflowError:
            return math.inf if v > 0 else -math.inf
    if v == 0:
        return 0.0
    return float(mpmath.nstr(v, 60))


def rule(v, snap_scale=None):
    if snap_scale is not None and abs(m(v)) <= mpf(1e-13) * max(1.0, snap_scale):
        return 0.0
    d = nearest(v)
    if not math.isfinite(d):
        return d
    return float("%.12g" % d)



def largest(*xs):
    return max(abs(float(x)) for x in xs)


# ---- the formulas, on the decimals ----


def rotate_point(i):
    px, py, a = q(i["px"]), q(i["py"]), q(i["angle"])
    cx, cy = q(i.get("cx", "0")), q(i.get("cy", "0"))
    c, s = cosd(a), sind(a)
    scale = largest(px, py, cx, cy)
    return {"x": (m(cx) + m(px - cx) * c - m(py - cy) * s, scale),
            "y": (m(cy) + m(px - cx) * s + m(py - cy) * c, scale)}


def reflect_point_line(i):
    px, py, a, b, c = (q(i[k]) for k in ("px", "py", "a", "b", "c"))
    t = (a * px + b * py + c) / (a * a + b * b)
    scale = largest(px, py)
    return {"x": (px - 2 * a * t, scale), "y": (py - 2 * b * t, scale)}


def dilate_point(i):
    px, py, k = q(i["px"]), q(i["py"]), q(i["k"])
    cx, cy = q(i.get("cx", "0")), q(i.get("cy", "0"))
    return {"x": (cx + k * (px - cx), None), "y": (cy + k * (py - cy), None)}


def rotate_point_3d(i):
    p, a, t = vec(i["point"]), vec(i["axis"]), q(i["angle"])
    n = mpmath.sqrt(m(sum(x * x for x in a)))
    k = [m(x) / n for x in a]
    pm = [m(x) for x in p]
    c, s = cosd(t), sind(t)
    kp = sum(k[j] * pm[j] for j in range(3))
    kxp = [k[1] * pm[2] - k[2] * pm[1], k[2] * pm[0] - k[0] * pm[2], k[0] * pm[1] - k[1] * pm[0]]
    scale = largest(*p)
    # v (1 - cos) as 2 sin^2(t / 2), free of cancellation for small angles.
    v = 2 * sind(t / 2) ** 2
    return {key: (pm[j] * c + kxp[j] * s + k[j] * kp * v, scale) for j, key in enumerate("xyz")}


def central(lat1, lon1, lat2, lon2):
    """The central angle in radians, from the unit vectors (atan2 of the
    cross product's length and the dot product)."""
    u = [cosd(lat1) * cosd(lon1), cosd(lat1) * sind(lon1), sind(lat1)]
    v = [cosd(lat2) * cosd(lon2), cosd(lat2) * sind(lon2), sind(lat2)]
    cross = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
    return mpmath.atan2(mpmath.sqrt(sum(x * x for x in cross)), sum(u[j] * v[j] for j in range(3)))


def great_circle_distance(i):
    lat1, lon1, lat2, lon2 = (q(i[k]) for k in ("lat1", "lon1", "lat2", "lon2"))
    c = central(lat1, lon1, lat2, lon2)
    return {"central_angle": (c * 180 / mpmath.pi, None), "distance": (m(q(i.get("radius", "6371"))) * c, None)}


def initial_bearing(i):
    lat1, lon1, lat2, lon2 = (q(i[k]) for k in ("lat1", "lon1", "lat2", "lon2"))
    y = sind(lon2 - lon1) * cosd(lat2)
    x = cosd(lat1) * sind(lat2) - sind(lat1) * cosd(lat2) * cosd(lon2 - lon1)
    b = mpmath.atan2(y, x) * 180 / mpmath.pi
    if b < 0:
        b += 360
    return {"bearing": (b, None)}


def spherical_triangle_area(i):
    v = vec(i["points"])
    R = m(q(i.get("radius", "1")))
    units = [[cosd(v[2 * j]) * cosd(v[2 * j + 1]), cosd(v[2 * j]) * sind(v[2 * j + 1]), sind(v[2 * j])] for j in range(3)]
    a, b, c = units
    dot = lambda p, r: sum(p[j] * r[j] for j in range(3))
    bc = [b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2], b[0] * c[1] - b[1] * c[0]]
    E = 2 * mpmath.atan2(abs(dot(a, bc)), 1 + dot(a, b) + dot(b, c) + dot(a, c))
    return {"excess": (E * 180 / mpmath.pi, None), "area": (E * R * R, None)}


def surface_curvature(i):
    A, B, C, D, E, x, y = (q(i[k]) for k in ("A", "B", "C", "D", "E", "x0", "y0"))
    fx = 2 * A * x + B * y + D
    fy = B * x + 2 * C * y + E
    w = 1 + fx * fx + fy * fy
    top = (1 + fy * fy) * 2 * A - 2 * fx * fy * B + (1 + fx * fx) * 2 * C
    return {"gaussian": ((4 * A * C - B * B) / (w * w), None), "mean": (m(top) / (2 * m(w) * mpmath.sqrt(m(w))), None)}


def torus_curvature(i):
    R, r, v = q(i["major"]), q(i["minor"]), q(i["v"])
    c = cosd(v)
    k1 = 1 / m(r)
    k2 = c / (m(R) + m(r) * c)
    return {"gaussian": (k1 * k2, None), "mean": ((k1 + k2) / 2, None), "k1": (F(1) / r, None), "k2": (k2, None)}


def angle_between_planes(i):
    n1 = [q(i[k]) for k in ("a1", "b1", "c1")]
    n2 = [q(i[k]) for k in ("a2", "b2", "c2")]
    cross = [n1[1] * n2[2] - n1[2] * n2[1], n1[2] * n2[0] - n1[0] * n2[2], n1[0] * n2[1] - n1[1] * n2[0]]
    c2 = sum(x * x for x in cross)
    d = abs(sum(n1[j] * n2[j] for j in range(3)))
    if c2 == 0:
        return {"angle": (F(0), None)}
    if d == 0:
        return {"angle": (F(90), None)}
    return {"angle": (mpmath.atan2(mpmath.sqrt(m(c2)), m(d)) * 180 / mpmath.pi, None)}


def line_plane_intersection(i):
    x0, y0, z0, dx, dy, dz, a, b, c, d = (q(i[k]) for k in ("x0", "y0", "z0", "dx", "dy", "dz", "a", "b", "c", "d"))
    t = -(a * x0 + b * y0 + c * z0 + d) / (a * dx + b * dy + c * dz)
    return {"x": (x0 + t * dx, None), "y": (y0 + t * dy, None), "z": (z0 + t * dz, None), "t": (t, None)}


def point_plane_distance(i):
    px, py, pz, a, b, c, d = (q(i[k]) for k in ("px", "py", "pz", "a", "b", "c", "d"))
    k = a * a + b * b + c * c
    s = a * px + b * py + c * pz + d
    return {"distance": (abs(m(s)) / mpmath.sqrt(m(k)), None), "fx": (px - a * s / k, None),
            "fy": (py - b * s / k, None), "fz": (pz - c * s / k, None)}


def plane_through_points(i):
    v = vec(i["points"])
    A, B, C = v[0:3], v[3:6], v[6:9]
    u = [B[j] - A[j] for j in range(3)]
    w = [C[j] - A[j] for j in range(3)]
    n = [u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]]
    lead = next(x for x in n if x != 0)
    if lead < 0:
        n = [-x for x in n]
    L = mpmath.sqrt(m(sum(x * x for x in n)))
    d = -sum(n[j] * A[j] for j in range(3))
    out = {}
    for key, x in zip("abcd", n + [d]):
        out[key] = (F(0) if x == 0 else m(x) / L, None)
    return out


def skew_lines_distance(i):
    p1, d1, p2, d2 = (vec(i[k]) for k in ("p1", "d1", "p2", "d2"))
    w = [p2[j] - p1[j] for j in range(3)]
    cross = lambda p, r: [p[1] * r[2] - p[2] * r[1], p[2] * r[0] - p[0] * r[2], p[0] * r[1] - p[1] * r[0]]
    n = cross(d1, d2)
    nn = sum(x * x for x in n)
    if nn == 0:
        c = cross(w, d1)
        top = sum(x * x for x in c)
        return {"distance": (F(0) if top == 0 else mpmath.sqrt(m(top) / m(sum(x * x for x in d1))), None)}, "yes"
    along = sum(w[j] * n[j] for j in range(3))
    return {"distance": (F(0) if along == 0 else abs(m(along)) / mpmath.sqrt(m(nn)), None)}, "no"


def solid_angle_cone(i):
    a = q(i["half_angle"])
    s2 = sind(a / 2) ** 2
    return {"solid_angle": (4 * mpmath.pi * s2, None), "fraction_of_sphere": (s2, None)}


FORMULAS = {f.__name__: f for f in (rotate_point, reflect_point_line, dilate_point, rotate_point_3d,
                                    great_circle_distance, initial_bearing, spherical_triangle_area,
                                    surface_curvature, torus_curvature, angle_between_planes,
                                    line_plane_intersection, point_plane_distance, plane_through_points,
                                    skew_lines_distance, solid_angle_cone)}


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
        if rep["outcome"] != "SOLVED":
            other[(key, rep["outcome"])] += 1
            print("NOT SOLVED", rep["outcome"], rep["message"][:90], json.dumps(req["inputs"]))
            continue
        solved[key] += 1
        expected = FORMULAS[key](req["inputs"])
        if key == "skew_lines_distance":
            expected, parallel = expected
            shown = dict((k, v) for k, v, _ in rep["values"])
            if shown["parallel"] != parallel:
                disagreements += 1
                print("DISAGREES", key, "parallel", shown["parallel"], "!=", parallel, json.dumps(req["inputs"]))
        for name, value, _ in rep["values"]:
            if name not in expected:
                continue
            exact, scale = expected[name]
            want = rule(exact, scale)
            if value == want:
                continue
            if isinstance(value, (int, float)) and math.isfinite(want) and units_apart(float(value), want) == 0.0:
                within_unit += 1
                continue
            disagreements += 1
            print("DISAGREES", key, name, "shown", value, "rule", want, "exact", mpmath.nstr(m(exact), 20),
                  json.dumps(req["inputs"]))
    print("solved:", dict(solved))
    print("not solved:", {"%s %s" % k: n for k, n in other.items()})
    print("within one unit:", within_unit)
    print("disagreements:", disagreements)
    return 1 if disagreements else 0


if __name__ == "__main__":
    sys.exit(main())
