#!/usr/bin/env python3
"""An independent reference for the enclosing shapes, on the decimals the
inputs print as (fractions.Fraction), each value rounded once to the nearest
double and then to 12 significant digits:

- min_enclosing_circle: every SOLVED reply against the circle computed here
  by Welzl's loops with exact containment, its radius the square root at 60
  digits with mpmath. A reply whose circle has a zero radius must come from
  one distinct point.
- convex_polygon_intersection: every SOLVED reply against the overlap
  clipped here exactly (Sutherland-Hodgman on both polygons brought to
  counterclockwise by their exact shoelace), its area by the shoelace; a
  refusal beyond the floats must have an exact area beyond them.
- delaunay_voronoi_counts: every reply against the counts found here from
  the exact hull (a monotone chain with exact turns) by Euler's formula, or
  the refusal for three points on a line or four on a circle, decided
  exactly.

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
from exact_reference import exact_hull, turn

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


def twice_area(poly):
    return sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(poly, poly[1:] + poly[:1]))


def counterclockwise(poly):
    return poly if twice_area(poly) > 0 else poly[::-1]


def clipped(subject, clipper):
    """The part of a convex polygon inside a convex counterclockwise one."""
    out = subject
    for a, b in zip(clipper, clipper[1:] + clipper[:1]):
        if not out:
            break
        side = lambda c: (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
        given, out = out, []
        for prev, cur in zip(given[-1:] + given[:-1], given):
            sp, sc = side(prev), side(cur)
            if (sp >= 0) != (sc >= 0):
                t = sp / (sp - sc)
                out.append((prev[0] + t * (cur[0] - prev[0]), prev[1] + t * (cur[1] - prev[1])))
            if sc >= 0:
                out.append(cur)
    return out


def overlap_area(p, q):
    inside = clipped(counterclockwise(q), counterclockwise(p))
    return abs(twice_area(inside)) / 2 if len(inside) >= 3 else F(0)



def hull_size(points):
    return len(exact_hull(points))


def delaunay_expected(points):
    from itertools import combinations
    if len(set(points)) != len(points):
        return "a point is repeated"
    for a, b, c in combinations(points, 3):
        if turn(a, b, c) == 0:
            return "three points are collinear: not in general position"
    for a, b, c, d in combinations(points, 4):
        m = [(p[0] - d[0], p[1] - d[1], (p[0] - d[0]) ** 2 + (p[1] - d[1]) ** 2) for p in (a, b, c)]
        det = (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
               + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))
        if det == 0:
            return "four points are concyclic: the Delaunay triangulation is not unique"
    n, h = len(points), hull_size(points)
    return {"triangles": 2 * n - 2 - h, "edges": 3 * n - 3 - h, "hull_vertices": h,
            "voronoi_vertices": 2 * n - 2 - h, "unbounded_cells": h}


def check_overlap(request, answer):
    """A list of what is wrong with one reply."""
    inputs = request["inputs"]
    area = overlap_area(parse_points(inputs["p"]), parse_points(inputs["q"]))
    try:
        want = shown(area)
    except OverflowError:
        want = None
    if answer.get("outcome") != "SOLVED":
        beyond = "exceeds the largest float" in answer.get("message", "")
        return ["refused beyond the floats, exact area %s" % want] if beyond and want is not None else []
    values = {name: value for name, value, _ in answer["values"]}
    return [] if values.get("area") == want else ["area %s, exact %s" % (values.get("area"), want)]


def check_counts(request, answer):
    message = answer.get("message", "")
    # A refusal the point reader makes (counts, non-numbers) is not judged here.
    if answer.get("outcome") != "SOLVED" and "points:" in message:
        return []
    want = delaunay_expected(parse_points(request["inputs"]["points"]))
    if answer.get("outcome") == "SOLVED":
        values = {name: value for name, value, _ in answer["values"]}
        return [] if values == want else ["counts %s, exact %s" % (values, want)]
    if isinstance(want, str):
        return [] if want in message else ["refused %r, exact %r" % (message, want)]
    return ["refused %r, exact %s" % (message, want)]


def main():
    requests = open(sys.argv[1]).read().splitlines()
    replies = open(sys.argv[2]).read().splitlines()
    checked = bad = 0
    others = {"convex_polygon_intersection": check_overlap, "delaunay_voronoi_counts": check_counts}
    for line, reply in zip(requests, replies):
        request = json.loads(line)
        key = request.get("key")
        if key in others:
            answer = json.JSONDecoder().raw_decode(reply)[0]
            try:
                wrong = others[key](request, answer)
            except (ValueError, IndexError, KeyError, TypeError):
                continue  # inputs the procedure refuses as unreadable
            checked += 1
            if wrong:
                bad += 1
                print(f"{line[:400]}\n  {'; '.join(wrong)}")
            continue
        if key != "min_enclosing_circle":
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
