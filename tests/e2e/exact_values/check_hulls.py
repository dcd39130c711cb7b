#!/usr/bin/env python3
"""Independent references for the hull capabilities' shown values.

Reads requests (one JSON per line) of convex_hull and min_area_rectangle and
prints, for each, the values at 60 digits on the decimals the inputs print
as: the hull by the monotone chain with exact rational turns, its area and
perimeter; every hull edge's rectangle (area W H / |e|^2, sides W / |e| and
H / |e|), the smallest area, and the rectangles that tie with it exactly,
with the one the float steps of the procedure keep (the first strictly
smallest float area w * h over the edges in hull order).

    check_hulls.py < requests
"""
import json
import math
import sys

import mpmath
from exact_reference import decimal, exact_hull, real

mpmath.mp.dps = 60


def points_of(text):
    nums = text.replace(",", " ").split()
    return [(nums[i], nums[i + 1]) for i in range(0, len(nums) - 1, 2)]


def hull(points):
    """The hull's corners as floats and as the exact decimals they are."""
    e = exact_hull([(decimal(x), decimal(y)) for x, y in points])
    return [(float(x), float(y)) for x, y in e], e


def float_rectangles(h):
    """The procedure's float steps: (w, h) per edge and the kept edge."""
    best, kept, sides = None, None, []
    n = len(h)
    for i in range(n):
        ex = h[(i + 1) % n][0] - h[i][0]
        ey = h[(i + 1) % n][1] - h[i][1]
        length = math.hypot(ex, ey)
        ux, uy = ex / length, ey / length
        along = [x * ux + y * uy for x, y in h]
        across = [-x * uy + y * ux for x, y in h]
        w = max(along) - min(along)
        t = max(across) - min(across)
        sides.append((w, t))
        if best is None or w * t < best:
            best, kept = w * t, i
    return kept, sides


def main():
    for line in sys.stdin:
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        req = json.loads(line)
        h, e = hull(points_of(req["inputs"]["points"]))
        if len(h) < 3:
            print("collinear")
            continue
        n = len(e)
        if req["key"] == "convex_hull":
            twice = sum(e[i][0] * e[(i + 1) % n][1] - e[(i + 1) % n][0] * e[i][1] for i in range(n))
            per = sum(mpmath.sqrt(real((e[(i + 1) % n][0] - e[i][0]) ** 2 + (e[(i + 1) % n][1] - e[i][1]) ** 2))
                      for i in range(n))
            print(f"n_vertices {n} area {mpmath.nstr(real(abs(twice) / 2), 15)} perimeter {mpmath.nstr(per, 15)}")
            continue
        rects = []
        for i in range(n):
            ex, ey = e[(i + 1) % n][0] - e[i][0], e[(i + 1) % n][1] - e[i][1]
            along = [x * ex + y * ey for x, y in e]
            across = [ex * (y - e[i][1]) - ey * (x - e[i][0]) for x, y in e]
            w, t, l2 = max(along) - min(along), max(across), ex * ex + ey * ey
            rects.append((w * t / l2, w, t, l2))
        least = min(r[0] for r in rects)
        tied = [i for i, r in enumerate(rects) if r[0] == least]
        kept, _ = float_rectangles([(float(x), float(y)) for x, y in h])

        def sides(i):
            _, w, t, l2 = rects[i]
            a, b = mpmath.sqrt(real(w * w / l2)), mpmath.sqrt(real(t * t / l2))
            return mpmath.nstr(min(a, b), 15), mpmath.nstr(max(a, b), 15)

        print(f"area {mpmath.nstr(real(least), 15)} tied {tied} float kept {kept} "
              f"sides {[sides(i) for i in tied]} kept sides {sides(kept) if kept in tied else 'not tied'}")


main()
