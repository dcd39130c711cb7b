"""Reference timings for the circle, annulus and triangle capabilities.

The same solve procedures and checks as geometry/circles_triangles.cpp, with
the frame's binding, twelve-digit rounding and residual, written in plain
Python. bench/circles_triangles_bench.cpp times one request of each capability
through the engine's solve on the same inputs; this script gives the CPython
figure beside it.

    python3 bench/python/circles_triangles.py [--repeat N]

Prints one line per capability: the mean time of one request in
microseconds, with the outputs and residual of that request.
"""

import argparse
import math
import time
from fractions import Fraction

# ---- the frame ----


def require_finite(value, name):
    if isinstance(value, bool) or not isinstance(value, (int, float)) or not math.isfinite(value):
        raise ValueError(f"{name} must be a finite number")
    return float(value)


def require_positive(value, name):
    value = require_finite(value, name)
    if value <= 0:
        raise ValueError(f"{name} must be positive")
    return value


def to_fraction(x):
    return Fraction(repr(x)) if isinstance(x, float) else Fraction(x)


def rel_diff(a, b):
    if a is None or b is None:
        return 0.0 if a is None and b is None else 1.0
    return abs(a - b) / max(1.0, abs(a), abs(b))


def max_rel_diff(pairs):
    diffs = [rel_diff(p, q) for p, q in pairs]
    return max(diffs) if diffs else 0.0


def round_outputs(v):
    if isinstance(v, float) and math.isfinite(v):
        return float(format(v, ".12g")) + 0.0
    return v


def residual_of(answer):
    if answer is True:
        return 0.0
    if answer is False or answer is None:
        return 1.0
    r = float(answer)
    return 1.0 if r != r else r


def dispatch(solve, check, inputs):
    """Binds the inputs by keyword, solves, rounds and checks, as the frame does."""
    try:
        result = solve(**inputs)
    except ValueError as e:
        return ("Refused", str(e))
    except Exception:
        return ("NotComputed",)
    outs = {k: round_outputs(v) for k, v in result.items()}
    try:
        residual = residual_of(check(dict(inputs), outs))
    except Exception:
        residual = 1.0
    return ("Computed", outs, residual)


# ---- circles and annuli ----


def circle_measures(radius):
    r = require_positive(radius, "radius")
    area = math.pi * r * r
    circumference = 2 * math.pi * r
    diameter = 2 * r
    return {"area": area, "circumference": circumference, "diameter": diameter}


def check_circle_measures(inputs, outputs):
    return max_rel_diff((
        (outputs["area"], math.pi * inputs["radius"] ** 2),
        (outputs["circumference"], 2 * math.pi * inputs["radius"]),
        (outputs["diameter"], 2 * inputs["radius"]),
    ))


def annulus_area(outer, inner):
    outer = require_positive(outer, "outer radius")
    inner = require_positive(inner, "inner radius")
    if outer <= inner:
        raise ValueError("the inner radius must be smaller than the outer radius")
    return {"area": math.pi * (outer - inner) * (outer + inner)}


def check_annulus_area(inputs, outputs):
    return rel_diff(outputs["area"], math.pi * inputs["outer"] ** 2 - math.pi * inputs["inner"] ** 2)


# ---- triangles ----


def validate_triangle_sides(a, b, c):
    a, b, c = require_positive(a, "a"), require_positive(b, "b"), require_positive(c, "c")
    x, y, z = sorted((to_fraction(a), to_fraction(b), to_fraction(c)))
    if x + y <= z:
        raise ValueError("the sides violate the triangle inequality "
                         "(each side must be shorter than the sum of the other two)")
    return (a, b, c)


def triangle_classify(a, b, c):
    a, b, c = validate_triangle_sides(a, b, c)
    x, y, z = sorted((to_fraction(a), to_fraction(b), to_fraction(c)))
    if x == z:
        by_sides = "equilateral"
    elif x == y or y == z:
        by_sides = "isosceles"
    else:
        by_sides = "scalene"
    d = x * x + y * y - z * z
    if d == 0:
        by_angles = "right"
    elif 0 < d:
        by_angles = "acute"
    else:
        by_angles = "obtuse"
    return {"by_sides": by_sides, "by_angles": by_angles}


def check_triangle_classify(inputs, outputs):
    x, y, z = sorted((to_fraction(inputs["a"]), to_fraction(inputs["b"]), to_fraction(inputs["c"])))
    q = (x * x + y * y - z * z) / (2 * x * y)
    if q == 0:
        angle = "right"
    elif q < 0:
        angle = "obtuse"
    else:
        angle = "acute"
    n = len(set([x, y, z]))
    return outputs["by_angles"] == angle and outputs["by_sides"] == {1: "equilateral", 2: "isosceles",
                                                                     3: "scalene"}[n]


def triangle_cevians(a, b, c):
    a, b, c = validate_triangle_sides(a, b, c)
    s1, s2, s3 = sorted((a, b, c), reverse=True)
    K = 0.25 * math.sqrt((s1 + (s2 + s3)) * (s3 - (s1 - s2)) * (s3 + (s1 - s2)) * (s1 + (s2 - s3)))

    def triangle_cevians_nested2(A, B, C):
        return 0.5 * math.sqrt(2 * B * B + 2 * C * C - A * A)

    def triangle_cevians_nested1(A, B, C):
        return math.sqrt(B * C * (B + C + A) * (B + C - A)) / (B + C)

    median = triangle_cevians_nested2
    bisector = triangle_cevians_nested1
    return {
        "median_a": median(a, b, c), "median_b": median(b, a, c), "median_c": median(c, a, b),
        "altitude_a": 2 * K / a, "altitude_b": 2 * K / b, "altitude_c": 2 * K / c,
        "bisector_a": bisector(a, b, c), "bisector_b": bisector(b, a, c), "bisector_c": bisector(c, a, b),
    }


def check_triangle_cevians(inputs, outputs):
    a, b, c = inputs["a"], inputs["b"], inputs["c"]
    pairs = []
    for x, y, z, name in ((a, b, c, "a"), (b, a, c, "b"), (c, a, b, "c")):
        m = outputs[f"median_{name}"]
        pairs.append((y * y * x / 2 + z * z * x / 2, x * (m * m + x * x / 4)))
        u, v = x * z / (y + z), x * y / (y + z)
        t = outputs[f"bisector_{name}"]
        pairs.append((y * y * u + z * z * v, x * (t * t + u * v)))
    cos_c = (a * a + b * b - c * c) / (2 * a * b)
    area = 0.5 * a * b * math.sqrt(max(0.0, 1 - cos_c * cos_c))
    pairs += [(a * outputs["altitude_a"], 2 * area), (b * outputs["altitude_b"], 2 * area),
              (c * outputs["altitude_c"], 2 * area)]
    if not all([math.isfinite(p) for p, q in pairs]):
        return 1.0
    return max([rel_diff(p, q) for p, q in pairs])


def triangle_area_base_height(base, height):
    base, height = require_positive(base, "base"), require_positive(height, "height")
    return {"area": base * height / 2}


def check_triangle_area_base_height(inputs, outputs):
    return rel_diff(outputs["area"], inputs["base"] * inputs["height"] / 2)


# The worked example of each capability, the inputs the C++ benchmark uses.
REQUESTS = [
    ("circle_measures", circle_measures, check_circle_measures, {"radius": 3.0}),
    ("annulus_area", annulus_area, check_annulus_area, {"outer": 5.0, "inner": 3.0}),
    ("triangle_classify", triangle_classify, check_triangle_classify, {"a": 3.0, "b": 4.0, "c": 5.0}),
    ("triangle_cevians", triangle_cevians, check_triangle_cevians, {"a": 3.0, "b": 4.0, "c": 5.0}),
    ("triangle_area_base_height", triangle_area_base_height, check_triangle_area_base_height,
     {"base": 10.0, "height": 6.0}),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=100000)
    args = parser.parse_args()
    for key, solve, check, inputs in REQUESTS:
        result = dispatch(solve, check, inputs)
        start = time.perf_counter()
        for _ in range(args.repeat):
            dispatch(solve, check, inputs)
        elapsed = time.perf_counter() - start
        print(f"{key:28s} {elapsed / args.repeat * 1e6:8.3f} us/request  {result}")


if __name__ == "__main__":
    main()
