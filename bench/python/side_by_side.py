"""The side-by-side jobs in CPython: one engine request per line on standard
input, the same procedure and check on floats, one reply per line out.

    python3 bench/python/side_by_side.py < requests

Used by bench/side_by_side.sh; the procedures are those of the neighbouring
scripts, the request reading is the engine's list-text split.
"""
import json
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import circles_triangles as ct  # noqa: E402
import enclosing as en  # noqa: E402
import polygons as pg  # noqa: E402
import proximity as px  # noqa: E402


def numbers(text):
    text = text.strip()
    if text.startswith("[") and text.endswith("]"):
        text = text[1:-1]
    return [float(piece) for piece in re.split(r"[\s,;]+", text) if piece]


def rounded(d):
    return {k: (float(format(v, ".12g")) + 0.0 if isinstance(v, float) and math.isfinite(v) else v)
            for k, v in d.items()}


def residual(value):
    if value is True:
        return 0.0
    if value is False or value is None:
        return 1.0
    return float(value)


JOBS = {
    "circle_measures": (ct.circle_measures, ct.check_circle_measures, ("radius",)),
    "triangle_classify": (ct.triangle_classify, ct.check_triangle_classify, ("a", "b", "c")),
    "convex_hull": (en.convex_hull, en.check_convex_hull, ("points",)),
    "closest_pair": (px.closest_pair, px.check_closest_pair, ("points",)),
    "min_enclosing_circle": (en.min_enclosing_circle, en.check_min_enclosing_circle, ("points",)),
    "min_area_rectangle": (en.min_area_rectangle, en.check_min_area_rectangle, ("points",)),
    "delaunay_voronoi_counts": (en.delaunay_voronoi_counts, en.check_delaunay_voronoi_counts, ("points",)),
    "farthest_pair": (px.farthest_pair, px.check_farthest_pair, ("points",)),
    "polygon_area": (pg.polygon_area, pg.check_polygon_area, ("points",)),
    "hausdorff_distance": (px.hausdorff_distance, px.check_hausdorff_distance, ("a", "b")),
}

# The inputs that are lists of numbers; every other input is one number.
VECTORS = ("points", "a", "b")


def answer(line):
    request = json.loads(line)
    solve, check, names = JOBS[request["key"]]
    inputs = {}
    for name in names:
        text = request["inputs"][name]
        inputs[name] = numbers(text) if name in VECTORS else float(text)
    try:
        outputs = rounded(solve(**inputs))
    except ValueError as refusal:
        return json.dumps({"refused": str(refusal)})
    return json.dumps({"outputs": outputs, "residual": residual(check(inputs, outputs))})


def main():
    out = sys.stdout
    for line in sys.stdin:
        if line.strip():
            out.write(answer(line) + "\n")


if __name__ == "__main__":
    main()
