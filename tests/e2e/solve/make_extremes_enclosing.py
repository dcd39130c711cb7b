#!/usr/bin/env python3
"""Writes extremes_enclosing.table: the hull and enclosing-shape capabilities at
their caps with points at extreme magnitudes, each answered by solve-json --audit.

    make_extremes_enclosing.py SOLVE_JSON

The points lie on circles of radius 1e-300, 1e-150, 1e150 and 1e300 (coordinates
rounded to 9 significant digits, so that they stay in convex position and the
table stays small), at each capability's cap: 5000 points for convex_hull and
min_area_rectangle, 2000 for min_enclosing_circle, two 400-gons for
convex_polygon_intersection, and 25 points in general position for
delaunay_voronoi_counts. Each reply was checked by hand against the geometry
(see the comments the table carries); run this only to extend the table.
"""
import json
import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
RADII = (1e-300, 1e-150, 1e150, 1e300)
HEADER = """\
# The hull and enclosing-shape capabilities at their caps, with points at extreme magnitudes (from
# make_extremes_enclosing.py): each answers within a second, with its work steps and residual. Areas below
# the smallest float answer as 0.0 (the area of a circle of radius 1e-300 is about 3e-600); areas beyond the
# largest float are refused with the range that keeps them in; every other answer is the one at radius 1,
# scaled. A polygon whose area underflows to zero is refused as having zero area, as polygon validation
# decides. Points on a circle of radius 1e150 have 1e300 as their area, which is still a float.
args: --audit
"""


def request(key, **inputs):
    return json.dumps({"key": key, "inputs": inputs, "target": None}, separators=(",", ":"))


def circle(n, r, cx=0.0, cy=0.0):
    pts = []
    for k in range(n):
        t = 2 * math.pi * k / n
        pts.append((float("%.9g" % (cx + r * math.cos(t))), float("%.9g" % (cy + r * math.sin(t)))))
    return pts


def flat(points):
    return ", ".join(f"{x!r} {y!r}" for x, y in points)


def cases():
    out = []
    for r in RADII:
        out.append((f"# convex_hull: 5000 points on a circle of radius {r!r}, every one a vertex.",
                    request("convex_hull", points=flat(circle(5000, r)))))
    out.append(("# convex_hull: 1000 points on a circle of radius 1e-300.",
                request("convex_hull", points=flat(circle(1000, 1e-300)))))
    for r in RADII:
        out.append((f"# min_area_rectangle: 5000 points on a circle of radius {r!r}.",
                    request("min_area_rectangle", points=flat(circle(5000, r)))))
    for r in RADII:
        out.append((f"# min_enclosing_circle: 2000 points on a circle of radius {r!r}.",
                    request("min_enclosing_circle", points=flat(circle(2000, r)))))
    for r in RADII:
        out.append((f"# convex_polygon_intersection: two 400-gons of radius {r!r}, the second centred at"
                    f" ({r / 2!r}, {r / 3!r}).",
                    request("convex_polygon_intersection", p=flat(circle(400, r)),
                            q=flat(circle(400, r, r / 2, r / 3)))))
    out.append(("# convex_polygon_intersection: squares of side 1e200 overlapping in a square of side 5e199, and two"
                " equal squares: the overlaps' areas, 2.5e399 and 1e400, exceed the float range.",
                request("convex_polygon_intersection", p="0 0, 1e200 0, 1e200 1e200, 0 1e200",
                        q="5e199 5e199, 1.5e200 5e199, 1.5e200 1.5e200, 5e199 1.5e200")))
    out.append((None, request("convex_polygon_intersection", p="0 0, 1e200 0, 1e200 1e200, 0 1e200",
                              q="0 0, 1e200 0, 1e200 1e200, 0 1e200")))
    for r in RADII:
        out.append((f"# delaunay_voronoi_counts: the 25 points (i, i^2) times {r!r}, in convex and general position.",
                    request("delaunay_voronoi_counts", points=flat([(i * r, i * i * r) for i in range(25)]))))
    return out


def main():
    solve_json = sys.argv[1]
    rows = cases()
    replies = subprocess.run([solve_json, "--audit"], input="".join(r + "\n" for _, r in rows),
                             capture_output=True, text=True, check=True).stdout.splitlines()
    assert len(replies) == len(rows)
    with open(os.path.join(HERE, "extremes_enclosing.table"), "w", encoding="utf-8") as f:
        f.write(HEADER)
        for (comment, req), rep in zip(rows, replies):
            if comment:
                f.write(f"\n{comment}\n")
            f.write(f"> {req}\n< {rep}\n")


if __name__ == "__main__":
    main()
