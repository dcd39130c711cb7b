#!/usr/bin/env python3
"""Writes cancelling_inputs.table: plane figures and curves whose float formulas
subtract nearly equal quantities made of the inputs (nearly flat and thin
triangles, nearly equal radii, short intervals and slopes near a vertex,
multiple roots of a polynomial, parameters of many turns, tiny angles and
angles just short of a full turn), each answered by solve-json --audit and each
shown value compared with the value computed on the decimals as written
(Python fractions, and mpmath at 60 digits or more where a difference cancels).

    make_cancelling_inputs.py SOLVE_JSON

A shown value must lie within one unit of its 12th significant digit of that
value, a word or None must be equal; the script stops on the first that is
not. Refusals are written as they come (each is commented in CASES). Run this
only to extend the table.
"""
import json
import subprocess
import sys
from fractions import Fraction as F

import mpmath as mp

mp.mp.dps = 60
PI = mp.pi


def dec(text):
    # The decimal a number input prints as: the shortest text of its double.
    return F(repr(float(text)))


def m(q):
    return mp.mpf(q.numerator) / q.denominator


def unit12(v):
    return mp.mpf(10) ** (mp.floor(mp.log10(abs(v))) - 11)


def ok(shown, ref):
    if ref is None or isinstance(ref, str):
        return shown == ref
    if shown is None:
        return False
    gap = abs(mp.mpf(shown) - ref)
    return gap == 0 or (ref != 0 and gap <= unit12(ref))


def cevians(i):
    a, b, c = dec(i['a']), dec(i['b']), dec(i['c'])
    k16 = (a + b + c) * (-a + b + c) * (a - b + c) * (a + b - c)
    out = {}
    for n, x, y, z in (('a', a, b, c), ('b', b, a, c), ('c', c, a, b)):
        out['median_' + n] = mp.sqrt(m(2 * y * y + 2 * z * z - x * x)) / 2
        out['altitude_' + n] = mp.sqrt(m(k16)) / (2 * m(x))
        out['bisector_' + n] = mp.sqrt(m(y * z * ((y + z) ** 2 - x * x))) / m(y + z)
    return out


def annulus(i):
    R, r = dec(i['outer']), dec(i['inner'])
    return {'area': PI * m(R * R - r * r)}


def graph(i):
    c = [dec(t) for t in i['coefficients'].replace(',', ' ').split()]
    x = dec(i['x0'])
    n = len(c) - 1
    d1 = sum(ci * (n - k) * x ** (n - k - 1) for k, ci in enumerate(c) if n - k >= 1)
    d2 = sum(ci * (n - k) * (n - k - 1) * x ** (n - k - 2) for k, ci in enumerate(c) if n - k >= 2)
    if d2 == 0:
        return {'curvature': mp.mpf(0), 'radius_of_curvature': None, 'slope': m(F(d1))}
    k = abs(m(F(d2))) / (1 + m(F(d1)) ** 2) ** mp.mpf(1.5)
    return {'curvature': k, 'radius_of_curvature': 1 / k, 'slope': m(F(d1))}


def degrees_trig(q):
    # sin and cos of q degrees, q = 90 n + r exactly with |r| <= 45.
    n = (q / 90 + F(1, 2)).__floor__()
    t = m(q - 90 * n) * PI / 180
    s, c = mp.sin(t), mp.cos(t)
    return [(s, c), (c, -s), (-s, -c), (-c, s)][n % 4]


def ellipse(i):
    a, b = m(dec(i['a'])), m(dec(i['b']))
    s, c = degrees_trig(dec(i['t']))
    k = a * b / ((a * s) ** 2 + (b * c) ** 2) ** mp.mpf(1.5)
    return {'curvature': k, 'radius_of_curvature': 1 / k, 'x': a * c, 'y': b * s}


def parabola(i):
    a, b, x0, x1 = (dec(i[k]) for k in ('a', 'b', 'x0', 'x1'))
    if a == 0:
        return {'length': mp.sqrt(1 + m(b) ** 2) * abs(m(x1 - x0))}
    with mp.workdps(200):
        F_ = lambda u: (u * mp.sqrt(1 + u * u) + mp.asinh(u)) / 2
        L = abs((F_(m(2 * a * x1 + b)) - F_(m(2 * a * x0 + b))) / (2 * m(a)))
    return {'length': +L}


def segment(i):
    r = m(dec(i['radius']))
    with mp.workdps(700):
        t = m(dec(i['angle'])) * mp.pi / 180
        d = t - mp.sin(t)
        a = m(dec(i['angle']))
        out = {'area': r * r * d / 2, 'chord': 2 * r * mp.sinpi(a / 360), 'height': 2 * r * mp.sinpi(a / 720) ** 2,
               'arc_length': r * t}
    return {k: +v for k, v in out.items()}


def sector(i):
    r = m(dec(i['radius']))
    t = m(dec(i['angle'])) * PI / 180
    # The chord by sinpi of the decimal's half turns: a full turn's is 0.
    return {'arc_length': r * t, 'sector_area': r * r * t / 2, 'chord': 2 * r * mp.sinpi(m(dec(i['angle'])) / 360)}


REFS = {'triangle_cevians': cevians, 'annulus_area': annulus, 'curvature_of_graph': graph,
        'ellipse_curvature': ellipse, 'parabola_arc_length': parabola, 'circular_segment': segment,
        'sector_measures': sector}

# (comment, key, inputs)
CASES = [
    ('a nearly flat triangle (b + c - a = 1.1e-7): the floats of the sides lose the altitudes from their 4th digit',
     'triangle_cevians', {'a': '90.39999989', 'b': '81.4', 'c': '9.0'}),
    ('a triangle flat to 1.6e-10 of its sides', 'triangle_cevians',
     {'a': '1074.630119321685', 'b': '277.32179390547213', 'c': '797.3083254163752'}),
    ('a thin isosceles triangle: the bisectors to the equal sides hang on b + c - a = c',
     'triangle_cevians', {'a': '0.09560599659452225', 'b': '0.09560599659452225', 'c': '9.276611853e-10'}),
    ('the thin triangle 1000, 1000, 0.001: bisectors 0.00141421250171', 'triangle_cevians',
     {'a': '1000', 'b': '1000', 'c': '0.001'}),
    ('a triangle whose floats make none (b is a long decimal): every length from the decimals',
     'triangle_cevians', {'a': '9.305566247240706e+81', 'b': '9.085779628466533405630842e+82',
                          'c': '8.155223003742463e+82'}),
    ('a nearly flat triangle whose float check cannot vouch for its digits, now taken exactly',
     'triangle_cevians', {'a': '60.5047', 'b': '253.07140769206933', 'c': '192.56670769206934'}),
    ('radii 2.8e-6 apart relative: the difference of the decimals', 'annulus_area',
     {'outer': '824', 'inner': '823.997716058'}),
    ('radii 1e-6 apart relative', 'annulus_area', {'outer': '380.000376316', 'inner': '380'}),
    ('radii near 1.5e154 whose squares leave the floats, their ring an area of 4.7e293', 'annulus_area',
     {'outer': '1.5e154', 'inner': '1.4999999999999995805696e154'}),
    ('(x - 1)^3 near its triple root: slope 1.2e-21 and curvature 1.2e-10', 'curvature_of_graph',
     {'coefficients': '1 -3 3 -1', 'x0': '1.00000000002'}),
    ('(x - 3)^6 near its root', 'curvature_of_graph',
     {'coefficients': '1 -18 135 -540 1215 -1458 729', 'x0': '3.000000006933615'}),
    ('(x - 10)^2 near its vertex, x0 a long decimal', 'curvature_of_graph',
     {'coefficients': '1 -20 100', 'x0': '10.00000000003327649267248'}),
    ('(x - 1/2)^6 expanded, a little off its root', 'curvature_of_graph',
     {'coefficients': '1.0 -3.0 3.75 -2.5 0.9375 -0.1875 0.015625', 'x0': '0.5319675435301998'}),
    ('a curvature below the smallest float where the graph bends: its radius is beyond the largest',
     'curvature_of_graph',
     {'coefficients': '3.080052824067538e-79 2.3342918147773284e+84 -1.46404889689e+83', 'x0': '-2.028378985244519e-11'}),
    ('a parameter of 7e198 turns, reduced by whole turns on its decimal', 'ellipse_curvature',
     {'a': '647', 'b': '58', 't': '-2.53556e+201'}),
    ('ten million turns and 30 degrees: the point at 30 degrees', 'ellipse_curvature',
     {'a': '5', 'b': '3', 't': '3600000030'}),
    ('the end of the minor axis of a very flat ellipse: the float residue of cos 90 degrees outweighs a^2',
     'ellipse_curvature', {'a': '2.5127974001270534e-102', 'b': '3.1074778065376876', 't': '-90'}),
    ('the end of the long axis of a very flat ellipse, d = a^2 of 487 beside b = 7.8e108: d^1.5 of the scaled '
     'ellipse is subnormal, and is split into a power of two', 'ellipse_curvature',
     {'a': '22.078', 'b': '7.825884360425959e+108', 't': '-90'}),
    ('d^1.5 of the scaled ellipse underflows to 0.0 (the division by it was not computed)', 'ellipse_curvature',
     {'a': '0.0025114236186231363', 'b': '8.49101680E-120', 't': '0'}),
    ('the curvature a / b^2 leaves the floats at the scale of the long semi-axis although it is a float',
     'ellipse_curvature', {'a': '1.4e154', 'b': '0.5195664250081657', 't': '360'}),
    ('the same at the end of the minor axis: b / a^2 = 1.8e279', 'ellipse_curvature',
     {'a': '0.023762737700327965', 'b': '1.0044960094812677e+276', 't': '90'}),
    ('a curvature beyond the floats, a / b^2 = 5e314: refused as such', 'ellipse_curvature',
     {'a': '64', 'b': '3.567926082957826e-157', 't': '0'}),
    ('a nearly circular ellipse at 9e264 turns', 'ellipse_curvature',
     {'a': '7.245381822541976e+32', 'b': '7.245377e+32', 't': '3.315650658677609e+267'}),
    ('an interval 1.8e-10 long near x = -7.48: the difference of the decimals', 'parabola_arc_length',
     {'a': '6.072556042978071', 'b': '-3.439', 'x0': '-7.480691252', 'x1': '-7.480691252182602'}),
    ('an interval 1.8e-15 long', 'parabola_arc_length',
     {'a': '-5.191845572893634', 'b': '3.7584274851881183', 'x0': '3.6942768295338837', 'x1': '3.694276829533402'}),
    ('an interval 1.2e-4 long whose closed form cancels by a factor of about 1e4', 'parabola_arc_length',
     {'a': '-3.876916349253319182821542', 'b': '4.365787682107808', 'x0': '-2.959125360725581188603428',
      'x1': '-2.9592421703764575'}),
    ('from the vertex of y = x^2 - 2x: the slope 2x - 2 cancels', 'parabola_arc_length',
     {'a': '1', 'b': '-2', 'x0': '1', 'x1': '1.000001'}),
    ('a straight line over a short interval far from 0', 'parabola_arc_length',
     {'a': '0', 'b': '3', 'x0': '1000000', 'x1': '1000000.001'}),
    ('a tiny angle on a huge circle: theta^3 / 6 underflows, the area r^2 theta^3 / 12 does not',
     'circular_segment', {'radius': '1e+308', 'angle': '2.2313813948332676e-273'}),
    ('theta^3 / 6 subnormal: the area keeps its digits', 'circular_segment',
     {'radius': '1.5e154', 'angle': '1.3758153369128729e-105'}),
    ('just short of a full turn on a large circle: the chord of the rest of the turn',
     'circular_segment', {'radius': '1.7463339981860807e+41', 'angle': '359.99999996843627'}),
    ('a full turn on a large circle: its chord is 0', 'sector_measures',
     {'radius': '1729028150605376037091094', 'angle': '360'}),
    ('just short of a full turn on a large circle', 'sector_measures',
     {'radius': '4367458669515023242895520', 'angle': '359.9999999998984'}),
]

HEADER = """\
# Plane figures and curves whose float formulas subtract nearly equal quantities made of the inputs (from
# make_cancelling_inputs.py): every shown value agrees to its 12th significant digit with the value computed
# on the decimals as written (Python fractions, and mpmath at 60 digits or more where a difference cancels),
# None and words exactly; a refusal says why. Each case's comment names the figure.
args: --audit
"""


def main():
    exe = sys.argv[1]
    blocks = []
    for comment, key, inputs in CASES:
        request = json.dumps({'key': key, 'inputs': inputs, 'target': None}, separators=(',', ':'))
        reply = subprocess.run([exe, '--audit'], input=request + '\n', capture_output=True, text=True,
                               check=True).stdout.strip()
        body = json.loads(reply.rsplit(' work ', 1)[0])
        if body['outcome'] == 'SOLVED':
            ref = REFS[key](inputs)
            shown = {name: value for name, value, _ in body['values']}
            for name, value in ref.items():
                if not ok(shown.get(name), value):
                    sys.exit('%s: %s shows %r, the reference is %s' % (request, name, shown.get(name), value))
        blocks.append('# %s\n> %s\n< %s\n' % (comment, request, reply))
    with open(__file__.replace('make_', '').replace('.py', '.table'), 'w') as out:
        out.write(HEADER + '\n' + '\n'.join(blocks))


main()
