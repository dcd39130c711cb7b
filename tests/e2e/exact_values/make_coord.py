#!/usr/bin/env python3
"""Seeded sweeps of the coordinate-geometry capabilities, one solve-json
request per line on standard output.

Families, for each capability: ordinary figures with the few decimals users
type; small figures far from the origin; thin or near-degenerate ones (nearly
collinear triangles, nearly parallel lines, nearly touching circles, points
just outside a circle); mixed magnitudes from 1e-300 to 1e300; decimals as
users type them (integers, halves, thousandths, exponents).

  make_coord.py [SEED] [COUNT] [FAMILY]
      (defaults 6801, 40 figures of each family, every family)

The replies of a plain run and of `solve-json --exact-values` must be the
same byte for byte; check_coord.py compares the SOLVED values with values
computed independently.
"""
import json
import random
import sys

SEED = int(sys.argv[1]) if len(sys.argv) > 1 else 6801
COUNT = int(sys.argv[2]) if len(sys.argv) > 2 else 40
rng = random.Random(SEED)

FAMILIES = ("ordinary", "far", "thin", "mixed", "typed")
WANTED = sys.argv[3] if len(sys.argv) > 3 else None
if WANTED is not None and WANTED not in FAMILIES:
    sys.exit(f"make_coord.py: no family {WANTED!r}; the families are {', '.join(FAMILIES)}")


def dec(lo, hi, places):
    """A decimal in [lo, hi] with `places` places, as text."""
    return f"{rng.uniform(lo, hi):.{places}f}"


def nonzero(text):
    return float(text) != 0.0


def sci(lo_exp, hi_exp, digits=None):
    """A value of random sign and magnitude 10^lo_exp .. 10^hi_exp, with a
    few significant digits, in exponent form."""
    digits = digits if digits is not None else rng.randint(1, 6)
    mantissa = rng.uniform(1, 10) * rng.choice((-1, 1))
    return f"{mantissa:.{digits - 1}f}e{rng.randint(lo_exp, hi_exp)}"


def typed():
    """A number as a user types it."""
    kind = rng.randrange(6)
    if kind == 0:
        return str(rng.randint(-20, 20))
    if kind == 1:
        return f"{rng.randint(-40, 40) / 2:g}"
    if kind == 2:
        return f"{rng.uniform(-10, 10):.3f}"
    if kind == 3:
        return f"{rng.randint(1, 9)}e{rng.randint(-4, 4)}"
    if kind == 4:
        return f"{rng.uniform(-1, 1):.2f}"
    return f"{rng.uniform(-1000, 1000):.1f}"


def shifted(base, offset, places):
    """base + offset written to `places` places (the figure as typed)."""
    return f"{float(base) + offset:.{places}f}"


def far_base():
    return 10.0 ** rng.randint(4, 12) * rng.choice((-1, 1))


def points_text(values):
    return ", ".join(f"{values[i]} {values[i + 1]}" for i in range(0, len(values), 2))


# ---- figures ----


def triangle(family):
    if family == "ordinary":
        return [dec(-100, 100, rng.randint(0, 3)) for _ in range(6)]
    if family == "far":
        bx, by = far_base(), far_base() * rng.choice((0, 1))
        size = 10.0 ** rng.randint(-4, 1)
        places = rng.randint(3, 6)
        return [shifted(b, rng.uniform(-size, size), places) for b in (bx, by, bx, by, bx, by)]
    if family == "thin":
        ax, ay, bx, by = (rng.uniform(-100, 100) for _ in range(4))
        t, h = rng.uniform(0.1, 0.9), 10.0 ** rng.uniform(-13, -5)
        cx, cy = ax + t * (bx - ax) - h * (by - ay), ay + t * (by - ay) + h * (bx - ax)
        return [repr(v) for v in (ax, ay, bx, by, cx, cy)]
    if family == "mixed":
        return [sci(-300, 300) for _ in range(6)]
    return [typed() for _ in range(6)]


def collinear(v):
    from fractions import Fraction as F

    x = [F(s) for s in v]
    return (x[2] - x[0]) * (x[5] - x[1]) == (x[3] - x[1]) * (x[4] - x[0])


def line(family):
    if family == "ordinary":
        return [dec(-10, 10, rng.randint(0, 3)) for _ in range(3)]
    if family == "far":
        return [dec(-10, 10, 2), dec(-10, 10, 2), sci(6, 14)]
    if family == "mixed":
        return [sci(-300, 300) for _ in range(3)]
    if family == "thin":
        return [dec(-10, 10, 6), dec(-10, 10, 6), dec(-100, 100, 2)]
    return [typed() for _ in range(3)]


def two_lines(family):
    first = line(family)
    if family == "thin":
        # The second a unit of a late place away from parallel, or parallel
        # on the decimals but not in floats, or perpendicular.
        a, b, c = first
        kind = rng.randrange(3)
        if kind == 0:
            places = rng.randint(7, 13)
            second = [f"{float(a) + 10.0 ** -places:.{places}f}", b, dec(-100, 100, 2)]
        elif kind == 1:
            second = [repr(float(a) * 10), repr(float(b) * 10), dec(-100, 100, 2)]
        else:
            second = [b, repr(-float(a)), dec(-100, 100, 2)]
        return first + second
    return first + line(family)


def circle(family):
    if family == "ordinary":
        return [dec(-50, 50, 2), dec(-50, 50, 2), dec(0.5, 30, 2)]
    if family == "far":
        return [repr(far_base() + round(rng.uniform(-1, 1), 3)), dec(-1000, 1000, 3), dec(0.0001, 0.01, 5)]
    if family == "mixed":
        return [sci(-300, 300), sci(-300, 300), sci(-300, 300).lstrip("-")]
    if family == "thin":
        return [dec(-10, 10, 3), dec(-10, 10, 3), dec(0.1, 10, 3)]
    return [typed(), typed(), typed().lstrip("-") or "1"]


def decimal_sum(*texts, negated=False):
    """The sum of decimals (negated), as a decimal text: exact, as the user
    would write it."""
    from decimal import Decimal

    total = sum(Decimal(t) for t in texts)
    return str(-total if negated else total)


def circle_line_request(family):
    cx, cy, r = circle(family)
    if family == "far" and rng.randrange(3) == 0:
        # A line touching the circle on the decimals, parallel to an axis.
        side = rng.choice(("", "-"))
        if rng.randrange(2):
            return {"cx": cx, "cy": cy, "r": r, "a": "1", "b": "0", "c": decimal_sum(cx, side + r, negated=True)}
        return {"cx": cx, "cy": cy, "r": r, "a": "0", "b": "2",
                "c": decimal_sum(cy, cy, side + r, side + r, negated=True)}
    if family == "far" or family == "thin":
        # A line through or near the circle: through a point at distance
        # about f r from the centre, in a typed direction.
        a, b = dec(-10, 10, 2), dec(-10, 10, 2)
        if not (nonzero(a) or nonzero(b)):
            a = "1"
        f = rng.choice((0.0, 0.5, 0.999, 1.0, 1.001)) if family == "thin" else rng.uniform(0, 1.2)
        norm = (float(a) ** 2 + float(b) ** 2) ** 0.5
        c = repr(-(float(a) * float(cx) + float(b) * float(cy)) + f * float(r) * norm)
        return {"cx": cx, "cy": cy, "r": r, "a": a, "b": b, "c": c}
    a, b, c = line(family)
    if not (nonzero(a) or nonzero(b)):
        a = "1"
    return {"cx": cx, "cy": cy, "r": r, "a": a, "b": b, "c": c}


def circle_circle_request(family):
    x1, y1, r1 = circle(family)
    if family == "far" and rng.randrange(3) == 0:
        # Touching from outside or from inside on the decimals.
        r2 = dec(float(r1) * 0.5, float(r1) * 1.5, 5)
        gap = decimal_sum(r1, r2) if rng.randrange(2) else decimal_sum(r1, "-" + r2)
        return {"x1": x1, "y1": y1, "r1": r1, "x2": decimal_sum(x1, gap), "y2": y1, "r2": r2}
    if family in ("far", "thin"):
        r2 = dec(float(r1) * 0.5, float(r1) * 1.5, 5 if family == "far" else 3)
        gap = rng.uniform(0.1, 1.9) * (float(r1) + float(r2)) / 2
        if family == "thin":
            gap = rng.choice((float(r1) + float(r2), abs(float(r1) - float(r2)), gap))
        places = 5 if family == "far" else 6
        x2 = f"{float(x1) + gap * 0.6:.{places}f}"
        y2 = f"{float(y1) + gap * 0.8:.{places}f}"
        return {"x1": x1, "y1": y1, "r1": r1, "x2": x2, "y2": y2, "r2": r2}
    x2, y2, r2 = circle(family)
    if family == "ordinary":
        x2, y2 = dec(float(x1) - 40, float(x1) + 40, 2), dec(float(y1) - 40, float(y1) + 40, 2)
    return {"x1": x1, "y1": y1, "r1": r1, "x2": x2, "y2": y2, "r2": r2}


def tangent_request(family):
    cx, cy, r = circle(family)
    if family in ("far", "thin", "ordinary"):
        f = rng.uniform(1.0001, 4) if family != "thin" else 1 + 10.0 ** rng.uniform(-12, -2)
        direction = rng.uniform(0, 6.283)
        import math

        places = 7 if family == "far" else 6
        px = f"{float(cx) + f * float(r) * math.cos(direction):.{places}f}"
        py = f"{float(cy) + f * float(r) * math.sin(direction):.{places}f}"
        return {"cx": cx, "cy": cy, "r": r, "px": px, "py": py}
    return {"cx": cx, "cy": cy, "r": r, "px": circle(family)[0], "py": circle(family)[1]}


def path(family):
    n = rng.randint(2, 8) if family != "ordinary" else rng.randint(2, 40)
    if family == "far":
        bx, by = far_base(), far_base()
        values = []
        for _ in range(n):
            values += [shifted(bx, rng.uniform(-1, 1), 3), shifted(by, rng.uniform(-1, 1), 3)]
        return values
    if family == "mixed":
        return [sci(-300, 300) for _ in range(2 * n)]
    if family == "thin":
        # Steps of 10^-6 to 10^-12 among ordinary coordinates.
        x, y = rng.uniform(-10, 10), rng.uniform(-10, 10)
        values = []
        for _ in range(n):
            values += [repr(x), repr(y)]
            x += rng.uniform(-1, 1) * 10.0 ** rng.randint(-12, -6)
            y += rng.uniform(-1, 1) * 10.0 ** rng.randint(-12, -6)
        return values
    if family == "typed":
        return [typed() for _ in range(2 * n)]
    return [dec(-100, 100, rng.randint(0, 3)) for _ in range(2 * n)]


def request(key, inputs):
    return json.dumps({"key": key, "inputs": inputs, "target": None}, separators=(",", ":"))


def main():
    out = []
    for family in FAMILIES if WANTED is None else (WANTED,):
        for _ in range(COUNT):
            v = triangle(family)
            while collinear(v):
                v = triangle(family)
            pts = points_text(v)
            for key in ("triangle_circumcircle", "triangle_orthocenter", "triangle_incircle", "triangle_coordinates"):
                out.append(request(key, {"points": pts}))
            # A point inside, near an edge, far out, or typed.
            w2, w3 = rng.uniform(-0.5, 1.5), rng.uniform(-0.5, 1.5)
            fv = [float(s) for s in v]
            px = (1 - w2 - w3) * fv[0] + w2 * fv[2] + w3 * fv[4]
            py = (1 - w2 - w3) * fv[1] + w2 * fv[3] + w3 * fv[5]
            if family == "typed":
                p = (typed(), typed())
            else:
                p = (f"{px:.6g}", f"{py:.6g}") if family == "ordinary" else (repr(px), repr(py))
            out.append(request("barycentric_coordinates", {"px": p[0], "py": p[1], "points": pts}))

            c = two_lines(family)
            for first in (0, 3):
                if not (nonzero(c[first]) or nonzero(c[first + 1])):
                    c[first] = "1"
            names = ("a1", "b1", "c1", "a2", "b2", "c2")
            lines = dict(zip(names, c))
            out.append(request("line_intersection", lines))
            out.append(request("angle_between_lines", lines))
            out.append(request("circle_line_intersection", circle_line_request(family)))
            out.append(request("circle_circle_intersection", circle_circle_request(family)))
            out.append(request("tangent_from_point", tangent_request(family)))
            out.append(request("polyline_length", {"points": points_text(path(family))}))
    print("\n".join(out))


if __name__ == "__main__":
    main()
