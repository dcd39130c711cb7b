"""Writes the request files of bench/side_by_side.sh: for each job its request
repeated for the engine and plain doubles (jobN.req) and, fewer times, for
CPython (jobN.py.req), so that each run takes a measurable fraction of a
second.

    python3 bench/python/side_by_side_requests.py DIR

Every point-set job comes in two input forms: the coordinates as the bench
has always written them (the shortest repr of each float), and as a user types
them, three decimals in [-1000, 1000] (the same shapes, scaled and rounded).
"""
import json
import math
import os
import random
import sys


def request(key, **inputs):
    return json.dumps({"key": key, "inputs": inputs, "target": None}, separators=(",", ":"))


def as_written(points):
    return ", ".join(f"{x!r} {y!r}" for x, y in points)


def as_typed(points):
    """Three decimals, as a user types them ("-12.345 6.700")."""
    return ", ".join(f"{x:.3f} {y:.3f}" for x, y in points)


def main():
    out = sys.argv[1]
    rng = random.Random(7)

    # Shapes in the unit square [-1, 1]^2; each form scales them (by 100 as
    # written, by 1000 as typed).
    def scattered(n):
        return [(rng.uniform(-1, 1), rng.uniform(-1, 1)) for _ in range(n)]

    def circle(n):
        return [(math.cos(2 * math.pi * k / n), math.sin(2 * math.pi * k / n)) for k in range(n)]

    def star(n):
        """A simple star polygon: n vertices, counterclockwise, alternately on
        the circles of radius 1 and 0.6."""
        return [((1.0 if k % 2 == 0 else 0.6) * math.cos(2 * math.pi * k / n),
                 (1.0 if k % 2 == 0 else 0.6) * math.sin(2 * math.pi * k / n)) for k in range(n)]

    def forms(shape, scale_written):
        written = [(scale_written * x, scale_written * y) for x, y in shape]
        typed = [(round(1000 * x, 3), round(1000 * y, 3)) for x, y in shape]
        return as_written(written), as_typed(typed)

    # (name, key, {input: shape}, engine count, CPython count, written scale)
    point_jobs = [
        ("convex_hull, 5,000 points", "convex_hull", {"points": scattered(5000)}, 50, 2, 100),
        ("closest_pair, 2,000 points", "closest_pair", {"points": scattered(2000)}, 100, 2, 100),
        ("min_enclosing_circle, 1,000 points", "min_enclosing_circle", {"points": scattered(1000)}, 500, 200, 100),
        ("min_area_rectangle, 5,000 points on a circle", "min_area_rectangle", {"points": circle(5000)}, 20, 1, 1),
        ("delaunay_voronoi_counts, 25 points", "delaunay_voronoi_counts", {"points": scattered(25)}, 5000, 3, 100),
        ("farthest_pair, 5,000 points", "farthest_pair", {"points": scattered(5000)}, 10, 1, 100),
        ("polygon_area, 400-vertex simple star polygon", "polygon_area", {"points": star(400)}, 500, 1, 100),
        ("hausdorff_distance, 1,000 x 1,000 points", "hausdorff_distance",
         {"a": scattered(1000), "b": scattered(1000)}, 40, 1, 100),
    ]
    jobs = [
        ("circle_measures", request("circle_measures", radius="3"), 400000, 20000),
        ("triangle_classify", request("triangle_classify", a="3", b="4", c="5"), 400000, 10000),
    ]
    for name, key, shapes, count, python_count, scale in point_jobs:
        written = {k: forms(v, scale)[0] for k, v in shapes.items()}
        typed = {k: forms(v, scale)[1] for k, v in shapes.items()}
        jobs.append((name, request(key, **written), count, python_count))
        jobs.append((name + ", three decimals", request(key, **typed), count, python_count))

    # Points uniform in the disc of radius 1000, with three decimals as a
    # user types them: the smallest circle rests on points of the disc's rim.
    def disc(n, radius):
        out = []
        for _ in range(n):
            r, t = radius * math.sqrt(rng.uniform(0, 1)), rng.uniform(0, 2 * math.pi)
            out.append((round(r * math.cos(t), 3), round(r * math.sin(t), 3)))
        return out

    jobs.append(("min_enclosing_circle, 1,000 points in a disc of radius 1000, three decimals",
                 request("min_enclosing_circle", points=as_typed(disc(1000, 1000.0))), 500, 200))

    only = os.environ.get("ONLY", "")
    with open(os.path.join(out, "jobs.txt"), "w") as index:
        for number, (name, line, count, python_count) in enumerate(jobs):
            if only and only not in name:
                continue
            path = os.path.join(out, f"job{number}")
            with open(path + ".req", "w") as f:
                f.write((line + "\n") * count)
            with open(path + ".py.req", "w") as f:
                f.write((line + "\n") * python_count)
            index.write(f"{path}\t{count}\t{python_count}\t{name}\n")


if __name__ == "__main__":
    main()
