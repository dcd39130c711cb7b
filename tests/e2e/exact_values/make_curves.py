#!/usr/bin/env python3
"""Seeded sweeps of the curves, solids and polyhedra, one solve-json request per line.

    make_curves.py [SEED] > requests.jsonl

For each capability: ordinary figures with the decimals users type, thin and
near-degenerate ones (flat ellipses, caps of nearly the whole sphere, nearly
equal radii, graphs near a multiple root, short arcs), figures far from the
origin where a capability has coordinates, lengths of mixed magnitudes from
1e-300 to 1e300, and for the angle input (the ellipse's parameter t in
degrees) angles at k 90 +- 10^-j. The seed goes to standard error.
"""
import json
import random
import sys
from decimal import Decimal

SEED = int(sys.argv[1]) if len(sys.argv) > 1 else 20261217
rng = random.Random(SEED)
print(f"seed {SEED}", file=sys.stderr)

out = []


def emit(key, **inputs):
    out.append(json.dumps({"key": key, "inputs": {k: str(v) for k, v in inputs.items()}, "target": None},
                          separators=(",", ":")))


def typed(lo=0.1, hi=1000.0, digits=None):
    """A positive decimal as a user types it: 1 to 5 significant digits."""
    d = digits or rng.randint(1, 5)
    x = rng.uniform(lo, hi)
    return f"{float(f'{x:.{d}g}'):g}" if d <= 6 else repr(x)


def signed(lo=0.1, hi=1000.0):
    s = typed(lo, hi)
    return s if rng.random() < 0.5 else "-" + s


def mixed():
    """A positive length anywhere from 1e-300 to 1e300, with a few digits."""
    return f"{rng.uniform(1, 10):.{rng.randint(0, 6)}f}e{rng.randint(-300, 300)}"


def quarter_turns():
    """k 90 + s 10^-j degrees, written exactly."""
    k = rng.randint(-8, 8)
    j = rng.randint(1, 12)
    s = rng.choice((-1, 1))
    return str(Decimal(90 * k) + s * Decimal(10) ** -j)


# ---- ellipse_curvature ----
for _ in range(80):
    emit("ellipse_curvature", a=typed(), b=typed(), t=signed(0.1, 400))
for k in range(-4, 9):
    for j in range(1, 13):
        for s in (-1, 1):
            emit("ellipse_curvature", a=typed(0.5, 20), b=typed(0.5, 20),
                 t=str(Decimal(90 * k) + s * Decimal(10) ** -j))
for _ in range(60):
    emit("ellipse_curvature", a=typed(), b=typed(), t=quarter_turns())
for _ in range(60):
    emit("ellipse_curvature", a=mixed(), b=mixed(), t=rng.choice(["0", "90", "180", "-90", signed(0.1, 400)]))
for _ in range(40):
    # Flat ellipses near the ends of their axes.
    a = typed(1, 100)
    b = f"{rng.uniform(1, 10):.3f}e-{rng.randint(5, 150)}"
    if rng.random() < 0.5:
        a, b = b, a
    emit("ellipse_curvature", a=a, b=b, t=rng.choice(["0", "180", "360", "90", "270", quarter_turns()]))
for _ in range(20):
    # Many turns.
    emit("ellipse_curvature", a=typed(), b=typed(), t=str(360 * rng.randint(1, 10**12) + rng.randint(-89, 89)))

# ---- curvature_of_graph ----
def coefficient_text(cs):
    return " ".join(cs)


for _ in range(80):
    n = rng.randint(1, 11)
    emit("curvature_of_graph", coefficients=coefficient_text([signed(0.1, 10) for _ in range(n)]), x0=signed(0.01, 5))
for _ in range(50):
    # (x - r)^m expanded on a decimal root, x0 a little off it.
    m = rng.randint(2, 6)
    r = Decimal(typed(0.1, 3, 3))
    poly = [Decimal(1)]
    for _ in range(m):
        poly = [p - r * q for p, q in zip(poly + [Decimal(0)], [Decimal(0)] + poly)]
    x0 = r + Decimal(rng.choice((-1, 1))) * Decimal(10) ** -rng.randint(2, 10)
    emit("curvature_of_graph", coefficients=coefficient_text([str(p) for p in poly]), x0=str(x0))
for _ in range(30):
    # Far out.
    emit("curvature_of_graph", coefficients=coefficient_text([signed(0.1, 10) for _ in range(3)]),
         x0=f"{rng.uniform(1, 10):.4f}e{rng.randint(3, 12)}")
for _ in range(30):
    n = rng.randint(2, 5)
    emit("curvature_of_graph",
         coefficients=coefficient_text([f"{rng.choice(('', '-'))}{rng.uniform(1, 10):.3f}e{rng.randint(-60, 60)}"
                                        for _ in range(n)]),
         x0=f"{rng.uniform(1, 10):.3f}e{rng.randint(-20, 20)}")

# ---- parabola_arc_length ----
for _ in range(80):
    emit("parabola_arc_length", a=signed(0.01, 10), b=signed(0.01, 10), x0=signed(0.01, 10), x1=signed(0.01, 10))
for _ in range(40):
    # Short intervals far out, and arcs from near the vertex.
    x0 = f"{rng.uniform(1, 10):.6f}e{rng.randint(0, 6)}"
    x1 = str(Decimal(x0) + Decimal(rng.choice((-1, 1))) * Decimal(10) ** -rng.randint(1, 9))
    emit("parabola_arc_length", a=signed(0.1, 10), b=signed(0.1, 10), x0=x0, x1=x1)
for _ in range(30):
    a = Decimal(typed(0.1, 10, 3))
    b = Decimal(typed(0.1, 10, 3))
    vertex = -b / (2 * a)
    emit("parabola_arc_length", a=str(a), b=str(b), x0=str(vertex), x1=str(vertex + Decimal(typed(0.001, 1, 2))))
for _ in range(30):
    emit("parabola_arc_length", a=f"{rng.uniform(1, 10):.2f}e-{rng.randint(6, 14)}", b=signed(10, 1000),
         x0=signed(0.1, 10), x1=signed(0.1, 10))
for _ in range(20):
    emit("parabola_arc_length", a=signed(0.1, 10), b="0", x0=signed(0.1, 100), x1=signed(0.1, 100), c=signed())
for _ in range(20):
    emit("parabola_arc_length", a="0", b=signed(0.1, 10), x0=signed(0.1, 100), x1=signed(0.1, 100))

# ---- helix_measures ----
for _ in range(60):
    emit("helix_measures", radius=typed(), pitch=signed())
for _ in range(40):
    emit("helix_measures", radius=mixed(), pitch=rng.choice(["0", mixed(), "-" + mixed()]))


# ---- solids ----
def lengths(count, kind):
    if kind == "ordinary":
        return [typed() for _ in range(count)]
    if kind == "mixed":
        return [mixed() for _ in range(count)]
    return [typed(1, 100) for _ in range(count)]


for kind in ("ordinary", "mixed"):
    n = 60 if kind == "ordinary" else 50
    for _ in range(n):
        r, h = lengths(2, kind)
        emit("sphere_measures", radius=r)
        emit("cylinder_measures", radius=r, height=h)
        emit("cone_measures", radius=r, height=h)
        big, small = sorted((Decimal(r), Decimal(h)), reverse=True)
        if big != small:
            emit("torus_measures", major=str(big), minor=str(small))
        emit("spherical_cap", radius=str(big), height=str(small))
        a, b, c = lengths(3, kind)
        emit("frustum_measures", r1=a, r2=b, height=c)
        emit("cuboid_measures", length=a, width=b, height=c)
        emit("pyramid_measures", length=a, width=b, height=c)
        emit("spheroid_measures", a=a, c=b)
        emit("regular_prism", n=str(rng.randint(3, 200)), side=a, height=b)
        emit("platonic_solid", solid=rng.choice(["tetrahedron", "cube", "octahedron", "dodecahedron", "icosahedron"]),
             edge=r)

for _ in range(40):
    # Near-degenerate shapes.
    R = Decimal(typed(0.1, 1000, 6))
    eps = Decimal(10) ** -rng.randint(3, 14)
    emit("spherical_cap", radius=str(R), height=str(2 * R - eps * R))
    emit("spherical_cap", radius=str(R), height=str(2 * R))
    emit("torus_measures", major=str(R), minor=str(R - eps * R))
    emit("frustum_measures", r1=str(R), r2=str(R + eps * R), height=typed(0.001, 10))
    emit("spheroid_measures", a=str(R), c=str(R + rng.choice((-1, 1)) * eps * R))
    emit("spheroid_measures", a=str(R), c=str(R * eps))
    emit("spheroid_measures", a=str(R * eps), c=str(R))
    emit("cone_measures", radius=str(R), height=str(R * eps))
    emit("pyramid_measures", length=str(R), width=str(R * eps), height=str(R * eps))

print("\n".join(out))
