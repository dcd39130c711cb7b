#!/usr/bin/env python3
"""Writes the golden corpus: every request of the solve tables plus seeded
random and degenerate point lists, answered by solve-json --audit.

    make_golden.py SOLVE_JSON

The tables it writes (one per capability family) hold the exact reply, the
work steps and the check's residual of every request; a faster path of the
engine must reproduce them byte for byte. Run it only to extend the corpus,
from a build whose answers are known to be right.
"""
import glob
import json
import math
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOLVE_TABLES = os.path.join(HERE, "..", "solve")
SEED = 20261215


def request(key, **inputs):
    return json.dumps({"key": key, "inputs": inputs, "target": None}, separators=(",", ":"))


def flat(points):
    return ", ".join(f"{x!r} {y!r}" for x, y in points)


def point_sets(rng):
    """Random and degenerate plane point sets, small enough for every capability."""
    sets = []
    for n in (1, 2, 3, 4, 5, 7, 12, 30, 80, 200):
        sets.append([(rng.uniform(-10, 10), rng.uniform(-10, 10)) for _ in range(n)])
        sets.append([(float(rng.randint(-3, 3)), float(rng.randint(-3, 3))) for _ in range(n)])
    for n in (3, 6, 25, 120):
        sets.append([(math.cos(2 * math.pi * k / n), math.sin(2 * math.pi * k / n)) for k in range(n)])
        sets.append([(k / n, (k / n) ** 2) for k in range(n)])
        sets.append([(float(k), 2.0 * k + 1.0) for k in range(n)])  # collinear
        sets.append([(0.5, -0.25)] * n)  # one point repeated
    sets.append([(1e-300, 2e-300), (3e-300, -1e-300), (-2e-300, 5e-300)])
    sets.append([(1e200, 0.0), (-1e200, 1.0), (0.0, 1e200)])
    sets.append([(0.1234567890123, 0.98765432101234), (5.0, 5.0), (-0.30000000000000004, 7.0)])
    return sets


def point_requests(rng):
    sets = point_sets(rng)
    out = {"proximity": [], "enclosing": [], "polylines": []}
    for pts in sets:
        text = flat(pts)
        for key in ("closest_pair", "farthest_pair"):
            out["proximity"].append(request(key, points=text))
        qx, qy = rng.uniform(-10, 10), rng.uniform(-10, 10)
        out["proximity"].append(request("nearest_neighbor", px=repr(qx), py=repr(qy), points=text))
        half = len(pts) // 2
        if half >= 1:
            out["proximity"].append(request("hausdorff_distance", a=flat(pts[:half]), b=flat(pts[half:])))
        for key in ("convex_hull", "min_area_rectangle", "min_enclosing_circle"):
            out["enclosing"].append(request(key, points=text))
        if len(pts) <= 25:
            out["enclosing"].append(request("delaunay_voronoi_counts", points=text))
        out["polylines"].append(request("polyline_length", points=text))
    return out


def table_requests():
    requests = []
    for table in sorted(glob.glob(os.path.join(SOLVE_TABLES, "*.table"))):
        with open(table, encoding="utf-8") as f:
            lines = f.read().splitlines()
        if any(line.startswith(("pack: ", "args: ")) for line in lines):
            continue
        requests += [line[2:] for line in lines if line.startswith("> ")]
    return requests


def main():
    solve_json = sys.argv[1]
    rng = random.Random(SEED)
    families = {"tables": table_requests()}
    families.update(point_requests(rng))
    for name, requests in families.items():
        replies = subprocess.run([solve_json, "--audit"], input="".join(r + "\n" for r in requests),
                                 capture_output=True, text=True, check=True).stdout.splitlines()
        assert len(replies) == len(requests)
        with open(os.path.join(HERE, name + ".table"), "w", encoding="utf-8") as f:
            f.write(f"# Golden corpus ({name}): exact replies, work steps and residuals, from make_golden.py"
                    f" (seed {SEED}).\nargs: --audit\n\n")
            for req, rep in zip(requests, replies):
                f.write(f"> {req}\n< {rep}\n")


if __name__ == "__main__":
    main()
