"""What the check scripts share: the exact value of an input as the engine
reads it, and the rule's shown value of an exact one, computed here on the
decimals as written, independently of the engine.

Imported by the check_*.py scripts beside it; mpmath's working precision is
the importing script's.
"""
import json
import math
from fractions import Fraction as F

import mpmath
from mpmath import mp


def decimal(text):
    """The exact value of a number as the engine reads the input text: the
    decimal of the float it parses to (its shortest round-trip text)."""
    return F(repr(float(str(text).strip())))


def real(x):
    """An exact value as an mpf at the working precision."""
    return mp.mpf(x.numerator) / x.denominator if isinstance(x, F) else mp.mpf(x)


def to_double(x):
    """The double nearest to an exact value (a Fraction or an mpf), ties to
    even; an infinity beyond the largest float."""
    if isinstance(x, F):
        try:
            return x.numerator / x.denominator  # correctly rounded by Python
        except OverflowError:
            return float("inf") if x > 0 else float("-inf")
    return mpmath.libmp.to_float(mp.mpf(x)._mpf_, rnd=mpmath.libmp.round_nearest)


def shown(x):
    """The rule's shown value: the nearest double rounded to 12 digits."""
    d = to_double(x)
    if d != d or d in (float("inf"), float("-inf")):
        return d
    return float(format(d, ".12g")) + 0.0


def units_apart(s, r):
    """How far a shown value s is from r in units of the 12th digit of the
    smaller of the two: 0 within one unit."""
    gap = abs(s - r)
    if gap == 0:
        return 0.0
    smaller = min(abs(s), abs(r))
    unit = 10.0 ** (math.floor(math.log10(smaller)) - 11) if smaller else 0.0
    if gap <= unit:
        return 0.0
    return max(1.0, gap / unit) if unit else 1.0


def reply_values(line):
    """A reply line (with or without solve-json --audit's tail) and its
    values by name."""
    text = line.split("} work ")[0] + "}" if "} work " in line else line
    reply = json.loads(text)
    return reply, {name: value for name, value, _unit in reply.get("values") or []}


def turn(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def exact_hull(points):
    """The strict corners of the hull of exact points, counterclockwise from
    the smallest, by the monotone chain with exact turns (fewer than three
    for points on one line)."""
    pts = sorted(set(points))
    if len(pts) < 3:
        return pts

    def half(seq):
        chain = []
        for p in seq:
            while len(chain) >= 2 and turn(chain[-2], chain[-1], p) <= 0:
                chain.pop()
            chain.append(p)
        return chain

    return half(pts)[:-1] + half(pts[::-1])[:-1]
