#!/usr/bin/env python3
"""An independent reference for the sweeps of make_curves.py.

    check_curves.py SOLVE_JSON REQUESTS [--exact-values]

Runs the requests through solve-json and recomputes every shown value of a
SOLVED reply with mpmath at 80 digits on the decimals the inputs print as:
the exact value rounded to the nearest double, then to 12 significant
digits, is what the reply must show. Prints each disagreement, each refusal
of an ordinary request (a figure whose every measure is a float of moderate
size), and a summary; exits 1 when there is either.
"""
import json
import subprocess
import sys
from fractions import Fraction

import mpmath
from mpmath import mp, mpf
from exact_reference import decimal as dec, real as big

mp.dps = 80

# The factors of the Platonic solid table, as the doubles the capability
# uses: kV, kS, kR, kr, with the counts V, E, F.
PLATONIC = {
    "tetrahedron": (4, 6, 4, 0.11785113019775791, 1.7320508075688772, 0.61237243569579447, 0.20412414523193148),
    "cube": (8, 12, 6, 1.0, 6.0, 0.8660254037844386, 0.5),
    "octahedron": (6, 12, 8, 0.47140452079103173, 3.4641016151377544, 0.70710678118654746, 0.40824829046386307),
    "dodecahedron": (20, 30, 12, 7.6631189606246322, 20.645728807067602, 1.4012585384440734, 1.1135163644116068),
    "icosahedron": (12, 30, 20, 2.1816949906249126, 8.6602540378443855, 0.95105651629515353, 0.75576131407617064),
}



def cos_sin_degrees(t):
    """cos and sin of t degrees: t reduced exactly to within 45 degrees of a
    whole quarter turn, the quarter turns exact (cos 90 is 0)."""
    r = t % 360
    q = round(r / 90)
    rest = r - 90 * q
    if rest == 0:
        c, s = mpf(1), mpf(0)
    else:
        x = big(rest) * mp.pi / 180
        c, s = mpmath.cos(x), mpmath.sin(x)
    for _ in range(q % 4):
        c, s = -s, c
    return c, s


def shown(x):
    """The rule's shown value of an exact value: nearest double, then 12 digits."""
    if x is None:
        return None
    if isinstance(x, int):
        return x
    if isinstance(x, str):
        return x
    d = float(mpmath.nstr(x, 40, min_fixed=-1, max_fixed=-1)) if x != 0 else 0.0
    # mpmath's nstr at 40 digits then float() is the nearest double (40
    # digits leave no double's rounding in doubt but exact ties, which an
    # irrational value never is and a rational one here cannot reach).
    if d in (float("inf"), float("-inf")):
        return d
    return float(f"{d:.12g}") + 0.0


def ellipse(i):
    a, b, t = dec(i["a"]), dec(i["b"]), dec(i["t"])
    c, s = cos_sin_degrees(t)
    A, B = big(a), big(b)
    d = (A * s) ** 2 + (B * c) ** 2
    k = A * B / d ** mpf(1.5)
    return {"curvature": k, "radius_of_curvature": 1 / k, "x": A * c, "y": B * s}


def graph(i):
    cs = [dec(x) for x in i["coefficients"].split()]
    x = dec(i["x0"])
    n = len(cs)
    slope = Fraction(0)
    second = Fraction(0)
    for k, c in enumerate(cs[:-1]):
        p = n - 1 - k
        slope = slope * x + c * p
        if k + 2 < n:
            second = second * x + c * p * (p - 1)
    den = (1 + big(slope) ** 2) ** mpf(1.5)
    k = abs(big(second)) / den
    return {"curvature": k, "radius_of_curvature": None if second == 0 else 1 / k, "slope": big(slope)}


def parabola(i):
    a, b, x0, x1 = (dec(i[k]) for k in ("a", "b", "x0", "x1"))
    if a == 0:
        return {"length": mpmath.sqrt(1 + big(b) ** 2) * abs(big(x1 - x0))}
    F = lambda u: (u * mpmath.sqrt(1 + u * u) + mpmath.asinh(u)) / 2
    u0, u1 = big(2 * a * x0 + b), big(2 * a * x1 + b)
    with mp.workdps(400):
        rise = F(u1) - F(u0)
    return {"length": abs(rise / big(2 * a))}


def helix(i):
    r, p = big(dec(i["radius"])), big(dec(i["pitch"]))
    c = p / (2 * mp.pi)
    d = r * r + c * c
    return {"curvature": r / d, "torsion": c / d, "length_per_turn": mpmath.sqrt((2 * mp.pi * r) ** 2 + p * p)}


def solid(key, i):
    v = {k: big(dec(x)) for k, x in i.items() if k != "solid"}
    pi = mp.pi
    if key == "sphere_measures":
        r = v["radius"]
        return {"volume": 4 * pi * r**3 / 3, "surface_area": 4 * pi * r**2}
    if key == "cylinder_measures":
        r, h = v["radius"], v["height"]
        return {"volume": pi * r * r * h, "lateral_area": 2 * pi * r * h, "total_area": 2 * pi * r * (r + h)}
    if key == "cone_measures":
        r, h = v["radius"], v["height"]
        l = mpmath.sqrt(r * r + h * h)
        return {"volume": pi * r * r * h / 3, "slant_height": l, "lateral_area": pi * r * l,
                "total_area": pi * r * (r + l)}
    if key == "torus_measures":
        R, r = v["major"], v["minor"]
        return {"volume": 2 * pi**2 * R * r * r, "surface_area": 4 * pi**2 * R * r}
    if key == "spherical_cap":
        R, h = dec(i["radius"]), dec(i["height"])
        gap = 2 * R - h
        if gap < 0:
            return None
        R, h = big(R), big(h)
        return {"volume": pi * h * h * (3 * R - h) / 3, "cap_area": 2 * pi * R * h,
                "base_radius": mpmath.sqrt(h * big(gap))}
    if key == "frustum_measures":
        a, b, h = v["r1"], v["r2"], v["height"]
        s = mpmath.sqrt(h * h + big(dec(i["r1"]) - dec(i["r2"])) ** 2)
        return {"volume": pi * h * (a * a + a * b + b * b) / 3, "slant_height": s, "lateral_area": pi * (a + b) * s,
                "total_area": pi * ((a + b) * s + a * a + b * b)}
    if key == "cuboid_measures":
        l, w, h = v["length"], v["width"], v["height"]
        return {"volume": l * w * h, "surface_area": 2 * (l * w + l * h + w * h),
                "space_diagonal": mpmath.sqrt(l * l + w * w + h * h)}
    if key == "pyramid_measures":
        l, w, h = v["length"], v["width"], v["height"]
        lateral = l * mpmath.sqrt(h * h + w * w / 4) + w * mpmath.sqrt(h * h + l * l / 4)
        return {"volume": l * w * h / 3, "lateral_area": lateral, "total_area": lateral + l * w}
    if key == "regular_prism":
        n, s, h = v["n"], v["side"], v["height"]
        base = n * s * s / (4 * mpmath.tan(pi / n))
        return {"volume": base * h, "lateral_area": n * s * h, "total_area": n * s * h + 2 * base,
                "base_area": base}
    if key == "spheroid_measures":
        qa, qc = dec(i["a"]), dec(i["c"])
        a, c = big(qa), big(qc)
        # 1 - (c / a)^2 keeps the ratio's square at this precision.
        ratio = min(abs(qa), abs(qc)) / max(abs(qa), abs(qc))
        digits = 80 + 2 * max(0, -mpmath.floor(mpmath.log10(big(ratio))))
        with mp.workdps(int(digits)):
            if qa == qc:
                surface, shape = 4 * pi * a * a, "sphere"
            elif qc < qa:
                e = mpmath.sqrt(1 - (c / a) ** 2)
                surface, shape = 2 * pi * a * a * (1 + (1 - e * e) / e * mpmath.atanh(e)), "oblate"
            else:
                e = mpmath.sqrt(1 - (a / c) ** 2)
                surface, shape = 2 * pi * a * a * (1 + c / (a * e) * mpmath.asin(e)), "prolate"
        return {"surface_area": surface, "volume": 4 * pi * a * a * c / 3, "shape": shape}
    if key == "platonic_solid":
        V, E, F, kv, ks, kr, ki = PLATONIC[i["solid"]]
        a = v["edge"]
        return {"vertices": V, "edges": E, "faces": F, "euler_characteristic": V - E + F,
                "volume": mpf(kv) * a**3, "surface_area": mpf(ks) * a * a, "circumradius": mpf(kr) * a,
                "inradius": mpf(ki) * a}
    raise KeyError(key)


def exact_values(key, inputs):
    if key == "ellipse_curvature":
        return ellipse(inputs)
    if key == "curvature_of_graph":
        return graph(inputs)
    if key == "parabola_arc_length":
        return parabola(inputs)
    if key == "helix_measures":
        return helix(inputs)
    return solid(key, inputs)


def ordinary(values):
    """Every measure a float between 1e-200 and 1e200 (or exactly 0, or no number)."""
    for x in values.values():
        if x is None or isinstance(x, (int, str)):
            continue
        if x != 0 and not (mpf("1e-200") < abs(x) < mpf("1e200")):
            return False
    return True


def main():
    solve_json, requests = sys.argv[1], sys.argv[2]
    extra = sys.argv[3:]
    lines = [line for line in open(requests) if line.strip()]
    run = subprocess.run([solve_json, *extra], input="".join(lines), capture_output=True, text=True, check=True)
    replies = run.stdout.splitlines()
    assert len(replies) == len(lines)
    bad = refused_ordinary = solved = 0
    for line, reply_text in zip(lines, replies):
        request = json.loads(line)
        reply = json.loads(reply_text)
        key, inputs = request["key"], request["inputs"]
        try:
            want = exact_values(key, inputs)
        except (ValueError, ZeroDivisionError):
            want = None
        if reply["outcome"] != "SOLVED":
            if want is not None and ordinary(want) and reply["outcome"] != "INVALID_INPUT":
                refused_ordinary += 1
                print(f"REFUSED {line.strip()}\n  {reply_text[:300]}")
            elif want is not None and ordinary(want) and reply["outcome"] == "INVALID_INPUT":
                # A refusal of a valid ordinary figure (not of its inputs).
                if key not in ("torus_measures",) or Fraction(inputs["minor"]) < Fraction(inputs["major"]):
                    refused_ordinary += 1
                    print(f"REFUSED {line.strip()}\n  {reply_text[:300]}")
            continue
        solved += 1
        for name, value, _unit in reply["values"]:
            expected = shown(want[name]) if name in want else "?"
            if expected != value:
                bad += 1
                print(f"DIFF {key} {name}: shown {value!r}, exact {mpmath.nstr(want.get(name), 20) if not isinstance(want.get(name), (int, str, type(None))) else want.get(name)} -> {expected!r}\n  {line.strip()}")
    print(f"{len(lines)} requests, {solved} solved, {bad} values that disagree, {refused_ordinary} ordinary refused")
    sys.exit(1 if bad or refused_ordinary else 0)


if __name__ == "__main__":
    main()
