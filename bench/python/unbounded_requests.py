"""Writes the request files of bench/unbounded_requests.sh into DIR: requests
whose cost once grew faster than their size (many unknown input names, a
point list far over a capability's cap, a polygon of a million vertices, the
figures of a long path), and the
plain requests beside them whose figures must not change.

    python3 bench/python/unbounded_requests.py DIR

The coordinates come from random.Random(61), so every run writes the same
files.
"""
import json
import os
import sys


def request(key, inputs):
    return json.dumps({"key": key, "inputs": inputs, "target": None}, separators=(",", ":"))


def main():
    out = sys.argv[1]
    rng = __import__("random").Random(61)
    print("seed 61", file=sys.stderr)

    def write(name, lines):
        with open(os.path.join(out, name), "w") as f:
            f.write("\n".join(lines) + "\n")

    for n in (10000, 100000):
        write(f"unknown{n}.req", [request("circle_measures", {f"u{i}": "1" for i in range(n)})])
    points = [(rng.randint(0, 10**6), rng.randint(0, 10**6)) for _ in range(10**6)]
    text = ", ".join(f"{x} {y}" for x, y in points)
    flat = [c for p in points for c in p]
    write("hull1m.req", [request("convex_hull", {"points": text})])
    write("polygon1m.req", [request("point_in_polygon", {"px": "1", "py": "2", "points": text})])
    write("polyline1m.req", [request("polyline_length", {"points": text})])
    write("polyline1m_array.req", [request("polyline_length", {"points": flat})])
    # Plain figure requests, each several times: a number input, a choice
    # input, a point list.
    plain = [
        request("circle_measures", {"radius": "3"}),
        request("platonic_solid", {"edge": "2", "solid": "cube"}),
        request("convex_hull", {"points": "0 0, 4 0, 4 3, 0 3, 1 1"}),
    ]
    write("plain_figures.req", plain * 10)


main()
