#!/usr/bin/env python3
"""Seeded sweeps of the quadrilaterals, sectors, segments, conics and
ellipses, one solve-json request per line.

    make_quads.py [SEED] [COUNT]

COUNT requests (default 400) of each capability: lengths as users type them
at one magnitude from 1e-300 to 1e300, mixed magnitudes (one length 1e8 or
1e-8 times the others), angles of every kind (typed decimals, k * 90 +-
10^-j, tiny ones down to 1e-250, a full turn and just short of it), conics
whose coefficients make delta or the determinant exactly 0 on their decimals
(0.1, 0.6, 0.9) at scales from 1e-100 to 1e100, and ellipses at the smallest
axis ratio 0.001 and just beside it. The same seed gives the same lines;
check_quads.py judges the replies.
"""
import json
import random
import sys


def number(x):
    if float(x).is_integer() and abs(x) < 1e15:
        return str(int(x))
    return repr(float(x))


def request(key, **inputs):
    return json.dumps({"key": key, "inputs": {k: number(v) for k, v in inputs.items()}, "target": None},
                      separators=(",", ":"))


def main():
    r = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 7)
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 400

    def typed(lo, hi, places):
        return round(r.uniform(lo, hi), places)

    def magnitude():
        return 10.0 ** r.choice([0, 0, 0, -3, 3, -8, 8, -40, 40, -150, 150, -300, 300])

    out = []
    for _ in range(count):
        s = magnitude()
        out.append(request("trapezoid_measures", a=typed(0.001, 100, r.randint(0, 6)) * s,
                           b=typed(0.001, 100, 3) * s * r.choice([1, 1e-8, 1e8]),
                           height=typed(0.01, 50, 4) * magnitude()))
        out.append(request("rectangle_measures", length=typed(0.001, 100, r.randint(0, 6)) * s,
                           width=typed(0.001, 100, 3) * s * r.choice([1, 1e-9, 1e9])))
        out.append(request("rhombus_measures", d1=typed(0.001, 100, r.randint(0, 6)) * s,
                           d2=typed(0.001, 100, 3) * s * r.choice([1, 1e-9, 1e9])))
        k = r.randint(0, 4)
        j = r.choice([1, 3, 6, 9, 12, 14])
        angle = r.choice([typed(0.0001, 359.9999, r.randint(0, 8)), 90.0 * k + r.choice([-1, 1]) * 10.0 ** -j,
                          10.0 ** -r.randint(1, 250), 360 - 10.0 ** -r.randint(1, 13), 90.0 * k])
        angle = min(max(angle, 1e-300), 360.0)
        out.append(request("sector_measures", radius=typed(0.001, 100, 3) * s, angle=angle))
        out.append(request("circular_segment", radius=typed(0.001, 100, 3) * s, angle=angle if angle < 360 else 359.5))
        coefficients = [r.choice([0, 1, -1, 2, 0.1, 0.6, 0.9, typed(-5, 5, 2), 0.3, 0.30000000000000004]) *
                        r.choice([1, 1, 1e-100, 1e100]) for _ in range(6)]
        out.append(request("conic_classify", **dict(zip("ABCDEF", coefficients))))
        a = typed(0.001, 100, r.randint(0, 6)) * s
        out.append(request("ellipse_perimeter", a=a,
                           b=a * r.choice([1, typed(0.001, 1, 4), 0.001, 0.0010001, 0.5, 1.0000001])))
    print("\n".join(out))


if __name__ == "__main__":
    main()
