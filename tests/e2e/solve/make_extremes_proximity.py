#!/usr/bin/env python3
"""Writes extremes_proximity.table: the proximity, polygon and path
capabilities at their caps with points on a circle of radius 1e-300, 1e-150,
1e150 and 1e300 (and circle_measures at those radii), answered by
solve-json --audit.

    make_extremes_proximity.py SOLVE_JSON

Each answer that gives a distance or a length is compared here with CPython's
own (math.dist over the same pairs, which scales its terms, rounded to 12
digits as the engine rounds), so the table holds replies checked by a second
code path; the writer stops on any disagreement. Run it only to extend the
table, from a build whose answers are known to be right.
"""
import json
import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
RADII = (1e-300, 1e-150, 1e150, 1e300)


def request(key, **inputs):
    return json.dumps({"key": key, "inputs": inputs, "target": None}, separators=(",", ":"))


def circle(n, r, turn=0.0):
    return [(r * math.cos(2 * math.pi * k / n + turn), r * math.sin(2 * math.pi * k / n + turn)) for k in range(n)]


def flat(points, fmt=repr):
    return ", ".join(f"{fmt(x)} {fmt(y)}" for x, y in points)


def short(x):
    """Three significant digits: the 100,000 candidates stay a few megabytes."""
    return f"{x:.3g}"


def rounded(x):
    return float(format(x, ".12g")) + 0.0


def closest(pts):
    return min(math.dist(p, q) for i, p in enumerate(pts) for q in pts[i + 1:])


def farthest(pts):
    # Every point of a circle is a vertex of its hull: all pairs.
    return max(math.dist(p, q) for i, p in enumerate(pts) for q in pts[i + 1:])


def directed(a, b):
    return max(min(math.dist(p, q) for q in b) for p in a)


def nearest(q, pts):
    keyed = [(math.dist(q, p), k) for k, p in enumerate(pts)]
    return min(keyed)


def cases():
    """(comment, request, expected value of the reply or None)."""
    out = []
    for r in RADII:
        tag = f"radius {r:g}"
        pts = circle(2000, r)
        out.append((f"closest_pair, 2,000 points (the cap), {tag}", request("closest_pair", points=flat(pts)),
                    closest(pts)))
        pts = circle(5000, r)
        out.append((f"farthest_pair, 5,000 points (the cap), {tag}", request("farthest_pair", points=flat(pts)),
                    farthest(pts)))
        a, b = circle(1000, r), circle(1000, r, 0.001)
        out.append((f"hausdorff_distance, 1,000 x 1,000 points (the cap), {tag}",
                    request("hausdorff_distance", a=flat(a), b=flat(b)), max(directed(a, b), directed(b, a))))
        pts = [(float(short(x)), float(short(y))) for x, y in circle(100000, r)]
        q = (r / 3, -r / 7)
        out.append((f"nearest_neighbor, 100,000 candidates (the cap), {tag}",
                    request("nearest_neighbor", px=repr(q[0]), py=repr(q[1]), points=flat(pts, short)),
                    nearest(q, pts)[0]))
        ring = circle(400, r)
        out.append((f"point_in_polygon, 400 vertices (the cap), {tag}",
                    request("point_in_polygon", px=repr(r / 3), py=repr(-r / 7), points=flat(ring)), None))
        for key in ("polygon_area", "polygon_centroid", "polygon_interior_angles", "polygon_is_convex",
                    "pick_lattice_points"):
            out.append((f"{key}, 400 vertices (the cap), {tag}", request(key, points=flat(ring)), None))
        pts = circle(5000, r)
        out.append((f"polyline_length, 5,000 points, {tag}", request("polyline_length", points=flat(pts)),
                    math.fsum(math.dist(p, q) for p, q in zip(pts, pts[1:]))))
        out.append((f"circle_measures, {tag}", request("circle_measures", radius=repr(r)), None))
    return out


def main():
    solve_json = sys.argv[1]
    rows = cases()
    replies = subprocess.run([solve_json, "--audit"], input="".join(r + "\n" for _, r, _ in rows),
                             capture_output=True, text=True, check=True).stdout.splitlines()
    assert len(replies) == len(rows)
    with open(os.path.join(HERE, "extremes_proximity.table"), "w", encoding="utf-8") as f:
        f.write("# The proximity, polygon and path capabilities at extreme magnitudes, from"
                " make_extremes_proximity.py: points on a circle of radius 1e-300, 1e-150, 1e150 and 1e300 at"
                " each capability's cap. Every distance and length agrees with CPython's math.dist over the same"
                " pairs, rounded to 12 digits. Polygons of radius 1e-300 are refused as of zero area (their"
                " float area underflows), areas beyond the largest float with the coordinates' range, and Pick's"
                " theorem refuses the coordinates below 1 as not integers.\nargs: --audit\n\n")
        for (comment, req, expected), rep in zip(rows, replies):
            answer = json.loads(rep[: rep.rindex("} work ") + 1])
            if expected is not None:
                assert answer["outcome"] == "SOLVED", (comment, answer["message"])
                assert answer["value"] == rounded(expected), (comment, answer["value"], rounded(expected))
            assert answer["outcome"] in ("SOLVED", "INVALID_INPUT"), (comment, answer["outcome"])
            f.write(f"# {comment}: {answer['outcome']}\n> {req}\n< {rep}\n\n")


if __name__ == "__main__":
    main()
