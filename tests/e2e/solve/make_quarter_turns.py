#!/usr/bin/env python3
"""Writes quarter_turns.table: every capability of the transformations, the
sphere and the surfaces that takes an angle in degrees, and the circular
sectors and segments, at angles k * 90 +- 10^-j degrees (and at the quarter
turns themselves), seeded.

    make_quarter_turns.py SOLVE_JSON [SEED] > quarter_turns.table

The replies are solve-json's; each shown value of a SOLVED reply is first
compared with the value computed independently on the decimals the inputs
print as (tests/e2e/exact_values/check_trans.py: mpmath at 120 digits, the
cosines and sines of degrees through cospi and sinpi, rounded once to the
nearest double and then to 12 significant digits, 0 where the procedure snaps
it; the sectors and segments by tests/e2e/exact_values/check_quads.py, mpmath
at 60 digits and sinpi of the halved and quartered angles), and the script stops at the first that disagrees, so that every row it
writes holds the rule's values.
"""
import json
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "exact_values"))
import check_quads  # noqa: E402
import check_trans  # noqa: E402


def number(x):
    return str(int(x)) if float(x).is_integer() and abs(x) < 1e15 else repr(float(x))


def request(key, **inputs):
    return json.dumps({"key": key, "inputs": {k: v if isinstance(v, str) else number(v) for k, v in inputs.items()},
                       "target": None}, separators=(",", ":"))


def requests(seed):
    r = random.Random(seed)
    angles = []
    for k in range(-4, 9):
        angles.append(90.0 * k)
        for j in (1, 3, 6, 9, 12, 14):
            angles.append(90.0 * k + 10.0 ** -j)
            angles.append(90.0 * k - 10.0 ** -j)
    r.shuffle(angles)
    out = []
    for i, a in enumerate(angles[:48]):
        out.append(request("rotate_point", px=r.choice([3, 1, 1e-6, 123.456]), py=r.choice([4, 0, -2.5]), angle=a,
                           cx=r.choice([0, 1, 1e8]), cy=r.choice([0, -1, 1e8])))
        out.append(request("rotate_point_3d", point="%s %s %s" % (number(r.choice([1, 0.5, 3])), number(r.choice([0, 2])),
                                                                 number(r.choice([0, -1]))),
                           axis=r.choice(["0 0 1", "1 1 1", "2 -1 0.5"]), angle=a))
        major, minor = r.choice([(3, 1), (10, 9.999), (3e-10, 1e-10), (3, 2), (1e10, 1)])
        out.append(request("torus_curvature", major=major, minor=minor, v=a))
        out.append(request("solid_angle_cone", half_angle=abs(a) % 180.0 or 180.0))
        lat = max(-90.0, min(90.0, (a % 180.0) - 90.0))
        lon = max(-360.0, min(360.0, a if abs(a) <= 360 else a % 360.0))
        out.append(request("great_circle_distance", lat1=lat, lon1=0, lat2=0, lon2=lon, radius=r.choice([1, 6371])))
        out.append(request("initial_bearing", lat1=r.choice([0, 10, -45]), lon1=0, lat2=lat, lon2=lon))
        # Vertices at the angle's latitude and longitude, off the meridian of
        # the other two.
        out.append(request("spherical_triangle_area",
                           points="0 0, %s %s, 30 %s" % (number(lat), number(lon), number(lon / 2 + 45.0))))
    return out + sector_requests(seed)


def sector_requests(seed):
    """The sectors and segments, drawn apart so that the rows above keep their
    draws: every angle of a turn's range, 0 < angle <= 360 (a segment's below
    360), on radii small, ordinary and large."""
    r = random.Random(seed * 1000 + 1)
    angles = []
    for k in range(0, 5):
        if k:
            angles.append(90.0 * k)
        for j in (1, 3, 6, 9, 12, 14):
            if k:
                angles.append(90.0 * k - 10.0 ** -j)
            if k < 4:
                angles.append(90.0 * k + 10.0 ** -j)
    r.shuffle(angles)
    out = []
    for a in angles[:36]:
        radius = r.choice([1, 6, 0.001, 2.5e-7, 123.456, 1e12])
        out.append(request("sector_measures", radius=radius, angle=a))
        if a < 360:
            out.append(request("circular_segment", radius=radius, angle=a))
    return out


def expected_values(key, inputs):
    """Each shown value's rule value, by name."""
    if key in check_quads.FORMULAS:
        return {name: check_quads.rule(v) for name, v in check_quads.FORMULAS[key](inputs).items()}
    expected = check_trans.FORMULAS[key](inputs)
    if key == "skew_lines_distance":
        expected = expected[0]
    return {name: check_trans.rule(exact, scale) for name, (exact, scale) in expected.items()}


def main():
    solve_json = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 90
    reqs = requests(seed)
    replies = subprocess.run([solve_json], input="\n".join(reqs) + "\n", capture_output=True, text=True,
                             check=True).stdout.splitlines()
    assert len(replies) == len(reqs)
    print("# Angles in degrees at and beside the quarter turns, k * 90 +- 10^-j, for every capability of the")
    print("# transformations, the sphere and the surfaces that takes one, and for the circular sectors and segments")
    print("# (seed %d, make_quarter_turns.py). Each shown value is the one on the decimals the inputs print as, computed" % seed)
    print("# independently (mpmath at 120 digits, or 60 for the sectors and segments, cosines and sines of degrees by cospi")
    print("# and sinpi), rounded once to a double and then to 12 significant digits, or 0 where the procedure snaps it:")
    print("# cos 90 is 0, so a torus at v 90 has no curvature along the ring, an image a turn of 1e-12 degrees from an axis")
    print("# keeps the digits of its distance from it, and a full turn's chord is 0.")
    for req, rep in zip(reqs, replies):
        q, a = json.loads(req), json.loads(rep)
        if a["outcome"] == "SOLVED":
            expected = expected_values(q["key"], q["inputs"])
            for name, value, _ in a["values"]:
                want = expected[name]
                if value != want:
                    sys.exit("disagrees: %s %s shown %r rule %r" % (req, name, value, want))
        print("> " + req)
        print("< " + rep)


if __name__ == "__main__":
    main()
