#!/usr/bin/env python3
"""Writes small_circles.table: circles of radius 1e-6 to 1 at offsets of 1 to
1e12 from the origin (on either axis or both, of either sign), cut by a line
through them or touched by one, seen from a point outside, crossed or
touched by a second circle; each answered by solve-json --audit, every
request SOLVED and every shown value equal to the one check_coord.py
computes independently (mpmath at 80 digits on the decimals as written,
rounded to the nearest double, then to 12 significant digits).

    make_small_circles.py SOLVE_JSON [SEED]     (seed 6802)

The script stops on the first request that is not solved or disagrees. Run
it only to extend the table.
"""
import json
import math
import os
import random
import subprocess
import sys
from decimal import Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "exact_values"))
import check_coord  # noqa: E402  (the independent reference)

SOLVE_JSON = sys.argv[1]
SEED = int(sys.argv[2]) if len(sys.argv) > 2 else 6802
rng = random.Random(SEED)


def fixed(x, places):
    return f"{x:.{places}f}"


def decimal_sum(*texts, negated=False):
    """The sum of decimals (negated), as a decimal text: exact, as the user
    would write it."""
    total = sum(Decimal(t) for t in texts)
    return str(-total if negated else total)


def figure(key, touching):
    exponent = rng.randint(0, 6)
    r = 10.0 ** -exponent * rng.uniform(1, 9.9)
    places = exponent + 3
    offset = 10.0 ** rng.randint(0, 12)
    ox = offset * rng.choice((-1, 0, 1))
    oy = offset * rng.choice((-1, 1)) if ox == 0 else offset * rng.choice((-1, 0, 1))
    cx, cy = fixed(ox + rng.uniform(-1, 1), places), fixed(oy + rng.uniform(-1, 1), places)
    r_text = fixed(r, places + 1)
    if key == "circle_line_intersection" and touching:
        # A line parallel to an axis at the radius's distance on the decimals.
        side = rng.choice(("", "-"))
        if rng.randrange(2):
            return {"cx": cx, "cy": cy, "r": r_text, "a": "1", "b": "0", "c": decimal_sum(cx, side + r_text, negated=True)}
        return {"cx": cx, "cy": cy, "r": r_text, "a": "0", "b": "1", "c": decimal_sum(cy, side + r_text, negated=True)}
    if key == "circle_line_intersection":
        a, b = fixed(rng.uniform(-9, 9), 2), fixed(rng.uniform(1, 9), 2)
        norm = math.hypot(float(a), float(b))
        # Through the circle, at 0 to 0.9 radii from its centre.
        c = fixed(-(float(a) * float(cx) + float(b) * float(cy)) + rng.uniform(-0.9, 0.9) * float(r_text) * norm,
                  places + 2)
        return {"cx": cx, "cy": cy, "r": r_text, "a": a, "b": b, "c": c}
    if key == "circle_circle_intersection":
        r2 = fixed(float(r_text) * rng.uniform(0.5, 1.5), places + 1)
        if touching:
            # Touching from outside or from inside, along the x axis.
            gap = decimal_sum(r_text, r2) if rng.randrange(2) else decimal_sum(r_text, "-" + r2)
            return {"x1": cx, "y1": cy, "r1": r_text, "x2": decimal_sum(cx, gap), "y2": cy, "r2": r2}
        lo, hi = abs(float(r_text) - float(r2)), float(r_text) + float(r2)
        d, angle = lo + (hi - lo) * rng.uniform(0.1, 0.9), rng.uniform(0, 2 * math.pi)
        return {"x1": cx, "y1": cy, "r1": r_text, "x2": fixed(float(cx) + d * math.cos(angle), places + 1),
                "y2": fixed(float(cy) + d * math.sin(angle), places + 1), "r2": r2}
    # A point 1.05 to 4 radii from the centre.
    f, angle = rng.uniform(1.05, 4), rng.uniform(0, 2 * math.pi)
    return {"cx": cx, "cy": cy, "r": r_text, "px": fixed(float(cx) + f * float(r_text) * math.cos(angle), places + 1),
            "py": fixed(float(cy) + f * float(r_text) * math.sin(angle), places + 1)}


def main():
    requests = []
    for _ in range(12):
        for key, touching in (("circle_line_intersection", False), ("circle_line_intersection", True),
                              ("tangent_from_point", False), ("circle_circle_intersection", False),
                              ("circle_circle_intersection", True)):
            request = {"key": key, "inputs": figure(key, touching), "target": None}
            requests.append(json.dumps(request, separators=(",", ":")))
    replies = subprocess.run([SOLVE_JSON, "--audit"], input="\n".join(requests) + "\n", capture_output=True, text=True,
                             check=True).stdout.splitlines()
    for request_text, reply_text in zip(requests, replies):
        request = json.loads(request_text)
        reply, got = check_coord.reply_values(reply_text)
        if reply["outcome"] != "SOLVED":
            sys.exit(f"not solved: {request_text}\n  {reply_text}")
        problems = check_coord.compare(request["key"], check_coord.expected(request["key"], request["inputs"]), got)
        if problems:
            sys.exit(f"disagrees: {request_text}\n  " + "\n  ".join(problems))
    with open(os.path.join(HERE, "small_circles.table"), "w") as out:
        out.write(
            "# Small circles anywhere: radii 1e-6 to 1 at offsets 1 to 1e12 from the origin, cut or touched by a\n"
            "# line, seen from a point outside, crossed or touched by a second circle (make_small_circles.py, seed\n"
            "# %d). Every request is answered, and every value agrees with the one\n"
            "# computed independently (check_coord.py: mpmath at 80 digits on the decimals as written, rounded to\n"
            "# the nearest double, then to 12 significant digits).\n"
            "args: --audit\n" % SEED)
        for request_text, reply_text in zip(requests, replies):
            out.write(f"\n> {request_text}\n< {reply_text}\n")


if __name__ == "__main__":
    main()
