#!/usr/bin/env python3
"""Writes near_degenerate_sets.table: point sets and polygons whose float formulas
lose the digits they show (slivers, near duplicates, needles, polygons far smaller
than the other's coordinates, axes of very different magnitudes, near ties),
each answered by solve-json --audit and each shown value compared with the value
computed exactly on the decimals as written (Python fractions; mpmath at 60
digits for roots and angles).

    make_near_degenerate_sets.py SOLVE_JSON

A shown value must lie within one unit of its 12th significant digit of the exact
value; texts and counts must be equal; the script stops on the first that is not.
Run this only to extend the table.
"""
import json
import os
import random
import subprocess
import sys
from fractions import Fraction as F

import mpmath as mp

mp.mp.dps = 60
HERE = os.path.dirname(os.path.abspath(__file__))

HEADER = """\
# Near-degenerate figures (from make_near_degenerate_sets.py): slivers, near duplicates, needles, a polygon
# far smaller than the other's coordinates, axes of very different magnitudes and near ties, where the float
# formulas keep few of the digits they show. Every shown value agrees to its 12th significant digit with the
# value computed exactly on the decimals as written (Python fractions, mpmath at 60 digits for roots and
# angles), texts, counts and indexes exactly. Each case's comment says what the floats alone gave.
args: --audit
"""

# (comment, key, inputs)
CASES = [
    ("A sliver hull: the three points lie 1e-10 off one line, so the float shoelace products cancel to the"
     " area's 6th digit (3.89997811823e-10); the area on the decimals is 3.9e-10.",
     "convex_hull", {"points": "0.1 0.2, 3.3 6.6000000001, 7.9 15.8"}),
    ("A sliver hull of 17-digit coordinates (the floats gave 2.8481483838e-10).",
     "convex_hull", {"points": "-8.1104025515120384 3.3579597843229103, 1.6469168771542009 -5.5427867051659927,"
                               " -1.8108530540135597 -2.3885665526052664"}),
    ("Five points on y = x but one, 1e-12 off it: a triangle of area 2e-12 (the floats gave 2.00017780116e-12).",
     "convex_hull", {"points": "0 0, 1 1, 2 2.000000000001, 3 3, 4 4"}),
    ("The thin rectangle around the sliver and a point on its line: width 4.472135955e-11 (the float"
     " projections gave 4.47215597887e-11 and the area 7.8000349243e-10).",
     "min_area_rectangle", {"points": "0.1 0.2, 3.3 6.6000000001, 7.9 15.8, 5.5 11"}),
    ("A thin hull of 17-digit coordinates (the floats gave width 6.40750363878e-09).",
     "min_area_rectangle", {"points": "3.044846183833501 -6.53361104898803, 9.268920185660782 -15.461931318721003,"
                                      " -2.038171021239439 0.7578841356768042, 1.420680240323053 -4.2037747073037997,"
                                      " -4.703814025176067 4.5817002604893515"}),
    ("A quadrilateral near 1e-248: every float area w h underflows to 0, so every edge ties and the floats"
     " kept the first (2.02352770821e-248 by 4.56590600751e-248); the smallest rectangle on the decimals is"
     " another. Its area, below the smallest float, is 0.0.",
     "min_area_rectangle", {"points": "1.4267500541360786e-248 -1.5232754856806556e-248,"
                                      " -6.858290889222112e-249 1.3050207422318212e-248,"
                                      " 3.2442464954641549e-248 -5.751351681701287e-249,"
                                      " 2.5952505518980275e-248 -1.9432178553434624e-248"}),
    ("A triangle of size 1e-100 inside a hexagon of size 3: the float cut points of the hexagon's edges by the"
     " triangle's keep errors of 1e-16, so the floats found no overlap (0.0); the overlap is the triangle, 2e-200.",
     "convex_polygon_intersection", {"p": "1e-100 1e-100, 3e-100 1e-100, 2e-100 3e-100",
                                     "q": "-3 -1, -1 -3, 3 -3, 3 2, 2 3, -2 3"}),
    ("A triangle of size 1e-25 inside a square of side 2e254 (the floats found 0.0).",
     "convex_polygon_intersection", {"p": "1e-25 1e-25, 3e-25 1e-25, 2e-25 3e-25",
                                     "q": "-1e254 -1e254, 1e254 -1e254, 1e254 1e254, -1e254 1e254"}),
    ("A sliver overlap 1e-10 high and 2 wide (the floats gave 2.00000016548e-10).",
     "convex_polygon_intersection", {"p": "0 0, 4 0, 4 1, 0 1", "q": "1 0.9999999999, 3 0.9999999999, 3 3, 1 3"}),
    ("A triangle of ordinary size overlapping a quadrilateral whose vertices reach 1e298: its cut points keep"
     " nothing of the overlap (the floats gave 2.27682456222e-18); the overlap is 1.45797050869.",
     "convex_polygon_intersection", {"p": "0.9342245921541918 0.93908630260349102, -0.081608539882014552"
                                          " -0.93950365239965272, -0.6180786464356556 0.938889170069009",
                                     "q": "-2.0612102037379879e+298 -3.818234273939545e-274, -0.65975088355111766"
                                          " -0.9617807127170086, 4.596822431324391e+292 0.24138095073005106,"
                                          " -8.0121741132290778e+128 0.9912734765536821"}),
    ("Squares touching along x = 0.3 in decimals: no overlap, 0.0.",
     "convex_polygon_intersection", {"p": "0 0, 0.3 0, 0.3 0.3, 0 0.3", "q": "0.3 0.1, 0.7 0.1, 0.7 0.2, 0.3 0.2"}),
    ("A triangle 3e296 long in x and under 1 high: the moments scaled by the power of two of its x reach"
     " underflow in y, so the floats gave cy 0.35 (the first vertex's); the centroid's y is 0.483333333333.",
     "polygon_centroid", {"points": "0 0.35, -2.8e296 0.2, 3.1e238 0.9"}),
    ("An octagon of points near the unit square and two far out in x (the floats gave cy 0.355914340775).",
     "polygon_centroid", {"points": "0.8038253381616554 0.35591434077505957, 0.18974346849203805 0.3075980605352351,"
                                    " -0.5347697429452791 0.24048657932166972, 0.93391179484848785 0.13100516023514808,"
                                    " 3.144020546518586e+238 -1.4569263259438937e-133, 0.6592802267231026"
                                    " -0.07012822376658079, -0.1639342571456588 -0.153030887814419092,"
                                    " -2.8489310868119256e+296 -4.2689859882556023e-246"}),
    ("A needle: its two sharp angles are 180 less a turn near 180, which keeps an absolute error of 1e-14"
     " degree (the floats gave 1.14567910714e-10); on the decimals they are 1.14591559026e-10.",
     "polygon_interior_angles", {"points": "0 0, 1 0, 0.5 1e-12"}),
    ("A needle whose float cross products take the wrong sign at both sharp vertices, making them reflex"
     " (360.0, refused by the check); the angles on the decimals are 2.4181222589e-15, 7.09786602381e-14, 180.0.",
     "polygon_interior_angles", {"points": "-6.109825430386251 11.912715486664704, -9.6379109443988308925099773"
                                           " 20.815712362759637, -9.521675030200772 20.522395214724185"}),
    ("A vertex on a slanted straight edge: the check's acos of a cosine just above -1 gave 179.9999988 and"
     " refused the right 180.0; the angles on the decimals confirm it.",
     "polygon_interior_angles", {"points": "2 -1, 1 0, -1 2, -1 0, -2 -1"}),
    ("A triangle whose trapezoid products (the check's) overflow where the shoelace products do not: the"
     " check refused it; its measures on the decimals confirm the answer.",
     "polygon_area", {"points": "-3.622689252417108e+73 1.3730309536624138e-30, 9.411840033557786e-116"
                                " -2.1221609359523622e-288, -8.186190419926929e+151 7.4452796744622e+128"}),
    ("A thin quadrilateral whose float shoelace sum cancels to exactly 0: validation refused it as having zero"
     " area; it is simple, with the area 4.75497526338e-15 on its decimals, and the point lies on its boundary.",
     "point_in_polygon", {"px": "-2.0247846004740047", "py": "3.972038213035665",
                          "points": "9.662886017599295 -3.0149000614259016, -2.1295442459483009 4.034663966318918,"
                                    " -1.7105056640511158 3.784160953185906, -2.475426249798751 4.241433671773585"}),
    ("The same thin quadrilateral's measures.",
     "polygon_area", {"points": "9.662886017599295 -3.0149000614259016, -2.1295442459483009 4.034663966318918,"
                                " -1.7105056640511158 3.784160953185906, -2.475426249798751 4.241433671773585"}),
    ("The same thin quadrilateral's centroid.",
     "polygon_centroid", {"points": "9.662886017599295 -3.0149000614259016, -2.1295442459483009 4.034663966318918,"
                                    " -1.7105056640511158 3.784160953185906, -2.475426249798751 4.241433671773585"}),
    ("The same thin quadrilateral's angles: three needle points and one reflex vertex of 360.0 to 12 digits.",
     "polygon_interior_angles", {"points": "9.662886017599295 -3.0149000614259016, -2.1295442459483009"
                                           " 4.034663966318918, -1.7105056640511158 3.784160953185906,"
                                           " -2.475426249798751 4.241433671773585"}),
    ("The same thin quadrilateral is not convex.",
     "polygon_is_convex", {"points": "9.662886017599295 -3.0149000614259016, -2.1295442459483009 4.034663966318918,"
                                     " -1.7105056640511158 3.784160953185906, -2.475426249798751 4.241433671773585"}),
    ("Segments on one line as decimals, whose floats are not quite: the check's float cross product is not 0 and"
     " it refused the overlap; on the decimals they overlap.",
     "segment_intersection", {"points": "9.5 7.2, -11.2 -6.6, 12.2 9, -9.4 -5.4"}),
    ("Segments near 1e-183 that miss each other: the check's products underflow (a division by 0 followed) and"
     " it refused the answer; on the decimals they do not meet.",
     "segment_intersection", {"points": "-9.273596941519288e-184 1.601136242759197e-183, -2.059684299774965e-183"
                                        " 1.104790276571939e-183, -5.075336420709242e-184 -1.600318063303451e-183,"
                                        " -4.533360681430904e-185 -3.02434712809599e-183"}),
    ("Segments reaching 5e268 beside coordinates of 1e-279: the check's products overflow into a division by"
     " zero and it refused the answer; on the decimals they do not meet.",
     "segment_intersection", {"points": "-3.664911021358868e-155 -3.0423876469720374e-279, 2.2667877738884201e-46"
                                        " -5.220643390463717e+268, 2.020015890054052e-46 -4.652302578353977e+268,"
                                        " 4.1770294485325275e-203 2.190340663151196e-110"}),
    ("A point and a segment near 1e190, whose check products overflow: it refused the answer; the foot on the"
     " decimals confirms it.",
     "point_segment_distance", {"px": "-7.4527725540268060250192e+189", "py": "-1.8206296157900196e+190",
                                "x1": "7.329726312835958e+189", "y1": "-3.1437462754553329e+190",
                                "x2": "6.9402177485238774e+189", "y2": "6.988367099313168e+189"}),
    ("The query 1e-9 from a candidate as decimals; the floats 3.700000001 and 3.7 are 9.99999638651e-10 apart.",
     "nearest_neighbor", {"px": "3.700000001", "py": "2", "points": "0 0, 3.7 2, 5 5"}),
    ("Two candidates whose distances from the query differ by 1e-23 of themselves: the float squares tie"
     " and the floats kept the first; the second is the nearer on the decimals.",
     "nearest_neighbor", {"px": "-1.0818591465167902e-84", "py": "-3.8500303177498005e-83",
                          "points": "2.1446398837531216e-106 -6.157904963195291e-107,"
                                    " -3.105146927372312e-106 -5.1233338889796777e-107"}),
    ("Two points 9.309e-9 apart as decimals (9.30899979323e-09 as floats).",
     "closest_pair", {"points": "0 0, 5 5, 2.88 -6.429, 2.88 -6.429000009309, 4.636 -3.698"}),
    ("A set and the same set with one point moved by 1e-7 (the floats gave 1.00000000058e-07).",
     "hausdorff_distance", {"a": "1 2, 3.5 4, -2 7", "b": "1.0000001 2, 3.5 4, -2 7"}),
    ("A circle of radius 7.7e111 whose centre is below 1 in y: the allowance of 1e-12 of the radius left cy at"
     " -0.89999735178; on the decimals it is -0.0884237760946.",
     "min_enclosing_circle", {"points": "-0.2483874500745702 -0.8527853615477494, -0.54597612287528619"
                                        " 0.77036178982260672, 1.5466700620524862e+112 -0.9472093420119045"}),
]


def request(key, inputs):
    return json.dumps({"key": key, "inputs": inputs, "target": None}, separators=(",", ":"))


# ---- exact references on the decimals as written ----

def dec(text):
    return F(repr(float(text)))


def points(text):
    v = [dec(t) for t in text.replace(",", " ").split()]
    return [(v[i], v[i + 1]) for i in range(0, len(v), 2)]


def m(q):
    return mp.mpf(q.numerator) / q.denominator


def cross(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def d2(p, q):
    return (p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2


def twice_area(P):
    return sum(P[i][0] * P[(i + 1) % len(P)][1] - P[(i + 1) % len(P)][0] * P[i][1] for i in range(len(P)))


def hull(P):
    pts = sorted(set(P))
    def chain(seq):
        out = []
        for p in seq:
            while len(out) >= 2 and cross(out[-2], out[-1], p) <= 0:
                out.pop()
            out.append(p)
        return out
    return chain(pts)[:-1] + chain(list(reversed(pts)))[:-1]


def perimeter(P):
    return mp.fsum(mp.sqrt(m(d2(P[i], P[(i + 1) % len(P)]))) for i in range(len(P)))


def rectangles(H):
    """The area and sides of the rectangle on each hull edge, by brute force."""
    out = []
    for i in range(len(H)):
        a, b = H[i], H[(i + 1) % len(H)]
        ex, ey = b[0] - a[0], b[1] - a[1]
        l2 = ex * ex + ey * ey
        along = [x * ex + y * ey for x, y in H]
        across = [-x * ey + y * ex for x, y in H]
        w, h = max(along) - min(along), max(across) - min(across)
        L = mp.sqrt(m(l2))
        out.append((w * h / l2, sorted([m(w) / L, m(h) / L])))
    return out


def clip(subject, clipper):
    """Sutherland-Hodgman on rationals: the part of a convex subject inside a counterclockwise convex clipper."""
    out = list(subject)
    for i in range(len(clipper)):
        a, b = clipper[i], clipper[(i + 1) % len(clipper)]
        inp, out = out, []
        for j in range(len(inp)):
            prev, cur = inp[j - 1], inp[j]
            pin, cin = cross(a, b, prev) >= 0, cross(a, b, cur) >= 0
            if cin != pin:
                c1, c2 = cross(a, b, prev), cross(a, b, cur)
                t = c1 / (c1 - c2)
                out.append((prev[0] + t * (cur[0] - prev[0]), prev[1] + t * (cur[1] - prev[1])))
            if cin:
                out.append(cur)
    return out


def circle(P):
    """The smallest enclosing circle on rationals (Welzl), as (cx, cy, r^2)."""
    pts = list(dict.fromkeys(P))
    random.Random(7).shuffle(pts)
    inside = lambda c, p: c is not None and d2((c[0], c[1]), p) <= c[2]
    def on(a, b):
        return ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, d2(a, b) / 4)
    def through(a, b, c):
        bx, by, cx, cy = b[0] - a[0], b[1] - a[1], c[0] - a[0], c[1] - a[1]
        d = 2 * (bx * cy - by * cx)
        if d == 0:
            return max((on(a, b), on(a, c), on(b, c)), key=lambda k: k[2])
        ux = (cy * (bx * bx + by * by) - by * (cx * cx + cy * cy)) / d
        uy = (bx * (cx * cx + cy * cy) - cx * (bx * bx + by * by)) / d
        return (a[0] + ux, a[1] + uy, ux * ux + uy * uy)
    c = None
    for i, p in enumerate(pts):
        if inside(c, p):
            continue
        c = (p[0], p[1], F(0))
        for j in range(i):
            if inside(c, pts[j]):
                continue
            c = on(p, pts[j])
            for k in range(j):
                if not inside(c, pts[k]):
                    c = through(p, pts[j], pts[k])
    return c


def interior_angles(P):
    s = 1 if twice_area(P) > 0 else -1
    out = []
    for i in range(len(P)):
        a, b, c = P[i - 1], P[i], P[(i + 1) % len(P)]
        ux, uy, vx, vy = b[0] - a[0], b[1] - a[1], c[0] - b[0], c[1] - b[1]
        turn, dot = s * (ux * vy - uy * vx), ux * vx + uy * vy
        if turn == 0:
            out.append(mp.mpf(180))
        else:
            # 180 - degrees(atan2(turn, dot)), taken as degrees(atan2(turn, -dot)) (360 more for turn < 0)
            angle = mp.degrees(mp.atan2(m(turn), m(-dot)))
            out.append(angle + 360 if turn < 0 else angle)
    return out


def reference(key, inputs):
    """{output: exact value} (rationals, mpf, texts, ints); a list of options for rectangle sides."""
    if key == "convex_hull":
        H = hull(points(inputs["points"]))
        return {"hull": [[float(x), float(y)] for x, y in H], "n_vertices": len(H),
                "area": abs(twice_area(H)) / 2, "perimeter": perimeter(H)}
    if key == "min_area_rectangle":
        r = rectangles(hull(points(inputs["points"])))
        best = min(a for a, _ in r)
        return {"area": best, "sides": [s for a, s in r if a == best]}
    if key == "convex_polygon_intersection":
        P, Q = points(inputs["p"]), points(inputs["q"])
        P = P if twice_area(P) > 0 else P[::-1]
        Q = Q if twice_area(Q) > 0 else Q[::-1]
        C = clip(Q, P)
        return {"area": abs(twice_area(C)) / 2 if len(C) >= 3 else F(0)}
    if key == "polygon_centroid":
        P = points(inputs["points"])
        a = sx = sy = F(0)
        for i in range(len(P)):
            p, q = P[i], P[(i + 1) % len(P)]
            w = p[0] * q[1] - q[0] * p[1]
            a, sx, sy = a + w, sx + (p[0] + q[0]) * w, sy + (p[1] + q[1]) * w
        return {"cx": sx / (3 * a), "cy": sy / (3 * a)}
    if key == "polygon_interior_angles":
        P = points(inputs["points"])
        angles = interior_angles(P)
        return {"angles": angles, "angle_sum": F((len(P) - 2) * 180),
                "reflex_vertices": sum(1 for x in angles if mp.mpf(mp.nstr(x, 12)) > 180)}
    if key == "polygon_area":
        P = points(inputs["points"])
        return {"area": abs(twice_area(P)) / 2, "perimeter": perimeter(P),
                "orientation": "counterclockwise" if twice_area(P) > 0 else "clockwise"}
    if key == "point_in_polygon":
        P = points(inputs["points"])
        X, Y = dec(inputs["px"]), dec(inputs["py"])
        for i in range(len(P)):
            a, b = P[i], P[(i + 1) % len(P)]
            if cross(a, b, (X, Y)) == 0 and min(a[0], b[0]) <= X <= max(a[0], b[0]) \
                    and min(a[1], b[1]) <= Y <= max(a[1], b[1]):
                return {"location": "boundary"}
        inside = False
        for i in range(len(P)):
            a, b = P[i], P[(i + 1) % len(P)]
            if (Y < a[1]) != (Y < b[1]) and X < a[0] + (Y - a[1]) * (b[0] - a[0]) / (b[1] - a[1]):
                inside = not inside
        return {"location": "inside" if inside else "outside"}
    if key == "polygon_is_convex":
        P = points(inputs["points"])
        signs = {(c > 0) - (c < 0) for c in (cross(P[i], P[(i + 1) % len(P)], P[(i + 2) % len(P)])
                                             for i in range(len(P)))} - {0}
        return {"convex": "yes" if len(signs) <= 1 else "no"}
    if key == "segment_intersection":
        A, B, C, D = points(inputs["points"])
        r, s_ = (B[0] - A[0], B[1] - A[1]), (D[0] - C[0], D[1] - C[1])
        den = r[0] * s_[1] - r[1] * s_[0]
        if den != 0:
            t = ((C[0] - A[0]) * s_[1] - (C[1] - A[1]) * s_[0]) / den
            u = ((C[0] - A[0]) * r[1] - (C[1] - A[1]) * r[0]) / den
            if 0 <= t <= 1 and 0 <= u <= 1:
                return {"status": "point", "x": A[0] + t * r[0], "y": A[1] + t * r[1]}
            return {"status": "none", "x": None, "y": None}
        if cross(A, B, C) != 0:
            return {"status": "none", "x": None, "y": None}
        rr = r[0] ** 2 + r[1] ** 2
        t0 = ((C[0] - A[0]) * r[0] + (C[1] - A[1]) * r[1]) / rr
        t1 = ((D[0] - A[0]) * r[0] + (D[1] - A[1]) * r[1]) / rr
        lo, hi = max(F(0), min(t0, t1)), min(F(1), max(t0, t1))
        if lo > hi:
            return {"status": "none", "x": None, "y": None}
        if lo == hi:
            return {"status": "point", "x": A[0] + lo * r[0], "y": A[1] + lo * r[1]}
        return {"status": "overlap", "x": None, "y": None}
    if key == "point_segment_distance":
        P, A, B = [(dec(inputs[x]), dec(inputs[y])) for x, y in (("px", "py"), ("x1", "y1"), ("x2", "y2"))]
        dx, dy = B[0] - A[0], B[1] - A[1]
        t = min(F(1), max(F(0), ((P[0] - A[0]) * dx + (P[1] - A[1]) * dy) / (dx * dx + dy * dy)))
        Q = (A[0] + t * dx, A[1] + t * dy)
        return {"distance": mp.sqrt(m(d2(P, Q))), "qx": Q[0], "qy": Q[1]}
    if key == "nearest_neighbor":
        q = (dec(inputs["px"]), dec(inputs["py"]))
        P = points(inputs["points"])
        ds = [d2(p, q) for p in P]
        i = ds.index(min(ds))
        return {"index": i + 1, "distance": mp.sqrt(m(ds[i])), "nx": P[i][0], "ny": P[i][1]}
    if key == "closest_pair":
        P = points(inputs["points"])
        return {"distance": mp.sqrt(m(min(d2(P[i], P[j]) for i in range(len(P)) for j in range(i + 1, len(P)))))}
    if key == "hausdorff_distance":
        A, B = points(inputs["a"]), points(inputs["b"])
        h = lambda X, Y: mp.sqrt(m(max(min(d2(p, q) for q in Y) for p in X)))
        return {"distance": max(h(A, B), h(B, A)), "from_a": h(A, B), "from_b": h(B, A)}
    if key == "min_enclosing_circle":
        c = circle(points(inputs["points"]))
        return {"cx": c[0], "cy": c[1], "radius": mp.sqrt(m(c[2]))}
    raise KeyError(key)


def agrees(shown, exact):
    """Within one unit of the 12th significant digit of the exact value."""
    if exact is None:
        return shown is None
    if isinstance(exact, (str, int)) and not isinstance(exact, bool):
        return shown == exact and not isinstance(shown, float)
    if isinstance(exact, list) and exact and isinstance(exact[0], list):
        return shown == exact
    if isinstance(exact, list):
        return isinstance(shown, list) and len(shown) == len(exact) and all(map(agrees, shown, exact))
    if not isinstance(shown, (int, float)) or isinstance(shown, bool):
        return False
    t = m(exact) if isinstance(exact, F) else mp.mpf(exact)
    if t == 0:
        return shown == 0
    if abs(t) < mp.mpf(2) ** -1022:
        # below the normal floats: the nearest double (0.0 below the smallest one)
        return abs(mp.mpf(shown) - t) <= mp.mpf(2) ** -1075
    unit = mp.mpf(10) ** (mp.floor(mp.log10(abs(t))) - 11)
    return abs(mp.mpf(shown) - t) <= unit


def judge(key, inputs, reply):
    ref = reference(key, inputs)
    if reply["outcome"] != "SOLVED":
        return f"{reply['outcome']}: {reply['message']}"
    values = {name: v for name, v, _ in reply["values"]}
    if key == "min_area_rectangle":
        if not agrees(values["area"], ref["area"]):
            return f"area {values['area']!r}"
        if not any(agrees(values["width"], w) and agrees(values["length"], l) for w, l in ref["sides"]):
            return f"sides {values['width']!r} x {values['length']!r}"
        return None
    for name, want in ref.items():
        if not agrees(values.get(name), want):
            return f"{name} {values.get(name)!r}"
    return None


def main():
    solve_json = sys.argv[1]
    lines = [request(key, inputs) for _, key, inputs in CASES]
    out = subprocess.run([solve_json, "--audit"], input="\n".join(lines) + "\n", capture_output=True, text=True,
                         check=True).stdout.splitlines()
    table = [HEADER]
    for (comment, key, inputs), line, reply_line in zip(CASES, lines, out):
        reply = json.loads(reply_line[:reply_line.rfind(" work ")])
        fault = judge(key, inputs, reply)
        if fault:
            sys.exit(f"{line}\n  disagrees with the exact value: {fault}")
        table += [f"# {comment}", f"> {line}", f"< {reply_line}", ""]
    with open(os.path.join(HERE, "near_degenerate_sets.table"), "w") as f:
        f.write("\n".join(table))
    print(f"{len(CASES)} cases written")


if __name__ == "__main__":
    main()
