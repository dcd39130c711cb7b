#!/usr/bin/env python3
"""Writes space_sweep.table: figures of the adversarial sweep of the space, sphere,
transformation and surface capabilities whose float formulas lost the digits they
show (images near an axis, angles near a quarter turn or of huge size, bearings near
north, points at the poles, thin spherical triangles, tubes nearly as wide as the
ring, mean curvatures of opposite bendings, feet of perpendiculars on planes of
coefficients of very different sizes, small or flat triangles and tetrahedra far
from the origin, solid angles of small or nearly flat triangles, nearly parallel
skew lines, subnormal solid angles and angles), each answered by solve-json --audit.

    make_space_sweep.py SOLVE_JSON

Every value is recomputed here with mpmath (80 digits and more, on the rationals of
the decimals the inputs print as: exact rationals where the measure is rational, the
angles reduced modulo 360 exactly) from the definitions of the capabilities, and the
writer stops unless each SOLVED output is that value to one unit of the 12th digit
shown (or the nearest subnormal, or 0.0 where the rotations snap a value within
1e-13 of the figure's scale, or where a torus at a whole odd quarter turn keeps the
float cosine of its radians). A case may also be refused: beyond the largest float
in the one range form, or with "did not pass the checks" (a check that cannot vouch
for the figure's digits); the writer prints how many are.
"""
import json
import math
import re
import subprocess
import sys
from fractions import Fraction as Fr

import mpmath
from mpmath import mp, mpf

mp.dps = 80


def bound(s):
    """The float a number input binds to: a decimal, or p/q."""
    s = s.strip()
    if "/" in s:
        p, q = s.split("/")
        return float(p) / float(q)
    return float(s)


def F(s):
    """The exact rational of the decimal that a number input prints as."""
    return Fr(repr(bound(s)))


def fm(q):
    return mpf(q.numerator) / q.denominator


def vec(s):
    return [F(t) for t in re.split(r"[,\s]+", s.strip()) if t]

import math
from fractions import Fraction as Fr

import mpmath
from mpmath import mp, mpf


mp.dps = 80
PI = mpmath.pi
DEG = PI / 180


def sub(p, q): return [a - b for a, b in zip(p, q)]
def dot(p, q): return sum((a * b for a, b in zip(p, q)), Fr(0) if isinstance(p[0], Fr) else mpf(0))
def cross(p, q): return [p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]]
def mnorm(p): return mpmath.sqrt(sum(mpf(x) ** 2 if not isinstance(x, Fr) else fm(x * x) for x in p))
def qnorm(p): return mpmath.sqrt(fm(dot(p, p)))
def tom(p): return [fm(x) if isinstance(x, Fr) else mpf(x) for x in p]


def finite(*xs):
    return all(math.isfinite(float(x)) for x in xs)


# ---- solid coordinate geometry ----

def angle_between_planes(d):
    n1 = [F(d[k]) for k in ("a1", "b1", "c1")]
    n2 = [F(d[k]) for k in ("a2", "b2", "c2")]
    if all(x == 0 for x in n1) or all(x == 0 for x in n2):
        return ("refuse", "a plane's normal (a, b, c) must not be zero")
    c = cross(n1, n2)
    return {"angle": mpmath.degrees(mpmath.atan2(qnorm(c), abs(fm(dot(n1, n2)))))}


def line_plane_intersection(d):
    p = [F(d[k]) for k in ("x0", "y0", "z0")]
    v = [F(d[k]) for k in ("dx", "dy", "dz")]
    n = [F(d[k]) for k in ("a", "b", "c")]
    dd = F(d["d"])
    if all(x == 0 for x in n):
        return ("refuse", "plane: a, b, c must not all be 0")
    if all(x == 0 for x in v):
        return ("refuse", "the direction vector must not be zero")
    den = dot(n, v)
    if den == 0:
        return ("refuse", "the line is parallel to the plane")
    t = -(dot(n, p) + dd) / den
    X = [pk + t * vk for pk, vk in zip(p, v)]
    return {"x": fm(X[0]), "y": fm(X[1]), "z": fm(X[2]), "t": fm(t)}


def plane_through_points(d):
    P = vec(d["points"])
    A, B, C = P[0:3], P[3:6], P[6:9]
    n = cross(sub(B, A), sub(C, A))
    if all(x == 0 for x in n):
        return ("refuse", "the three points are collinear: they do not determine a plane")
    for x in n:
        if x != 0:
            if x < 0:
                n = [-y for y in n]
            break
    L = qnorm(n)
    dd = -dot(n, A)
    return {"a": fm(n[0]) / L, "b": fm(n[1]) / L, "c": fm(n[2]) / L, "d": fm(dd) / L}


def point_plane_distance(d):
    P = [F(d[k]) for k in ("px", "py", "pz")]
    n = [F(d[k]) for k in ("a", "b", "c")]
    dd = F(d["d"])
    if all(x == 0 for x in n):
        return ("refuse", "plane: a, b, c must not all be 0")
    k = dot(n, n)
    s = dot(n, P) + dd
    foot = [p - c * s / k for p, c in zip(P, n)]
    return {"distance": abs(fm(s)) / mpmath.sqrt(fm(k)), "fx": fm(foot[0]), "fy": fm(foot[1]), "fz": fm(foot[2])}


def skew_lines_distance(d):
    p1, d1, p2, d2 = (vec(d[k]) for k in ("p1", "d1", "p2", "d2"))
    if all(x == 0 for x in d1) or all(x == 0 for x in d2):
        return ("refuse", "a direction vector is zero")
    w = sub(p2, p1)
    c = cross(d1, d2)
    if all(x == 0 for x in c):
        dist = qnorm(cross(w, d1)) / qnorm(d1)
        return {"distance": dist, "parallel": "yes"}
    return {"distance": abs(fm(dot(w, c))) / qnorm(c), "parallel": "no"}


def solid_angle_cone(d):
    a = F(d["half_angle"])
    if not (0 < a <= 180):
        return ("refuse", "the half-angle must be between 0 and 180 degrees")
    s = mpmath.sin(fm(a) * DEG / 2)
    return {"solid_angle": 4 * PI * s * s, "fraction_of_sphere": s * s}


def solid_angle_triangle(d):
    P = vec(d["points"])
    a, b, c = P[0:3], P[3:6], P[6:9]
    for v in (a, b, c):
        if all(x == 0 for x in v):
            return ("refuse", "a vertex is at the origin (the observer)")
    trip = dot(a, cross(b, c))
    if trip == 0:
        return ("refuse", "the triangle's plane passes through the origin")
    # The denominator cancels for nearly opposite vertices: more digits until
    # its error bound (its terms' magnitudes times 10^(2 - dps)) is below
    # 1e-25 of the larger of it and the numerator.
    for dps in (80, 200, 500, 1200, 3000, 6000):
        with mpmath.workdps(dps):
            la, lb, lc = qnorm(a), qnorm(b), qnorm(c)
            t = [la * lb * lc, fm(dot(a, b)) * lc, fm(dot(a, c)) * lb, fm(dot(b, c)) * la]
            den = sum(t)
            num = abs(fm(trip))
            if sum(abs(x) for x in t) * mpf(10) ** (2 - dps) <= mpf("1e-25") * max(abs(den), num):
                return {"solid_angle": 2 * mpmath.atan2(num, den)}
    return None


def triangle_area_3d(d):
    P = vec(d["points"])
    A, B, C = P[0:3], P[3:6], P[6:9]
    n = cross(sub(B, A), sub(C, A))
    if all(x == 0 for x in n):
        return ("refuse", "the three points are collinear")
    per = qnorm(sub(B, C)) + qnorm(sub(A, C)) + qnorm(sub(A, B))
    return {"area": qnorm(n) / 2, "perimeter": per}


FACES = ((0, 1, 2), (0, 1, 3), (0, 2, 3), (1, 2, 3))


def tetrahedron_measures(d):
    P = vec(d["points"])
    V = [P[0:3], P[3:6], P[6:9], P[9:12]]
    t = dot(sub(V[1], V[0]), cross(sub(V[2], V[0]), sub(V[3], V[0])))
    if t == 0:
        return ("refuse", "the four points are coplanar: they do not form a tetrahedron")
    s = sum(qnorm(cross(sub(V[j], V[i]), sub(V[k], V[i]))) / 2 for i, j, k in FACES)
    return {"volume": abs(fm(t)) / 6, "surface_area": s}


def det3(m):
    return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
            + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))


def sphere_four_points(d):
    P = vec(d["points"])
    V = [P[0:3], P[3:6], P[6:9], P[9:12]]
    A = [[2 * (V[i][k] - V[0][k]) for k in range(3)] for i in (1, 2, 3)]
    b = [dot(V[i], V[i]) - dot(V[0], V[0]) for i in (1, 2, 3)]
    D = det3(A)
    if D == 0:
        return ("refuse", "the four points are coplanar: no unique sphere passes through them")
    c = []
    for j in range(3):
        M = [row[:] for row in A]
        for r in range(3):
            M[r][j] = b[r]
        c.append(det3(M) / D)
    r2 = dot(sub(V[0], c), sub(V[0], c))
    return {"cx": fm(c[0]), "cy": fm(c[1]), "cz": fm(c[2]), "radius": mpmath.sqrt(fm(r2))}


# ---- transformations ----

SNAP = mpf("1e-13")


def rotate_point(d):
    px, py, ang = F(d["px"]), F(d["py"]), F(d["angle"])
    cx, cy = F(d.get("cx", "0")), F(d.get("cy", "0"))
    t = fm(ang % 360) * DEG
    c, s = mpmath.cos(t), mpmath.sin(t)
    r = ang % 360
    if r in (0, 90, 180, 270):
        c, s = {0: (1, 0), 90: (0, 1), 180: (-1, 0), 270: (0, -1)}[int(r)]
    dx, dy = fm(px - cx), fm(py - cy)
    return {"x": fm(cx) + dx * c - dy * s, "y": fm(cy) + dx * s + dy * c}


def rotate_point_snap(d, name):
    vals = [abs(float(d[k])) for k in ("px", "py", "cx", "cy") if k in d]
    return SNAP * max(1.0, max(vals))


def reflect_point_line(d):
    px, py, a, b, c = (F(d[k]) for k in ("px", "py", "a", "b", "c"))
    if a == 0 and b == 0:
        return ("refuse", "line: a and b must not both be 0")
    s = (a * px + b * py + c) / (a * a + b * b)
    return {"x": fm(px - 2 * a * s), "y": fm(py - 2 * b * s)}


def reflect_snap(d, name):
    return SNAP * max(1.0, abs(float(d["px"])), abs(float(d["py"])))


def dilate_point(d):
    px, py, k = F(d["px"]), F(d["py"]), F(d["k"])
    cx, cy = F(d.get("cx", "0")), F(d.get("cy", "0"))
    if k == 0:
        return ("refuse", "the scale factor must not be 0")
    return {"x": fm(cx + k * (px - cx)), "y": fm(cy + k * (py - cy))}


def rodrigues(p, a, ang):
    p = tom(p)
    a = tom(a)
    n = mnorm(a)
    k = [x / n for x in a]
    r = ang % 360
    t = fm(r) * DEG
    c, s = mpmath.cos(t), mpmath.sin(t)
    if r in (0, 90, 180, 270):
        c, s = {0: (1, 0), 90: (0, 1), 180: (-1, 0), 270: (0, -1)}[int(r)]
    kxp = cross(k, p)
    kp = sum(x * y for x, y in zip(k, p))
    return [p[i] * c + kxp[i] * s + k[i] * kp * (1 - c) for i in range(3)]


def rotate_point_3d(d):
    p, a = vec(d["point"]), vec(d["axis"])
    ang = F(d["angle"])
    if all(x == 0 for x in a):
        return ("refuse", "the axis must not be the zero vector")
    r = rodrigues(p, a, ang)
    return {"x": r[0], "y": r[1], "z": r[2]}


def rotate3d_snap(d, name):
    return SNAP * max(1.0, max(abs(float(x)) for x in vec(d["point"])))


# ---- the sphere ----

def unit(lat, lon):
    f, l = fm(lat) * DEG, fm(lon) * DEG
    return [mpmath.cos(f) * mpmath.cos(l), mpmath.cos(f) * mpmath.sin(l), mpmath.sin(f)]


def central(lat1, lon1, lat2, lon2):
    u, v = unit(lat1, lon1), unit(lat2, lon2)
    c = cross(u, v)
    return mpmath.atan2(mpmath.sqrt(sum(x * x for x in c)), sum(x * y for x, y in zip(u, v)))


def latlon_bad(lat, lon):
    return not (-90 <= lat <= 90) or not (-360 <= lon <= 360)


def great_circle_distance(d):
    lat1, lon1, lat2, lon2 = (F(d[k]) for k in ("lat1", "lon1", "lat2", "lon2"))
    R = F(d.get("radius", "6371"))
    if latlon_bad(lat1, lon1) or latlon_bad(lat2, lon2):
        return ("refuse", None)
    if R <= 0:
        return ("refuse", "radius must be positive")
    c = central(lat1, lon1, lat2, lon2)
    return {"central_angle": mpmath.degrees(c), "distance": fm(R) * c}


def initial_bearing(d):
    lat1, lon1, lat2, lon2 = (F(d[k]) for k in ("lat1", "lon1", "lat2", "lon2"))
    if latlon_bad(lat1, lon1) or latlon_bad(lat2, lon2):
        return ("refuse", None)
    if abs(lat1) == 90:
        return ("refuse", "the start is at a pole")
    c = central(lat1, lon1, lat2, lon2)
    if c < mpf("1e-40") or c > PI - mpf("1e-40"):
        return ("refuse", "the points coincide or are antipodal")
    edge = c < mpf("1e-10") or c > PI - mpf("1e-7")
    f1, f2 = fm(lat1) * DEG, fm(lat2) * DEG
    dl = fm(lon2 - lon1) * DEG
    y = mpmath.sin(dl) * mpmath.cos(f2)
    x = mpmath.cos(f1) * mpmath.sin(f2) - mpmath.sin(f1) * mpmath.cos(f2) * mpmath.cos(dl)
    b = mpmath.degrees(mpmath.atan2(y, x))
    b = (b + 360) % 360
    out = {"bearing": b}
    if edge:
        out["_refuse_ok"] = True
    return out


def spherical_triangle_area(d):
    P = vec(d["points"])
    R = F(d.get("radius", "1"))
    for i in range(3):
        if latlon_bad(P[2 * i], P[2 * i + 1]):
            return ("refuse", None)
    if R <= 0:
        return ("refuse", "radius must be positive")
    u = [unit(P[2 * i], P[2 * i + 1]) for i in range(3)]
    trip = abs(sum(x * y for x, y in zip(u[0], cross(u[1], u[2]))))
    if trip < mpf("1e-12") * (1 - mpf("1e-3")):
        return ("refuse", "the vertices lie on one great circle")
    dd = lambda p, q: sum(x * y for x, y in zip(p, q))
    den = 1 + dd(u[0], u[1]) + dd(u[1], u[2]) + dd(u[0], u[2])
    E = 2 * mpmath.atan2(trip, den)
    out = {"excess": mpmath.degrees(E), "area": E * fm(R) ** 2}
    if trip < mpf("1e-12") * (1 + mpf("1e-3")):
        out["_refuse_ok"] = True
    return out


# ---- surfaces ----

def surface_curvature(d):
    A, B, C, D, E, x0, y0 = (F(d[k]) for k in ("A", "B", "C", "D", "E", "x0", "y0"))
    fx = 2 * A * x0 + B * y0 + D
    fy = B * x0 + 2 * C * y0 + E
    w = 1 + fx * fx + fy * fy
    K = (4 * A * C - B * B) / (w * w)
    top = (1 + fy * fy) * 2 * A - 2 * fx * fy * B + (1 + fx * fx) * 2 * C
    H = fm(top) / (2 * fm(w) ** mpf(1.5))
    return {"gaussian": fm(K), "mean": H}


def torus_curvature(d):
    R, r, v = F(d["major"]), F(d["minor"]), F(d["v"])
    if R <= 0 or r <= 0:
        return ("refuse", None)
    if R <= r:
        return ("refuse", "the tube radius must be smaller than the major radius (a ring torus)")
    c = mpmath.cos(fm(v % 360) * DEG)
    k1 = 1 / fm(r)
    k2 = c / (fm(R) + fm(r) * c)
    out = {"gaussian": k1 * k2, "mean": (k1 + k2) / 2, "k1": k1, "k2": k2}
    if v % 180 == 90:
        # the whole odd quarter turns keep the float cosine of their radians
        c = mpf(math.cos(math.radians(float(v))))
        k2 = c / (fm(R) + fm(r) * c)
        out = {"gaussian": k1 * k2, "mean": (k1 + k2) / 2, "k1": k1, "k2": k2}
    return out



import os
TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "space_sweep.table")
HEADER = """\
# Figures of the adversarial sweep of the space, sphere, transformation and surface capabilities whose float formulas
# lost the digits they show (from make_space_sweep.py): images near an axis, angles near a quarter turn or of a million
# degrees and more, bearings near north, points at the poles, thin spherical triangles, tubes nearly as wide as the
# ring, mean curvatures of opposite bendings, feet of perpendiculars on planes of coefficients of very different sizes,
# small or flat triangles and tetrahedra far from the origin, solid angles of small or nearly flat triangles, nearly
# parallel skew lines, subnormal solid angles and angles. Each SOLVED value was recomputed there with mpmath at 80
# digits and more on the rationals of the decimals the inputs print as, and agrees to the 12 digits shown (or is the
# nearest subnormal, or a rotation's snap to 0.0 at the figure's scale, or a torus at a whole odd quarter turn, which
# keeps the float cosine of its radians). The refusals are results beyond the largest float, in the one range form,
# and figures whose digits a check cannot vouch for.
args: --audit"""

REFS = {k: v for k, v in list(globals().items()) if callable(v) and k in (
    "angle_between_planes", "line_plane_intersection", "plane_through_points", "point_plane_distance",
    "skew_lines_distance", "solid_angle_cone", "solid_angle_triangle", "triangle_area_3d",
    "tetrahedron_measures", "sphere_four_points", "rotate_point", "reflect_point_line", "dilate_point",
    "rotate_point_3d", "great_circle_distance", "initial_bearing", "spherical_triangle_area",
    "surface_curvature", "torus_curvature")}
SNAPS = {"rotate_point": rotate_point_snap, "reflect_point_line": reflect_snap, "rotate_point_3d": rotate3d_snap}

BIG = mpf("1.7976931348623157e308")
NORMAL_MIN = mpf(2) ** -1022
SUBNORMAL_MIN = mpf(2) ** -1074


def agrees(key, name, shown, true, d):
    """Whether a shown value carries the digits of the true one."""
    if isinstance(true, str):
        return shown == true
    true = mpf(true)
    if name == "bearing" and shown < 1e-6 and true > 359:
        true -= 360
    if abs(true) < mpf("1e-60") and shown == 0:
        return True  # the reference's own noise around an exact 0
    if abs(true) < NORMAL_MIN and abs(mpf(shown) - true) <= SUBNORMAL_MIN:
        return True
    if key in SNAPS and shown == 0.0 and abs(true) <= SNAPS[key](d, name):
        return True
    if true == 0:
        return shown == 0
    unit = mpf(10) ** (mpmath.floor(mpmath.log10(abs(true))) - 11)
    return abs(mpf(shown) - true) <= unit


ROWS = json.loads(r"""
[["great_circle_distance", "nearly coincident", {"lat1": "-90", "lon1": "274.10173879", "lat2": "-90", "lon2": "274.101739214703", "radius": "+8.544"}],
["great_circle_distance", "nearly coincident", {"lat1": "90.0", "lon1": "-13.6", "lat2": "90.0", "lon2": "-13.600000000618", "radius": "12.0"}],
["great_circle_distance", "random", {"lat1": "-89.99999", "lon1": "-279.8377873826166", "lat2": "-90.0", "lon2": "-249.0", "radius": "7.0"}],
["initial_bearing", "meridian", {"lat1": "+39.9", "lon1": "2.0288000000000000e+02", "lat2": "13.17043412", "lon2": "22.879999999999995"}],
["initial_bearing", "meridian", {"lat1": "-16.0", "lon1": "-210.570266603057", "lat2": " 51.438 ", "lon2": "-3.0570266603057007e+01"}],
["initial_bearing", "nearly antipodal", {"lat1": "-49.1396", "lon1": "-244.156", "lat2": "5e+01", "lon2": "-64.15600000104887"}],
["initial_bearing", "nearly antipodal", {"lat1": "-87.536964307", "lon1": "-186.724621424", "lat2": "88", "lon2": "-6.724621428925277"}],
["initial_bearing", "nearly coincident", {"lat1": "36.1055969542258", "lon1": "297.26", "lat2": "4e+01", "lon2": "297.2600000000543"}],
["initial_bearing", "nearly coincident", {"lat1": "-52", "lon1": "2.1616791157635", "lat2": "-51.93153677000056", "lon2": "2.1616791157714466"}],
["initial_bearing", "nearly due north/south", {"lat1": "7.5717e+01", "lon1": "-153.0994078694", "lat2": "7.7199E+01", "lon2": "-153.09940786939245"}],
["initial_bearing", "nearly due north/south", {"lat1": "-89.99999", "lon1": "88.411056447", "lat2": "-86.90068888704259", "lon2": "88.4110564470138"}],
["initial_bearing", "random", {"lat1": "-27.98381846832", "lon1": "325.896", "lat2": "89.9999999", "lon2": "-10.48"}],
["initial_bearing", "random", {"lat1": "-20", "lon1": "-271", "lat2": "89.9999999", "lon2": "-206.503408218"}],
["point_plane_distance", "mixed", {"px": "-3.68341208", "py": "6.6e+02", "pz": "17.0", "a": "-7.587e-126", "b": "-5.89801865114e+296", "c": "-9.9901332e-65", "d": "-7.3239824693934"}],
["point_plane_distance", "mixed", {"px": "+5.2", "py": "7.0", "pz": "8.77", "a": "-4.0", "b": "-15.0", "c": "4.9400354e+255", "d": "-3.7"}],
["point_plane_distance", "random", {"px": "-10.0", "py": "-3.8401831", "pz": "+4.126360961163324e+18", "a": "-0.0", "b": "+4.965e-143", "c": "+9.6672617317995e+271", "d": "-4.0380194129819413"}],
["point_plane_distance", "random", {"px": "-7.91252", "py": "5.828835528241383e-104", "pz": "-1.632432083164e-116", "a": "-6.6645105509e+287", "b": "-3.55857325264439e-230", "c": "5.28745e-235", "d": "2.6806650298439"}],
["reflect_point_line", "image near axis", {"px": "14.0", "py": "20", "a": "13.999999999995962", "b": "19.78976", "c": "-297.9778995712"}],
["reflect_point_line", "image near axis", {"px": "-19.0", "py": "1.0", "a": "-18.999999999997144", "b": "-7.7400020841", "c": "-142.80618178496383"}],
["reflect_point_line", "point near line", {"px": "-5.0", "py": "0.0", "a": "-1.8171025924689115", "b": "-2.8", "c": "-9.085512962326273"}],
["reflect_point_line", "point near line", {"px": "0", "py": "+7.27366115335907", "a": "19.0", "b": "-1.20E+01", "c": "87.28393384460963"}],
["rotate_point", "image near axis, any angle", {"px": "1.6286779027577918", "py": "6.79765245678", "angle": "-9.7792000000E+160"}],
["rotate_point", "image near axis, any angle", {"px": "-5.774314375391548", "py": "-23.937429373785797", "angle": "3.67508026e+26"}],
["rotate_point", "image near axis, near -90", {"px": "-3.513371319999999", "py": "-13.754371319985573", "angle": "-90.0", "cx": "6.0000000E+00", "cy": "-7.75437132"}],
["rotate_point", "image near axis, near -90", {"px": "-4.57200314452311e+00", "py": "-2.069993110550401", "angle": "-90.0", "cx": "-6.75100501861e+00", "cy": "-8.820998125913114"}],
["rotate_point", "image near axis, near 0", {"px": "-6.103e-07", "py": "17.999975621871965", "angle": "-2.3774367e-06", "cx": "5.9E+02", "cy": " 3.07214022152 "}],
["rotate_point", "image near axis, near 0", {"px": "5.64e-13", "py": "-1.0000000000021352", "angle": "-1.7995672e-11", "cx": "6.79875958962464", "cy": "-15.0"}],
["rotate_point", "image near axis, near 135", {"px": "-129.2289680814965", "py": "306.47160876939154", "angle": "135.0", "cx": "3.0", "cy": "+170.0"}],
["rotate_point", "image near axis, near 135", {"px": "499.8939811906325", "py": "-4.87922754E+02", "angle": "1.350E+02", "cx": "2.0", "cy": "7.1428"}],
["rotate_point", "image near axis, near 180", {"px": "+833.0336000083587", "py": " -45.39999999999995 ", "angle": "180.0", "cx": "416.5168", "cy": " -20.0 "}],
["rotate_point", "image near axis, near 180", {"px": "28.000000000283947", "py": "-20.5", "angle": "+180.0", "cx": " 14.0 ", "cy": "-14.0"}],
["rotate_point", "image near axis, near 270", {"px": "422", "py": "-16.318661388710062", "angle": "270.00095842", "cx": " -3.6884585 ", "cy": "-20.0"}],
["rotate_point", "image near axis, near 270", {"px": "-3.9999999999999964", "py": " -34.000000063714126 ", "angle": "270.0", "cx": "20.0", "cy": "-14.0"}],
["rotate_point", "image near axis, near 30", {"px": "-7.043770603121637", "py": "-11.181553228750591", "angle": "+30.0", "cx": "-7.8798E+00", "cy": "3.13"}],
["rotate_point", "image near axis, near 30", {"px": "-6.818960947559479", "py": "-1.669196E+01", "angle": "29.9999999999996", "cx": "-6.566728706447", "cy": "-3.1216276952"}],
["rotate_point", "image near axis, near 360", {"px": " -2.3884831269710547e-05 ", "py": "-7.000035298379013", "angle": "360.0002737", "cx": "-7.3893", "cy": "-2.0"}],
["rotate_point", "image near axis, near 360", {"px": "-2.93208e-11", "py": "-9.2012e+00", "angle": "360.0", "cx": "+4.0", "cy": "4.16"}],
["rotate_point", "image near axis, near 45", {"px": "263.8362204670663", "py": "255.755038927083", "angle": "45.000002558", "cx": "-9.0961775472", "cy": "-4.31339763817477"}],
["rotate_point", "image near axis, near 45", {"px": "584.50215425884", "py": "-238.619855146928", "angle": "44.999999999", "cx": "-5.0000000E+00", "cy": "-821.050941617864"}],
["rotate_point", "image near axis, near 60", {"px": "13.399464410236316", "py": "1.0396631527505305", "angle": " 60.0 ", "cx": "-0.86", "cy": "-6.2"}],
["rotate_point", "image near axis, near 60", {"px": "8.133897197674017", "py": "-0.8667080066530124", "angle": "60.000028", "cx": "2.0", "cy": "-6.717511633355951"}],
["rotate_point", "image near axis, near 90", {"px": "1e+03", "py": "6.285478293884099", "angle": "89.999999999", "cx": "1.28543465981469", "cy": "5.0"}],
["rotate_point", "image near axis, near 90", {"px": "13.651294458451366", "py": "1.3022434e+01", "angle": " 90.0 ", "cx": "9.02243383", "cy": "4.0"}],
["rotate_point", "image near axis, random angle", {"px": "-3.8279144361819e+02", "py": "-105.63537822326148", "angle": "614.70097", "cx": "5.0", "cy": "5.62900e+00"}],
["rotate_point", "image near axis, random angle", {"px": "-5.3462133367885345", "py": "18.583620537304", "angle": "-147.0", "cx": "-6.166", "cy": "6.0"}],
["rotate_point", "image near axis, round angle", {"px": "-1730", "py": "-312.3506456258378", "angle": "1.00e+20"}],
["rotate_point", "image near axis, round angle", {"px": "-973.3038364872491", "py": "6.5169022409209606e+02", "angle": "+1e+20", "cx": "-436.729604181269", "cy": "409.661"}],
["rotate_point", "mixed, any angle", {"px": "-5.000000000e-258", "py": "3.8684953123209646e+18", "angle": "1.629e+161"}],
["rotate_point", "mixed, any angle", {"px": "-4.0956875744961347e+18", "py": "-1.346881e+126", "angle": "-8.843934399894477e+17"}],
["rotate_point", "mixed, near -90", {"px": " 6.45701328261e+232 ", "py": "8.1876086", "angle": "-89.99999999998", "cx": " -9.727519971 ", "cy": "-4.4"}],
["rotate_point", "mixed, near -90", {"px": "1.7435089e+158", "py": "5826000000.0", "angle": "-90.000000007065", "cx": "-730307781000000.0", "cy": "2.715355000e+02"}],
["rotate_point", "mixed, near 360", {"px": " 9.54492189394695 ", "py": "8.742202066276e-245", "angle": "359.99999044499998", "cx": "-2.12404626343e-106", "cy": "-4.283987056569"}],
["rotate_point", "mixed, near 360", {"px": "-9.841437421", "py": "1.851e-277", "angle": "359.982979884", "cx": "-5.1386e-158", "cy": "7.86438304145e+73"}],
["rotate_point", "mixed, near 90", {"px": "-9.473553e+269", "py": "-9.74", "angle": "89.999990182058"}],
["rotate_point", "mixed, round angle", {"px": "7.171758297e-256", "py": "-16.0", "angle": " 1e+20 "}],
["rotate_point", "mixed, round angle", {"px": "-3.0", "py": "-703.47762", "angle": "1e+20", "cx": "-1e+105", "cy": "9.1877126e+125"}],
["rotate_point", "ordinary, any angle", {"px": "476.0", "py": "5.8E+00", "angle": "-2.21723460954e+107", "cx": "+4.64159539", "cy": "-652.7435542"}],
["rotate_point", "ordinary, any angle", {"px": "12.0", "py": "6.3762", "angle": "3.999269524635e+58", "cx": "4.0", "cy": "-618.41"}],
["rotate_point", "ordinary, near 0", {"px": "3.0963897795603", "py": "-0", "angle": "1.618539805e-11", "cx": "6.0", "cy": "-4.60e+00"}],
["rotate_point", "ordinary, round angle", {"px": "-6.54664792", "py": "+1.760994", "angle": "1e+20"}],
["rotate_point", "ordinary, round angle", {"px": "-3.87179021", "py": "-0.0", "angle": "1e+20"}],
["rotate_point", "scaled, any angle", {"px": " 6.313991501797e+140 ", "py": "-8.40772681497557e+140", "angle": "5.38880145785708e+50"}],
["rotate_point", "scaled, any angle", {"px": "4.09430166350728e+163", "py": "8.63202250285431e+163", "angle": "-1.6914402631114929e+18", "cx": "-5.394895873e+163", "cy": "5.55e+165"}],
["rotate_point", "scaled, round angle", {"px": "-1e+231", "py": "4.65659466e+232", "angle": "1e+20", "cx": "-5.168e+230", "cy": "-4.7988645106499e+230"}],
["rotate_point", "scaled, round angle", {"px": "8.90000000000000e+16", "py": "-1800000000000000.0", "angle": "1e+20", "cx": "-6.641975e+16"}],
["rotate_point_3d", "mixed, any angle", {"point": "-9.0588, -7.0, -1.4167752554498705", "axis": "2.1439585000000e+00 4.518 9.6566227301868e-97", "angle": "8.56145e+203"}],
["rotate_point_3d", "mixed, any angle", {"point": "-1.2E+01,+4.2475329,-5.6115076032e+103", "axis": "-5.54837978E+00,-2e+298,-17", "angle": "-6.2e+284"}],
["rotate_point_3d", "mixed, near -90", {"point": "+6.2402974024e-181 -4.03751219367479e+275 -3.48374085e+200", "axis": "3.81740009446e+116, 6.879e-175, -2.095", "angle": "-8.999999999987359e+01"}],
["rotate_point_3d", "mixed, near -90", {"point": "-1.491e+229  -6.534501e-165  +0.0071172014620857", "axis": "3.66051751608e+39,2.63e+226,1.7048414", "angle": "-89.99999462"}],
["rotate_point_3d", "mixed, near 0", {"point": "5.18147e+171  -3.55920e+81  +3.7531e+237", "axis": "-7.833118483744e-254 514.05655495 -598.60000000000002", "angle": "-3.9232246768767876e-03"}],
["rotate_point_3d", "mixed, near 180", {"point": "9.248E+222 -336.19405 -172.0", "axis": "-1.0  -7.9775563e-213  4e+108", "angle": "179.99979832453"}],
["rotate_point_3d", "mixed, near 360", {"point": "-915.0423119226923, 5.85649e+46, -6.26543555038798e-299", "axis": "+8e+145 -4.0 -3.0", "angle": "359.99918300000002"}],
["rotate_point_3d", "mixed, near 360", {"point": "3.799E+00,13.0,5.937290491e+84", "axis": "4.3191038866695,-380.0,-3.2215574", "angle": "3.599980000000000e+02"}],
["rotate_point_3d", "mixed, near 90", {"point": "5.226711e-65,-7.10556e-28,7.7e+136", "axis": "-123.0  -8.1292509000E+237  18", "angle": " 90.0000000026338 "}],
["rotate_point_3d", "mixed, near 90", {"point": "-4.19004525e-58 -1e+01 5.17531861e+235", "axis": "5e+266, -7.18100000E-253, -423.41865025268373", "angle": " 90.0000102 "}],
["rotate_point_3d", "mixed, round angle", {"point": "-2  -1.98144  -5.669937862", "axis": "2.686917764501e-242 +630.0 -1.39604673694948e-247", "angle": "1e+20"}],
["rotate_point_3d", "mixed, round angle", {"point": "-5.9118176358e+189 -7 -2.6591", "axis": "6.15633262295 -5.30029833000222e+238 1.30000E+01", "angle": "1e+20"}],
["rotate_point_3d", "nearly axial, any angle", {"point": " -54.41  17.0 -8.400000000000000e+00", "axis": "0.0 9.482625249745e-12 1.0E+00", "angle": "-3.3387114133277e+116"}],
["rotate_point_3d", "nearly axial, any angle", {"point": "-20.0,-9.540641910701375,318.7408", "axis": "0.00011512226463810174  0.0  0", "angle": "-4.010701067e+87"}],
["rotate_point_3d", "nearly axial, round angle", {"point": "-3.663, 6e+02, -1.1868826497470764", "axis": "0.0, 3.7920798E-04, 0", "angle": "1e+20"}],
["rotate_point_3d", "nearly axial, round angle", {"point": " 964.57461   -978.299591  9.91339758043", "axis": "0.0000000000E+00 1 5.741421809228368e-07", "angle": "1.0000000e+20"}],
["rotate_point_3d", "ordinary, any angle", {"point": "1.352006209,188.97010959,-0.84897648", "axis": "5, -4.53809539318, -18.0", "angle": "-8.93466e+215"}],
["rotate_point_3d", "ordinary, any angle", {"point": "2.2110009986108,4.0,-8.13866E+02", "axis": "+9.353032334425766, 7.9, 5e+00", "angle": "5.5204014575452006e+17"}],
["rotate_point_3d", "ordinary, near 0", {"point": " 309.69028121637   +0  8.0", "axis": "2.28021, +7.34, 5.5809600000000e+00", "angle": "2.34755890983679e-08"}],
["rotate_point_3d", "ordinary, round angle", {"point": "-9.3637  -4.21  9.770428", "axis": "-7.807916404,680,-6.8720e+02", "angle": "+1e+20"}],
["rotate_point_3d", "ordinary, round angle", {"point": "-4.000000E+02,  4.0 , 3.73466", "axis": "-4.0,  -8.145282316 , 13.0", "angle": "1e+20"}],
["rotate_point_3d", "point near axis, any angle", {"point": "9.469598363289572 -479.0535734222771  2441.1108642073655 ", "axis": "3.558115 -2E+02 9.2e+02", "angle": "3e+185"}],
["rotate_point_3d", "point near axis, any angle", {"point": "-2.164977638134619, -1.5614541022895758, -0.046894491785968155", "axis": "-9, -6.4921, -0.19368529852051", "angle": "1.7954679197437274e+17"}],
["rotate_point_3d", "point near axis, near 30", {"point": "33.913  25.933440647353468  -1.016167829730022e-06", "axis": "17.0 13 0.0", "angle": "30"}],
["rotate_point_3d", "point near axis, random angle", {"point": "-5.695858439879513e-11 -12.424384981099545 9.896455884673692", "axis": "-0,5.9,-4.69955573726036", "angle": "-228.4790531993121"}],
["rotate_point_3d", "point near axis, random angle", {"point": "-6.764984057882278, -0.3329460742967069, 8.715739630690137e-13", "axis": "5, +0.2460804574314484, 0.0", "angle": "312.9699749"}],
["rotate_point_3d", "scaled, any angle", {"point": "-6.5286e+78, -5.5058e+78, +1.6e+79", "axis": "-4.766708401209728e+198, 1.92740e+282, 7.12831e-112", "angle": "6.00806e+99"}],
["rotate_point_3d", "scaled, any angle", {"point": "2.872494847996e+49,6.84147443153e+51,6.81705570220e+51", "axis": "6.95e-32,-2.0,1.290901", "angle": "6.66223e+159"}],
["rotate_point_3d", "scaled, round angle", {"point": "4.8e+123, 9.8677013371487e+121, -8.7e+121", "axis": " 1.388185289303587   -3.996  5.654553E+213", "angle": "1e+20"}],
["rotate_point_3d", "scaled, round angle", {"point": "-9.47515830E+160,-5.5120482e+158,1.3e+159", "axis": "0  -10.0  +4.1708", "angle": "1.00000000000e+300"}],
["skew_lines_distance", "nearly parallel", {"p1": "-8.74425, 17.0 ,0.5506108", "d1": "4.348332790556   11.0   16", "p2": "1.600e+01 4.33367 -1.40000E+01", "d2": "434833.27905560005  1100000.0  1600000.0"}],
["skew_lines_distance", "nearly parallel", {"p1": "-8.8256754,-9.42512284524,15.0", "d1": "-6.0665 -16.0 821.7985125814589", "p2": "-7.0 -4.439444E-01 -8.1211631999999998", "d2": "-1.516625e+00,-4.0,205.44962814536473"}],
["solid_angle_triangle", "far small", {"points": "3.1686572149906510e+08 293820628.73917294 +279650694.9729013, 316865721.4990651 293820628.7391717 +279650694.972901, 316865721.4990646 293820628.73917437 +279650694.9729"}],
["solid_angle_triangle", "far small", {"points": "-2891282715.0193677 2825683080.3 -110814265.89447533,  -2891282715.0193644 2825683080.3464475 -110814265.89448172,  -2891282715.019363 2825683080.3 -110814265.89447674"}],
["solid_angle_triangle", "mixed", {"points": "5.863020321e+122 -582.047738711784 3.80502997e+287, -1.7929165857 -3.874455253762246 5.457e+46, -14.0 6.34414133023e+124 -8.8444408e+162"}],
["solid_angle_triangle", "mixed", {"points": "-9.17643 7.0 +6.75903096268421e-207 16.0 8.428171548e+70 -4e-300 -8.178e+224 -3.01e+298 -5.747757071e-295"}],
["solid_angle_triangle", "nearly same direction", {"points": "-2.0 846.00035063898 1.10000000000000e+01,  -10.348308081787941 4377.336132856395 56.91569444983369,  -8.2 7 2.972236"}],
["solid_angle_triangle", "nearly same direction", {"points": "9.34904533522 0.02440254004648068 -2.0,   75.77427322702376  0.19778326776847235  -16.210055788597938 ,  17.0 2.00000000000e+01 -7"}],
["solid_angle_triangle", "nearly through origin", {"points": "510.2920362641674 -48.20392545150321 +527.1984946948932, +630.392954281925 -9.432422802640062 636.0363625088388, -726.440649852163 242.82735295645222 -803.4898316047497"}],
["solid_angle_triangle", "nearly through origin", {"points": "-570.4414706208773 -249.71936784818774 1.74284439312e+02,  791.0913915969567 1.09227265984287e+02 -2.5709410286103e+02,  -968.5677049707633 -234.91273770098047 308.2011801474145"}],
["spherical_triangle_area", "exceeds the largest float near a great circle", {"points": "1.8497177104739904e-09 158.21686529935062, -6.61772059542616e-10 148.61720056959967,  -6.602110557131133e-11  1.084967E+02", "radius": "2.875409034e+168"}],
["spherical_triangle_area", "exceeds the largest float near a great circle", {"points": "-4.970511026919001e-09 283.5273143529746, 3.7853533880586766e-09 2.37095E+02, -4.0952410203942953e-10 162.96172499522774", "radius": "9.5737989e+220"}],
["spherical_triangle_area", "near a great circle", {"points": "8.816872321291558e-11 -69.14070357621587 -9.861459710508535e-10 -66.25185937872244 1.866220391817437e-09 -92.0546651786234", "radius": "8.71419E+00"}],
["spherical_triangle_area", "near a great circle", {"points": "1.2463281702803675e-10 64.91731642139 -6.198517525896934e-09 +49.53339755016084 -7.7497241578697e-09 +50.783154430210956"}],
["spherical_triangle_area", "nearly a hemisphere", {"points": "-1.3790558e-06  58.75514040523404  -1.3790558254311025e-06 +171.23918786889385 -1.3790558254311025e-06 298.61224"}],
["spherical_triangle_area", "nearly a hemisphere", {"points": " 2.931262737512492e-06  -1.39965078180e+02,  2.931262738e-06  -32.78744522001692 ,  2.9312627375e-06 101.60458708617973"}],
["spherical_triangle_area", "nearly antipodal vertices", {"points": "-38.7743542762016 -12.82801316395683 38.77435397755018  167.171986639329  33.0 -1.120000000E+02", "radius": "1.43e-13"}],
["spherical_triangle_area", "nearly antipodal vertices", {"points": "45.514041 158.56704674, -45.51403177398208 -21.43295935317262, -21.788  340.4392709121 ", "radius": "10.0"}],
["spherical_triangle_area", "random", {"points": "89.9999999 175.206840191,  5.817e+01 -300.0,  +89.9999999  -231.04963855 "}],
["spherical_triangle_area", "random", {"points": " -45.39555040643  36.34,  -90.0 -52.514279955906,  -89.999989999999997 -1.88"}],
["spherical_triangle_area", "small", {"points": "-0 -1e+02,   -4.923745553630432e-07  -104.67000099103333,  -7.226376195643231e-07 -1.047E+02", "radius": "9"}],
["spherical_triangle_area", "small", {"points": "-0 3e+02, -4.659870092665204e-06 267.7341111651199, -4.354199e-06 267.73411574069564"}],
["surface_curvature", "mean near zero", {"A": "-6.23214", "B": "0.006219244047142", "C": "+6.232140000000003", "D": "0.0", "E": "0", "x0": "0", "y0": " 0.0 "}],
["surface_curvature", "mean near zero", {"A": "7.923679015643437", "B": "+0.0", "C": " -7.923679015643428 ", "D": "0.000000000000000e+00", "E": "0", "x0": "0.0", "y0": " 0.0 "}],
["surface_curvature", "nearly parabolic", {"A": "-441", "B": "-7.21031877364e+02", "C": "-294.7204914165", "D": " -4.799927167130125 ", "E": "-10.0", "x0": "-67.80399551364246", "y0": "12.0"}],
["surface_curvature", "nearly parabolic", {"A": "-218.0", "B": "77.3795063308112", "C": "-6.8665000000000003e+00", "D": "9.9215", "E": "9.703238132", "x0": "-9.1e+02", "y0": "-4.2124124484"}],
["tetrahedron_measures", "exceeds the largest float nearly flat mixed", {"points": "9.9597e+78 -5.335448098473e+40 +14.0, 18.0 0.6789415 -1.0, 6.6874  -6.3e+249  9.5096, -9.436371738929396e+78 -3.81328522213239e+249  -8.850545197927522 "}],
["tetrahedron_measures", "exceeds the largest float random magnitudes", {"points": "17.0 -6.006738453e+122 15.0 -4.015e+00 -2.0 2.230837 9.298537237e+200 -9.962073650010678e+269  -9.6300713159  -3154.194522542  -18.0  11"}],
["tetrahedron_measures", "exceeds the largest float random magnitudes", {"points": "0 8.6e+00  3.0 , 5.6214000000E-02 -8.048295633768e+35 -3.88887785675, -250 -12 3.683775E+18, 3.71183438e+262 1.2059 20.0"}],
["tetrahedron_measures", "far small", {"points": "10.097758188650241 5.52891077554886 +954000004.3946918 9.436455793846 6.767141756550053 954000007.6311744 -4.824876562028759 4.983463671578617 954000009.3889682  10.603658784090182  -9.143941066267974 953999989.9536245"}],
["tetrahedron_measures", "far small", {"points": "-0.569149535 -0.04853994801502695 -4.19999999430681, -0.5691495782455429 -0.04854000563543833 -4.2, -0.5691494743801598 -0.04853993136038578 -4.200000044161253, -0.5691495649648063 -0.04853993489301464 -4.1999999902889e+00"}],
["tetrahedron_measures", "mixed", {"points": "927.0 9.570100786 -1.496191227323273,  9.90351217807284e+220 2.4500756040206 8.990376745971286,  1.0477992795712e-01 948.69796522369 -12.0,  8.11891e+00 -7.173067155282 -590.10898"}],
["tetrahedron_measures", "mixed", {"points": "-1.4000000e+01 -13.0 -5.9283019595e+160,  -9.861792 2.09 7.0000000000e+00,  +9.35 6.0 -19,  9 -3.0300896 1.75e+223"}],
["tetrahedron_measures", "nearly collinear", {"points": "96.6173325069681 -8.39549918107919 -17.50095732921419,  34.27153787429748 -8.159891945945766 -3.7946828781257573,  -18.171510700449048 -7.9617075814746 7.7345440881394465,  6.225160820396558 -8.053903572551294 2.3711113577439376"}],
["tetrahedron_measures", "nearly collinear", {"points": "-12.929335873240724 -0.956385667660695 1.9448794185125993 -12.659914423990811 -1.017335378 1.871105711828308 -1.9176750227891497  -3.447492237747874  -1.070363206374 -13.58214137700023 -0.8087051223284371 2.123632379343289"}],
["tetrahedron_measures", "nearly flat far small", {"points": "+76.18795352583503 4.107647821892038 -295402.12067 76.20136718155368 4.134436435536978 -295402.12629010127 +76.17831264478107 4.12566159502128 -295402.10281119874 7.62039E+01 4.1E+00 -295402.1283688013"}],
["tetrahedron_measures", "nearly flat far small", {"points": "1.1546449575867193e-05 1.3776332e-04 +304.5091908119318 -5.2121608870326246e-05 9.929985655498105e-05 304.5092551678134 -1.668135798884765e-05 2.7701970720172e-05 304.5092544669 -4.0990908771838989e-05 1.3071340e-04 304.5092345936059"}],
["tetrahedron_measures", "nearly flat mixed", {"points": "0.3 1.954 +6.92380114,  0.13497681766 -14.0 -203.18,  -8.4209e-77  5.07154514e+171  981.880953,  0.7138655485770484 -4.662469426301954e+171 -713.6125982"}],
["tetrahedron_measures", "nearly flat nearly collinear", {"points": "125.22553110500536 137.75586900035003 2.685382448124855,  -1326.001217501 408.6571429503695 1.2512259912132084,  -2273.7409531689805 5.8557222654790098e+02 3.14634109E-01,  -5709.453613439759 1226.918547735631 -3.0806654871991674"}],
["tetrahedron_measures", "nearly flat nearly collinear", {"points": "230.64458815211088 0.5589318562163694 -111.1581202861757, 853.8646656534203 -21.218890696827266 272.1305195397012, 46.12544395030777 7.006774802429905  -224.63984906453302 , +225.9848198159904 0.7217653753757367 -114.02399718482697"}],
["tetrahedron_measures", "nearly flat random magnitudes", {"points": "-2.018562444479e+213 -47.6673587 -1.42344862E+00, -15.0 2.991380349484368e+18 -14, -2.82889104074 11.0 -4.4138761, -1.735120666270794e+213 -1.2743941273172808e+18 2.2405432016971383"}],
["tetrahedron_measures", "nearly flat random magnitudes", {"points": "-5.0 18.0 1.572613e+197 -459.0 5.7829872E+00 -5.52798266779627e+17 4.0 -4.409117566345762 5.30822268259 341 22.57238380408018 2.436118301799129e+197"}],
["tetrahedron_measures", "random magnitudes", {"points": "-3.2746 -3.48568 1.4987376816571305e+18,  -9.08324027901347 119.9618454 20.0,  3.77e-10 9.786 3.095204136395,  -1.0 1.2384e+18  6.978734e+271 "}],
["tetrahedron_measures", "random magnitudes", {"points": "1.0487618749944195e+17 -300.0 665.48442422 1.4 -0.189638 -0 -791.003608619076 3 -1.0 8.95e+206 +2.5345714e+200 -3.37"}],
["torus_curvature", "mean near zero", {"major": "8.44224", "minor": "4.77980615051765", "v": "152.02047585285715"}],
["torus_curvature", "mean near zero", {"major": "14.5", "minor": "+14.1179113728584", "v": "120.89938569718993"}],
["torus_curvature", "near horn", {"major": "+1.4319975492", "minor": "+1.43199754919998", "v": "180.0"}],
["torus_curvature", "near horn", {"major": "+5.36716", "minor": "+5.36715999999991", "v": "180"}],
["torus_curvature", "v near a quarter turn", {"major": "5.5", "minor": "4.54457745910746", "v": "269.9999999999997"}],
["torus_curvature", "v near a quarter turn", {"major": "573.5072465", "minor": "4.767290e+02", "v": " 270.0000000000001 "}],
["triangle_area_3d", "exceeds the largest float mixed", {"points": "-3.2000000000E-41 9.7449925e+263 -803.0728662551,  0.13614 504.5037 -76.666687,  5.1896 5.0 -4.076545450e+65"}],
["triangle_area_3d", "exceeds the largest float mixed", {"points": "-8.2732549555e+257 7.046350166e+02 5.6, 8.82513967e-41 -7.7793e+81 -4.0, 7.805E+00 -0.801734206199878 8.02403"}],
["triangle_area_3d", "exceeds the largest float random magnitudes", {"points": "6.10384639663624e+57 -7.1131 +2.3243319092339e+65, -5.20019e+219 -5.649858310E+256 1.23e+270, -0.943881385 -0.6 -5.58383911957"}],
["triangle_area_3d", "far small", {"points": "77819998900.09993 1E+03 4193.205439789459,  77819999542.37003 +14.480883661390212 4076.5196526681057,  77819998890.75641 -1140.7574321812035 4735.3726225"}],
["triangle_area_3d", "far small", {"points": "-8.0000e+04 -52413.99949985605  -14020.000394197803 ,  -80000.00019015596 -52414.00098875268 -14019.999917994957,  -80000.00106809831 -52413.9998470432 -14019.999993356829"}],
["triangle_area_3d", "mixed", {"points": "-2.099998e+186 -2.012e+156 3.09401512018, 0.0  -6.2609444e-101  -5.0, 4.5 -677.456 589.373400100662"}],
["triangle_area_3d", "mixed", {"points": "-1.2e-74 -14.0 1.869e+206, 9.94030735869 -2.9e+00 3.07400E+00, 887.37835 2.8507021018 -2.69700000E-01"}],
["triangle_area_3d", "random magnitudes", {"points": "9.44013e+44 -4.55816204458432 +8.5e+253, 1.0 0.0 6.428296e-17, 6.828294 20.0 +8.8872945e-06"}],
["triangle_area_3d", "random magnitudes", {"points": "-12 19.0 4.815854e-53,  8.0 -6.447 -5.20372,   3.5529402783105705e+18  -8.2E+223 1.337e+195"}],
["initial_bearing", "exactly antipodal", {"lat1": "18", "lon1": "-47.0", "lat2": "-18", "lon2": "133"}],
["initial_bearing", "start next to the pole, destination at it", {"lat1": "89.9999999", "lon1": "+44.551479591461", "lat2": "9e+01", "lon2": "-26.589876658"}],
["skew_lines_distance", "float cross product cancels to zero", {"p1": "-7.0  4  9.0", "d1": "-6.950149435631  8.000000000E+00  3.7418010846", "p2": "-1.0068002385305, -5.7e+02,  -8.514210860588 ", "d2": "+24.325523024708502,-28.0,-13.0963037961"}],
["skew_lines_distance", "mixed magnitudes", {"p1": "+9.8167398072 -4.59730E-01 -4.1283639e-116", "d1": "9.743759e+00 -3.135e+238 -6.99e+51", "p2": "5 5.8812052419e+276 -323.52", "d2": "+2.555978762736529e+18 8.826e+272 -1"}],
["solid_angle_cone", "subnormal", {"half_angle": "6e-158"}],
["solid_angle_cone", "subnormal", {"half_angle": "1.30548501e-159"}],
["angle_between_planes", "subnormal", {"a1": "+7.425256124048e+136", "b1": "+9.4097340109328e-208", "c1": "+9.5811613213133e-259", "a2": "-8.7098e+186", "b2": "4.8E-131", "c2": "-1.29e-166"}],
["point_plane_distance", "a px beyond the floats", {"px": " -9.37922689e+284 ", "py": "+1.7622231656e-213", "pz": "12.0", "a": "-5.5e+53", "b": "-4.91e-280", "c": "-13", "d": "-5.728074387e-145"}],
["point_plane_distance", "a s beyond the floats", {"px": "3493.18494592", "py": "7.558444625e+245", "pz": "-1.92755023840447e-61", "a": "1.58735724532e+21", "b": "2.4340298e-81", "c": "10.0", "d": "-9.339e+292"}],
["solid_angle_triangle", "deep cancellation in the denominator", {"points": " -5.8446278e-65  -715.9570518 1.7798e+291 3.513097983 -7.41564 6.510195311285251e+210 +5.46314414 -4.699402000328 -6.855006e+299"}],
["rotate_point", "small angle about a far centre (snapped as the centre's scale says)", {"px": "1", "py": "2", "angle": "1e-300", "cx": "1e300", "cy": "0"}],
["torus_curvature", "whole quarter turn keeps the float cosine", {"major": "3", "minor": "1", "v": "90"}],
["great_circle_distance", "both points at the north pole", {"lat1": "90", "lon1": "0", "lat2": "90", "lon2": "45"}]]
""")


def main():
    solve_json = sys.argv[1]
    requests = [json.dumps({"key": key, "inputs": inputs, "target": None}, separators=(",", ":"))
                for key, _tag, inputs in ROWS]
    out = subprocess.run([solve_json, "--audit"], input="\n".join(requests) + "\n", capture_output=True,
                         text=True, check=True).stdout.splitlines()
    assert len(out) == len(requests)
    lines = [HEADER]
    refused = {}
    last_key = None
    for (key, tag, inputs), request, reply in zip(ROWS, requests, out):
        answer = json.loads(reply[:reply.rindex(" work ")])
        ref = REFS[key](inputs)
        if isinstance(ref, dict) and any(not isinstance(v, str) and not k.startswith("_") and abs(mpf(v)) > BIG
                                         for k, v in ref.items()):
            ref = ("refuse", "exceeds the largest float")
        if answer["outcome"] == "SOLVED":
            if not isinstance(ref, dict):
                sys.exit("answered where a refusal is due: %s\n%s" % (request, reply))
            for name, value, _unit in answer["values"]:
                if name in ref and not agrees(key, name, value, ref[name], inputs):
                    sys.exit("wrong %s: %s (true %s)\n%s" % (name, value, mpmath.nstr(mpf(ref[name]), 20), request))
        else:
            message = answer.get("message", "")
            if "exceeds the largest float" in message:
                if not (isinstance(ref, tuple) and ref[0] == "refuse"):
                    sys.exit("a range refusal of a representable result: %s" % request)
            elif "did not pass the checks" not in message:
                if not (isinstance(ref, tuple) and ref[0] == "refuse"):
                    sys.exit("refused: %s\n%s" % (request, message))
            refused[message.split(":")[-1][:60]] = refused.get(message.split(":")[-1][:60], 0) + 1
        if key != last_key:
            lines.append("")
            lines.append("# " + key)
            last_key = key
        lines.append("# " + tag)
        lines.append("> " + request)
        lines.append("< " + reply)
    with open(TABLE, "w") as f:
        f.write("\n".join(lines) + "\n")
    print(len(ROWS), "cases;", "refused:", refused)


if __name__ == "__main__":
    main()
