#!/usr/bin/env python3
"""An independent reference for the circles, annuli and triangles by their sides.

    check_circles_triangles.py SOLVE_JSON REQUESTS [--exact-values]

Runs the requests (one solve-json request per line, as make_circles_triangles.py
writes them, or the "> " lines of a table) through solve-json and recomputes
every shown value of a SOLVED reply with mpmath at 60 digits on the decimals
the inputs print as: the exact value rounded to the nearest double, then to 12
significant digits, is what the reply must show; the words of
triangle_classify are decided on the exact rationals. Prints each
disagreement, each refusal of a figure whose every value is a float, and a
summary; exits 1 when there is either.
"""
import json
import subprocess
import sys

import mpmath
from mpmath import mp, mpf
from exact_reference import decimal as dec, real as big

mp.dps = 60

KEYS = ("circle_measures", "annulus_area", "triangle_area_base_height", "triangle_cevians", "triangle_classify")



def shown(x):
    """The rule's shown value of an exact value: nearest double, then 12 digits."""
    if isinstance(x, str):
        return x
    if x == 0:
        return 0.0
    d = float(mpmath.nstr(x, 40, min_fixed=-1, max_fixed=-1))
    if d in (float("inf"), float("-inf")):
        return d
    return float(f"{d:.12g}") + 0.0


def sqrt_q(q):
    """The root of a rational, at the working precision (exact for a square)."""
    return mpmath.sqrt(big(q))


def exact_values(key, i):
    """The exact outputs, or None where the inputs make no figure."""
    if key == "circle_measures":
        r = dec(i["radius"])
        if r <= 0:
            return None
        R = big(r)
        return {"area": mp.pi * R * R, "circumference": 2 * mp.pi * R, "diameter": 2 * R}
    if key == "annulus_area":
        R, r = dec(i["outer"]), dec(i["inner"])
        if not 0 < r < R:
            return None
        return {"area": mp.pi * big(R * R - r * r)}
    if key == "triangle_area_base_height":
        b, h = dec(i["base"]), dec(i["height"])
        if b <= 0 or h <= 0:
            return None
        return {"area": big(b * h / 2)}
    a, b, c = dec(i["a"]), dec(i["b"]), dec(i["c"])
    x, y, z = sorted((a, b, c))
    if x <= 0 or x + y <= z:
        return None
    if key == "triangle_classify":
        excess = x * x + y * y - z * z
        angles = "right" if excess == 0 else "acute" if excess > 0 else "obtuse"
        sides = {1: "equilateral", 2: "isosceles", 3: "scalene"}[len({a, b, c})]
        return {"by_sides": sides, "by_angles": angles}
    k16 = (a + b + c) * (b + c - a) * (a - b + c) * (a + b - c)
    twice_area = sqrt_q(k16) / 2
    out = {}
    for name, (p, q, r) in (("a", (a, b, c)), ("b", (b, a, c)), ("c", (c, a, b))):
        out["median_" + name] = sqrt_q(2 * q * q + 2 * r * r - p * p) / 2
        out["altitude_" + name] = twice_area / big(p)
        out["bisector_" + name] = sqrt_q(q * r * ((q + r) ** 2 - p * p)) / big(q + r)
    return out


def is_float(values):
    """Every value a finite nonzero double beyond the subnormals (or a word)."""
    for x in values.values():
        if isinstance(x, str):
            continue
        if not (mpf("1e-300") < abs(x) < mpf("1e308")):
            return False
    return True


def main():
    solve_json, requests = sys.argv[1], sys.argv[2]
    extra = sys.argv[3:]
    lines = []
    for line in open(requests):
        line = line.strip()
        if line.startswith("> "):
            line = line[2:]
        if line.startswith("{") and json.loads(line).get("key") in KEYS:
            lines.append(line)
    run = subprocess.run([solve_json, *extra], input="\n".join(lines) + "\n", capture_output=True, text=True,
                         check=True)
    replies = run.stdout.splitlines()
    assert len(replies) == len(lines)
    bad = refused = solved = 0
    for line, reply_text in zip(lines, replies):
        request = json.loads(line)
        reply = json.loads(reply_text)
        key, inputs = request["key"], request["inputs"]
        try:
            want = exact_values(key, inputs)
        except (KeyError, ValueError, ZeroDivisionError, OverflowError):
            want = None
        if reply["outcome"] != "SOLVED":
            if want is not None and is_float(want):
                refused += 1
                print(f"REFUSED {line}\n  {reply_text[:300]}")
            continue
        solved += 1
        for name, value, _unit in reply["values"]:
            expected = shown(want[name]) if want and name in want else "?"
            if expected != value:
                bad += 1
                exact = want.get(name) if want else None
                text = exact if isinstance(exact, (str, type(None))) else mpmath.nstr(exact, 20)
                print(f"DIFF {key} {name}: shown {value!r}, exact {text} -> {expected!r}\n  {line}")
    print(f"{len(lines)} requests, {solved} solved, {bad} values that disagree, {refused} refused floats")
    sys.exit(1 if bad or refused else 0)


if __name__ == "__main__":
    main()
