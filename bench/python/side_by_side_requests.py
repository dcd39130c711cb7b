"""Writes the request files of bench/side_by_side.sh: for each job its request
repeated for the engine and plain doubles (jobN.req) and, fewer times, for
CPython (jobN.py.req), so that each run takes a measurable fraction of a
second.

    python3 bench/python/side_by_side_requests.py DIR
"""
import json
import math
import os
import random
import sys


def request(key, **inputs):
    return json.dumps({"key": key, "inputs": inputs, "target": None}, separators=(",", ":"))


def flat(points):
    return ", ".join(f"{x!r} {y!r}" for x, y in points)


def main():
    out = sys.argv[1]
    rng = random.Random(7)

    def scattered(n):
        return [(rng.uniform(-100, 100), rng.uniform(-100, 100)) for _ in range(n)]

    def circle(n):
        return [(math.cos(2 * math.pi * k / n), math.sin(2 * math.pi * k / n)) for k in range(n)]

    jobs = [
        ("circle_measures", request("circle_measures", radius="3"), 100000, 20000),
        ("triangle_classify", request("triangle_classify", a="3", b="4", c="5"), 100000, 10000),
        ("convex_hull, 5,000 points", request("convex_hull", points=flat(scattered(5000))), 50, 2),
        ("closest_pair, 2,000 points", request("closest_pair", points=flat(scattered(2000))), 100, 2),
        ("min_enclosing_circle, 1,000 points", request("min_enclosing_circle", points=flat(scattered(1000))),
         500, 200),
        ("min_area_rectangle, 5,000 points on a circle", request("min_area_rectangle", points=flat(circle(5000))),
         20, 1),
        ("delaunay_voronoi_counts, 25 points", request("delaunay_voronoi_counts", points=flat(scattered(25))),
         500, 3),
        ("farthest_pair, 5,000 points", request("farthest_pair", points=flat(scattered(5000))), 10, 1),
    ]
    with open(os.path.join(out, "jobs.txt"), "w") as index:
        for number, (name, line, count, python_count) in enumerate(jobs):
            path = os.path.join(out, f"job{number}")
            with open(path + ".req", "w") as f:
                f.write((line + "\n") * count)
            with open(path + ".py.req", "w") as f:
                f.write((line + "\n") * python_count)
            index.write(f"{path}\t{count}\t{python_count}\t{name}\n")


if __name__ == "__main__":
    main()
