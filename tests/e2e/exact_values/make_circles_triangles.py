#!/usr/bin/env python3
"""Seeded sweeps of the circles, annuli and triangles by their sides, one solve-json request per line.

    make_circles_triangles.py [SEED] > requests.jsonl

For each capability: ordinary figures with the decimals users type, thin
and near-degenerate ones (annuli of nearly equal radii, triangles nearly
flat, nearly right or nearly isosceles), and lengths of mixed magnitudes from
1e-300 to 1e300. The seed goes to standard error.
"""
import json
import random
import sys
from decimal import Decimal, getcontext

getcontext().prec = 40
SEED = int(sys.argv[1]) if len(sys.argv) > 1 else 20261217
rng = random.Random(SEED)
print(f"seed {SEED}", file=sys.stderr)

out = []


def emit(key, **inputs):
    out.append(json.dumps({"key": key, "inputs": {k: str(v) for k, v in inputs.items()}, "target": None},
                          separators=(",", ":")))


def typed(lo=0.1, hi=1000.0):
    """A positive decimal as a user types it: 1 to 5 significant digits."""
    d = rng.randint(1, 5)
    return f"{float(f'{rng.uniform(lo, hi):.{d}g}'):g}"


def mixed():
    """A positive length anywhere from 1e-300 to 1e300, with a few digits."""
    return f"{rng.uniform(1, 10):.{rng.randint(0, 6)}f}e{rng.randint(-300, 300)}"


def nudged(x, j):
    """x (a decimal text) moved by 10^-j of itself, written exactly."""
    return str(Decimal(x) * (1 + rng.choice((-1, 1)) * Decimal(10) ** -j))


for _ in range(60):
    emit("circle_measures", radius=typed())
    emit("circle_measures", radius=mixed())
    emit("triangle_area_base_height", base=typed(), height=typed())
    emit("triangle_area_base_height", base=mixed(), height=mixed())
    R = typed(1, 1e6)
    emit("annulus_area", outer=R, inner=typed(0.01, float(R)))
    j = rng.randint(3, 15)
    emit("annulus_area", outer=R, inner=str(Decimal(R) * (1 - Decimal(10) ** -j)))
    emit("annulus_area", outer=mixed(), inner=mixed())

for key in ("triangle_cevians", "triangle_classify"):
    for _ in range(60):
        a, b = typed(), typed()
        lo, hi = abs(float(a) - float(b)), float(a) + float(b)
        emit(key, a=a, b=b, c=f"{rng.uniform(lo, hi):.4g}")
        # Nearly flat: c just short of a + b.
        j = rng.randint(3, 14)
        emit(key, a=a, b=b, c=str((Decimal(a) + Decimal(b)) * (1 - Decimal(10) ** -j)))
        # Nearly right: c near the hypotenuse.
        hyp = (Decimal(a) ** 2 + Decimal(b) ** 2).sqrt()
        emit(key, a=a, b=b, c=nudged(str(hyp), rng.randint(6, 16)))
        # Nearly isosceles, and isosceles with decimals.
        emit(key, a=a, b=nudged(a, rng.randint(6, 16)), c=b)
        emit(key, a=a, b=a, c=f"{rng.uniform(0.01, 1.99) * float(a):.6g}")
        s = mixed()
        emit(key, a=s, b=s, c=s)
        emit(key, a=mixed(), b=mixed(), c=mixed())
    for a, b, c in (("0.5", "1.2", "1.3"), ("0.3", "0.4", "0.5"), ("1.5", "2", "2.5"), ("0.1", "0.1", "0.1"),
                    ("1", "1", "1.4142135623730951"), ("90.39999989", "81.4", "9.0"), ("1000", "1000", "0.001")):
        emit(key, a=a, b=b, c=c)

print("\n".join(out))
