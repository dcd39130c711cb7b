#!/usr/bin/env python3
"""Writes solid_magnitudes.table: the solids with lengths far apart, with subnormal
lengths, at the edges of their shapes and at the edge of the float range, each
answered by solve-json --audit.

    make_solid_magnitudes.py SOLVE_JSON

The rows are the cases that once answered wrong values or refused valid ones
(CASES, each commented), then seeded random figures: lengths drawn
independently from 1e-300 to 1e300, and figures nudged towards degeneracy
(caps near zero and full height, tori with a tiny tube, frustums with nearly
equal radii, very flat and very slender spheroids). Every value is recomputed
here with mpmath at 80 digits from the decimals the inputs print as (the
shortest text of each input's double), by the closed forms of each solid;
the writer stops unless each SOLVED output is that value to one unit of the
12th digit shown (or the nearest double, below the normal floats), each
refusal of a result beyond the largest float is the one range form, and every
other refusal is of an impossible figure. Run it only to extend the table.
"""
import json
import os
import random
import subprocess
import sys

from mpmath import mp, mpf, sqrt, pi, tan, log, atan2, fabs, floor, log10

mp.dps = 80
HERE = os.path.dirname(os.path.abspath(__file__))
BIG = mpf("1.7976931348623157e308")
HEADER = """\
# The solids with lengths many orders of magnitude apart, with subnormal lengths, at the edges of their shapes and
# near the float limits (from make_solid_magnitudes.py): the cases that once answered wrong values (products on the
# way to a measure that left the floats, a subnormal length taken as its double, not its decimal) or refused valid
# figures, then seeded random figures. Each SOLVED value was recomputed there with mpmath at 80 digits on the
# decimals the inputs print as and agrees to one unit of the 12th digit shown (or is the nearest double below the
# normal floats); a result beyond the largest float is refused in the one range form.
args: --audit
"""


def F(s):
    """The decimal an input prints as: the shortest text of its double."""
    return mpf(repr(float(s)))


def sphere_measures(d):
    r = F(d["radius"])
    return {"volume": 4 * pi * r**3 / 3, "surface_area": 4 * pi * r**2}


def spherical_cap(d):
    R, h = F(d["radius"]), F(d["height"])
    if h > 2 * R:
        return None
    return {"volume": pi * h**2 * (3 * R - h) / 3, "cap_area": 2 * pi * R * h, "base_radius": sqrt(h * (2 * R - h))}


def torus_measures(d):
    R, r = F(d["major"]), F(d["minor"])
    if R <= r:
        return None
    return {"volume": 2 * pi**2 * R * r**2, "surface_area": 4 * pi**2 * R * r}


def cylinder_measures(d):
    r, h = F(d["radius"]), F(d["height"])
    return {"volume": pi * r**2 * h, "lateral_area": 2 * pi * r * h, "total_area": 2 * pi * r * (r + h)}


def cone_measures(d):
    r, h = F(d["radius"]), F(d["height"])
    l = sqrt(r**2 + h**2)
    return {"volume": pi * r**2 * h / 3, "slant_height": l, "lateral_area": pi * r * l, "total_area": pi * r * (r + l)}


def frustum_measures(d):
    a, b, h = F(d["r1"]), F(d["r2"]), F(d["height"])
    s = sqrt(h**2 + (a - b) ** 2)
    return {"volume": pi * h * (a * a + a * b + b * b) / 3, "slant_height": s, "lateral_area": pi * (a + b) * s,
            "total_area": pi * ((a + b) * s + a * a + b * b)}


def spheroid_measures(d):
    a, c = F(d["a"]), F(d["c"])
    # q < 1 the axis ratio, e = sqrt(1 - q^2); oblate: (1 - e^2)/e atanh e =
    # q^2/e log((1 + e)/q); prolate: asin e = atan2(e, q).
    if a == c:
        S, shape = 4 * pi * a * a, "sphere"
    elif c < a:
        q = c / a
        e = sqrt((1 - q) * (1 + q))
        S, shape = 2 * pi * a * a * (1 + q * q / e * log((1 + e) / q)), "oblate"
    else:
        q = a / c
        e = sqrt((1 - q) * (1 + q))
        S, shape = 2 * pi * a * a * (1 + c / (a * e) * atan2(e, q)), "prolate"
    return {"surface_area": S, "volume": 4 * pi * a * a * c / 3, "shape": shape}


def cuboid_measures(d):
    l, w, h = F(d["length"]), F(d["width"]), F(d["height"])
    return {"volume": l * w * h, "surface_area": 2 * (l * w + l * h + w * h), "space_diagonal": sqrt(l * l + w * w + h * h)}


def pyramid_measures(d):
    l, w, h = F(d["length"]), F(d["width"]), F(d["height"])
    lateral = l * sqrt(h * h + (w / 2) ** 2) + w * sqrt(h * h + (l / 2) ** 2)
    return {"volume": l * w * h / 3, "lateral_area": lateral, "total_area": lateral + l * w}


def regular_prism(d):
    n = int(float(d["n"]))
    s, h = F(d["side"]), F(d["height"])
    B = n * s * s / (4 * tan(pi / n))
    return {"volume": B * h, "lateral_area": n * s * h, "total_area": n * s * h + 2 * B, "base_area": B}


PLATONIC = {
    "tetrahedron": (4, 6, 4, lambda: 1 / (6 * sqrt(2)), lambda: sqrt(3), lambda: sqrt(6) / 4, lambda: sqrt(6) / 12),
    "cube": (8, 12, 6, lambda: mpf(1), lambda: mpf(6), lambda: sqrt(3) / 2, lambda: mpf(1) / 2),
    "octahedron": (6, 12, 8, lambda: sqrt(2) / 3, lambda: 2 * sqrt(3), lambda: 1 / sqrt(2), lambda: 1 / sqrt(6)),
    "dodecahedron": (20, 30, 12, lambda: (15 + 7 * sqrt(5)) / 4, lambda: 3 * sqrt(25 + 10 * sqrt(5)),
                     lambda: sqrt(3) * (1 + sqrt(5)) / 4, lambda: sqrt(250 + 110 * sqrt(5)) / 20),
    "icosahedron": (12, 30, 20, lambda: 5 * (3 + sqrt(5)) / 12, lambda: 5 * sqrt(3),
                    lambda: sqrt(10 + 2 * sqrt(5)) / 4, lambda: sqrt(3) * (3 + sqrt(5)) / 12),
}


def platonic_solid(d):
    V, E, Fc, kv, ks, kR, kr = PLATONIC[d["solid"]]
    a = F(d["edge"])
    return {"vertices": V, "edges": E, "faces": Fc, "euler_characteristic": 2, "volume": kv() * a**3,
            "surface_area": ks() * a * a, "circumradius": kR() * a, "inradius": kr() * a}


REFERENCE = {f.__name__: f for f in (sphere_measures, spherical_cap, torus_measures, cylinder_measures, cone_measures,
                                      frustum_measures, spheroid_measures, cuboid_measures, pyramid_measures,
                                      regular_prism, platonic_solid)}
LENGTHS = {
    "sphere_measures": ["radius"], "spherical_cap": ["radius", "height"], "torus_measures": ["major", "minor"],
    "cylinder_measures": ["radius", "height"], "cone_measures": ["radius", "height"],
    "frustum_measures": ["r1", "r2", "height"], "spheroid_measures": ["a", "c"],
    "cuboid_measures": ["length", "width", "height"], "pyramid_measures": ["length", "width", "height"],
    "regular_prism": ["side", "height"], "platonic_solid": ["edge"],
}

CASES = [
    ("# Lengths far apart: products on the way to a measure left the floats (a volume 0.0, digits lost in the\n"
     "# subnormals, or a range refusal of a measure that is a float).",
     "cylinder_measures", dict(radius="1e-18", height="1.68989e160")),
    (None, "cylinder_measures", dict(radius="1e-200", height="1e200")),
    (None, "cone_measures", dict(radius="1.69e-76", height="2.55e157")),
    (None, "cone_measures", dict(radius="3.33888e-01", height="4.1e+281")),
    (None, "cuboid_measures", dict(length="1e-160", width="1e-160", height="1e20")),
    (None, "cuboid_measures", dict(length="1e-19", width="4.39343e-229", height="1e263")),
    (None, "spherical_cap", dict(radius="1e20", height="1e-160")),
    (None, "spherical_cap", dict(radius="4.28911327774e+242", height="9.72793257385e+02")),
    ("# The volume was 137 units off in the 12th digit, and the check's relations passed it.",
     "torus_measures", dict(major="1.20961797874e168", minor="7.89796550572e9")),
    (None, "torus_measures", dict(major="1.53e172", minor="6.07354415719e-14")),
    (None, "frustum_measures", dict(r1="6.833369087e-134", r2="7e-70", height="3.63965538491e149")),
    (None, "pyramid_measures", dict(length="8.76325269582e-34", width="2.82e157", height="1.7866310794416e-117")),
    (None, "regular_prism", dict(n="38", side="5e-96", height="8.60716785642344e166")),
    (None, "spheroid_measures", dict(a="6e-83", c="1.01e158")),
    ("# An axis ratio that is 0 as a float (a math domain error before).",
     "spheroid_measures", dict(a="3.39e82", c="3.40051423104684e-300")),
    ("# A subnormal length is the decimal it prints as (5e-324, not 4.94e-324).",
     "regular_prism", dict(n="98", side="5e-324", height="9007199254740993")),
    (None, "cone_measures", dict(radius="9007199254740993", height="5e-324")),
    ("# Radii 2e-8 apart at 1e32: the check's float r1 - r2 kept 8 digits, and it refused what it passes at 1.",
     "frustum_measures", dict(r1="7.3026384985392893e32", r2="7.3026386478524269e32", height="8.85019425971e14")),
    (None, "frustum_measures", dict(r1="7.3026384985392893", r2="7.3026386478524269", height="8.85019425971e-18")),
    (None, "frustum_measures", dict(r1="4.35760606223073e59", r2="4.35760606223072e59", height="1.7839401652590085e44")),
    ("# The doubles are h = 2R, the decimals put h 1e-14 beyond the diameter (a math domain error before).",
     "spherical_cap", dict(radius="86.97610032864443", height="173.95220065728887")),
    (None, "spherical_cap", dict(radius="0.025683740729825977", height="0.051367481459651955")),
    ("# edge ** 3 overflows where the volume is a float (refused before), or is subnormal (digits lost).",
     "platonic_solid", dict(solid="octahedron", edge="6e102")),
    (None, "platonic_solid", dict(solid="tetrahedron", edge="5.68048272303e+102")),
    (None, "platonic_solid", dict(solid="dodecahedron", edge="6.08842704396507e-108")),
    (None, "platonic_solid", dict(solid="icosahedron", edge="1.32745109808078e-105")),
]


def decimal(x, rng):
    return f"{x:.{rng.choice([1, 3, 6, 12, 15, 17]) - 1}e}"


def random_cases(seed, per):
    """Figures of independent magnitudes and figures nudged towards degeneracy."""
    rng = random.Random(seed)
    rows = []
    for key, names in LENGTHS.items():
        for i in range(per):
            d = {}
            if key == "regular_prism":
                d["n"] = str(rng.randint(3, 200))
            if key == "platonic_solid":
                d["solid"] = rng.choice(list(PLATONIC))
            if i % 2 == 0:
                for name in names:
                    d[name] = decimal(10 ** rng.uniform(-300, 300), rng)
            else:
                base = 10 ** rng.uniform(-150, 150)
                k = 10 ** -rng.uniform(1, 16)
                near = base * (1 + rng.choice([-1, 1]) * k)
                far = base * 10 ** rng.uniform(-150, 150)
                pick = {
                    "spherical_cap": [base, rng.choice([2 * base * (1 - k), base * k, near])],
                    "torus_measures": [base, rng.choice([base * (1 - k), base * k * 1e-100])],
                    "frustum_measures": [base, near, base * 10 ** rng.uniform(-20, 20)],
                    "spheroid_measures": [base, rng.choice([near, base * 10 ** -rng.uniform(3, 30), base * 10 ** rng.uniform(3, 30)])],
                }.get(key, [base] + [far] * (len(names) - 1))
                for name, x in zip(names, pick):
                    d[name] = decimal(x, rng) if x != base else repr(x)
            if key == "spherical_cap" and float(d["height"]) > 2 * float(d["radius"]):
                d["radius"], d["height"] = d["height"], d["radius"]
            if key == "torus_measures" and float(d["major"]) <= float(d["minor"]):
                d["major"], d["minor"] = d["minor"], d["major"]
            rows.append((None, key, d))
    return rows


def ok_value(v, r):
    if isinstance(r, (str, int)):
        return v == r
    if v is None:
        return False
    nearest = mpf(float(r))  # the double nearest the exact value
    if mpf(v) == nearest or (r == 0 and v == 0):
        return True
    unit = mpf(10) ** (floor(log10(fabs(r))) - 11)
    return fabs(mpf(v) - r) <= unit or fabs(mpf(v) - nearest) <= unit


def verify(key, inputs, reply):
    want = REFERENCE[key](inputs)
    if want is None:
        assert reply["outcome"] == "INVALID_INPUT", (key, inputs, reply)
        return
    beyond = [n for n, x in want.items() if not isinstance(x, (str, int)) and fabs(x) > BIG]
    if reply["outcome"] == "SOLVED":
        assert not beyond, (key, inputs, "SOLVED beyond the floats", beyond)
        values = {n: v for n, v, _ in reply["values"]}
        for n, x in want.items():
            assert ok_value(values[n], x), (key, inputs, n, values[n], mp.nstr(x, 17))
        return
    assert beyond and "exceeds the largest float" in reply["message"], (key, inputs, reply["message"])


def main():
    solve_json = sys.argv[1]
    rows = CASES + [("# Seeded figures: lengths of independent magnitudes, and figures nudged towards degeneracy.",
                     None, None)] + random_cases(5, 12)
    comment_only = [i for i, r in enumerate(rows) if r[1] is None]
    # The comment row heads the next case.
    for i in comment_only:
        rows[i + 1] = (rows[i][0], rows[i + 1][1], rows[i + 1][2])
    rows = [r for r in rows if r[1] is not None]
    requests = [json.dumps({"key": key, "inputs": inputs, "target": None}, separators=(",", ":"))
                for _, key, inputs in rows]
    out = subprocess.run([solve_json, "--audit"], input="\n".join(requests) + "\n", capture_output=True, text=True,
                         check=True).stdout.splitlines()
    assert len(out) == len(requests)
    for (_, key, inputs), reply in zip(rows, out):
        verify(key, inputs, json.loads(reply.split(" work ")[0]))
    with open(os.path.join(HERE, "solid_magnitudes.table"), "w") as f:
        f.write(HEADER)
        for (comment, _, _), request, reply in zip(rows, requests, out):
            if comment:
                f.write(f"\n{comment}\n")
            f.write(f"> {request}\n< {reply}\n")


if __name__ == "__main__":
    main()
