#!/usr/bin/env python3
"""Writes far_small_figures.table: small polygons and triangles far from the origin,
each answered by solve-json --audit and each shown value compared with the value
computed exactly on the decimals as written (fractions, and mpmath at 50 digits
for roots and angles).

    make_far_small_figures.py SOLVE_JSON

A shown value must lie within one unit of its 12th significant digit of the exact
value, texts and counts must be equal; the script stops on the first that is not.
Refusals are written as they come (each is commented in CASES). Run this only to
extend the table.
"""
import json
import os
import subprocess
import sys
from fractions import Fraction as F

import mpmath as mp

mp.mp.dps = 50
HERE = os.path.dirname(os.path.abspath(__file__))

def dec(x): return F(repr(float(x)))

SHAPES = {
  'unit_square': [(0,0),(1,0),(1,1),(0,1)],
  'tri345': [(0,0),(4,0),(0,3)],
  'diamond': [(0,0),(2,2),(4,0),(2,-2)],
  'lshape': [(0,0),(4,0),(4,1),(1,1),(1,3),(0,3)],
  'tri_ex': [(0,0),(4,0),(1,3)],
  'penta': [(0,0),(3,0),(4,2),(1.5,3.5),(-1,2)],
}
SCALES = ['1', '0.001', '0.000001']
OFFS = ['1e4','1e6','1e8','1e10','1e12','1e15']

def place(fig, s, ox, oy):
    pts = []
    for x, y in fig:
        X = float(F(ox) + F(s) * F(str(x))); Y = float(F(oy) + F(s) * F(str(y)))
        pts.append((X, Y))
    return pts

def text(pts): return ', '.join('%r %r' % p for p in pts)

def unit12(v):
    if v == 0: return 0.0
    return 10.0 ** (mp.floor(mp.log10(abs(mp.mpf(v)))) - 11)

def ok(shown, ref):
    if isinstance(ref, str) or isinstance(ref, int) and not isinstance(ref, bool):
        return shown == ref
    if shown is None: return False
    return abs(mp.mpf(shown) - ref) <= unit12(shown)

def area2(P):
    return sum(P[i][0]*P[(i+1)%len(P)][1] - P[(i+1)%len(P)][0]*P[i][1] for i in range(len(P)))

def deg(y, x): return mp.degrees(mp.atan2(mp.mpf(y.numerator)/y.denominator, mp.mpf(x.numerator)/x.denominator))
def m(q): return mp.mpf(q.numerator) / q.denominator

def ref(key, P, extra):
    n = len(P)
    if key == 'polygon_area':
        S = area2(P)
        per = sum(mp.sqrt(m((P[(i+1)%n][0]-P[i][0])**2 + (P[(i+1)%n][1]-P[i][1])**2)) for i in range(n))
        return {'area': m(abs(S))/2, 'perimeter': per, 'orientation': 'counterclockwise' if S > 0 else 'clockwise'}
    if key == 'polygon_centroid':
        S = area2(P); sx = sy = F(0)
        for i in range(n):
            (xi, yi), (xj, yj) = P[i], P[(i+1)%n]
            w = xi*yj - xj*yi; sx += (xi+xj)*w; sy += (yi+yj)*w
        return {'cx': m(sx/(3*S)), 'cy': m(sy/(3*S))}
    if key == 'polygon_interior_angles':
        s = 1 if area2(P) > 0 else -1
        angs = []
        for i in range(n):
            a, b, c = P[i-1], P[i], P[(i+1)%n]
            ux, uy = b[0]-a[0], b[1]-a[1]; vx, vy = c[0]-b[0], c[1]-b[1]
            angs.append(180 - deg(s*(ux*vy-uy*vx), ux*vx+uy*vy))
        return {'angles': angs, 'angle_sum': mp.mpf((n-2)*180), 'reflex_vertices': sum(1 for a in angs if a > 180)}
    if key == 'triangle_coordinates':
        A, B, C = P
        d2 = lambda p, q: (p[0]-q[0])**2 + (p[1]-q[1])**2
        a2, b2, c2 = d2(B, C), d2(A, C), d2(A, B)
        K = abs(area2(P)) / 2
        return {'area': m(K), 'perimeter': mp.sqrt(m(a2))+mp.sqrt(m(b2))+mp.sqrt(m(c2)),
                'gx': m((A[0]+B[0]+C[0])/3), 'gy': m((A[1]+B[1]+C[1])/3),
                'angle_A': deg(4*K, b2+c2-a2), 'angle_B': deg(4*K, a2+c2-b2), 'angle_C': deg(4*K, a2+b2-c2)}
    if key == 'triangle_circumcircle':
        A, B, C = P
        bx, by, cx, cy = B[0]-A[0], B[1]-A[1], C[0]-A[0], C[1]-A[1]
        d = 2*(bx*cy-by*cx); b2 = bx*bx+by*by; c2 = cx*cx+cy*cy
        ox = (cy*b2-by*c2)/d; oy = (bx*c2-cx*b2)/d
        return {'cx': m(A[0]+ox), 'cy': m(A[1]+oy), 'radius': mp.sqrt(m(ox*ox+oy*oy))}
    if key == 'triangle_incircle':
        A, B, C = P
        d = lambda p, q: mp.sqrt(m((p[0]-q[0])**2 + (p[1]-q[1])**2))
        a, b, c = d(B, C), d(A, C), d(A, B); p = a+b+c
        K = m(abs(area2(P))) / 2
        return {'ix': (a*m(A[0])+b*m(B[0])+c*m(C[0]))/p, 'iy': (a*m(A[1])+b*m(B[1])+c*m(C[1]))/p, 'radius': 2*K/p}
    if key == 'triangle_orthocenter':
        A, B, C = P
        bx, by, cx, cy = B[0]-A[0], B[1]-A[1], C[0]-A[0], C[1]-A[1]
        a1, b1 = cx-bx, cy-by; k = bx*cx+by*cy; det = a1*cy-b1*cx
        return {'hx': m(A[0] + (-b1*k)/det), 'hy': m(A[1] + a1*k/det)}
    if key == 'barycentric_coordinates':
        A, B, C = P; Q = extra
        cr = lambda o, a, b: (a[0]-o[0])*(b[1]-o[1]) - (a[1]-o[1])*(b[0]-o[0])
        T = cr(A, B, C)
        return {'l1': m(cr(Q, B, C)/T), 'l2': m(cr(A, Q, C)/T), 'l3': m(cr(A, B, Q)/T)}
    if key == 'polygon_is_convex':
        return None


def pick_ref(P):
    """Pick's count on integer vertices."""
    n = len(P)
    from math import gcd
    a2 = abs(area2(P))
    b = sum(gcd(int(abs(P[(i + 1) % n][0] - P[i][0])), int(abs(P[(i + 1) % n][1] - P[i][1]))) for i in range(n))
    return {'area': mp.mpf(int(a2)) / 2, 'boundary_points': b, 'interior_points': int((a2 - b + 2) // 2)}


def convex_ref(P):
    n = len(P)
    signs = set()
    for i in range(n):
        o, a, b = P[i], P[(i + 1) % n], P[(i + 2) % n]
        c = (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])
        if c != 0:
            signs.add(c > 0)
    return {'convex': 'yes' if len(signs) <= 1 else 'no'}


# (comment, key, shape, scale, x offset, y offset[, point of barycentric_coordinates in shape units])
CASES = [
    ('the square of side 0.001 at 1e6: area 1e-06, perimeter 0.004', 'polygon_area', 'unit_square', '0.001', '1e6', '1e6'),
    ('the unit square at 1e8: area 1, perimeter 4', 'polygon_area', 'unit_square', '1', '1e8', '1e8'),
    ('the L-shaped hexagon (area 6) scaled by 1e-3 at (-1e6, 1e6)', 'polygon_area', 'lshape', '0.001', '-1e6', '1e6'),
    ('the pentagon clockwise at (1e10, -1e10)', 'polygon_area', 'penta_cw', '1', '1e10', '-1e10'),
    ('the square of side 0.001 at 1e6: centroid (1000000.0005, 1000000.0005)', 'polygon_centroid', 'unit_square', '0.001', '1e6', '1e6'),
    ('the L-shaped hexagon scaled by 1e-6 at (1e4, -1e4)', 'polygon_centroid', 'lshape', '0.000001', '1e4', '-1e4'),
    ('the square of side 0.001 at 1e6: four right angles', 'polygon_interior_angles', 'unit_square', '0.001', '1e6', '1e6'),
    ('the L-shaped hexagon scaled by 1e-3 at 1e6', 'polygon_interior_angles', 'lshape', '0.001', '1e6', '1e6'),
    ('the L-shaped hexagon scaled by 1e-6 at (1e4, -1e4): one reflex vertex', 'polygon_interior_angles', 'lshape', '0.000001', '1e4', '-1e4'),
    ('the pentagon clockwise at 1e6: the exact orientation', 'polygon_area', 'penta_cw', '1', '1e6', '1e6'),
    ('the pentagon at 1e8', 'polygon_interior_angles', 'penta', '1', '1e8', '1e8'),
    ('the L-shaped hexagon scaled by 1e-3 at 1e6', 'polygon_is_convex', 'lshape', '0.001', '1e6', '1e6'),
    ('the L-shaped hexagon scaled by 1e-6 at (1e4, -1e4): not convex', 'polygon_is_convex', 'lshape', '0.000001', '1e4', '-1e4'),
    ('a 3 by 2 lattice rectangle at 1e15: Pick on exact ints', 'pick_lattice_points', 'rect32', '1', '1000000000000000', '1000000000000000'),
    ('the 3-4-5 right triangle scaled by 1e-3 at 1e6: area 6e-06, perimeter 0.012, angles 90, 36.87, 53.13',
     'triangle_coordinates', 'tri435', '0.001', '1e6', '1e6'),
    ('the 3-4-5 triangle at 1e10', 'triangle_coordinates', 'tri345', '1', '1e10', '1e10'),
    ('the 3-4-5 triangle scaled by 1e-3 at (-1e8, 1e8)', 'triangle_coordinates', 'tri345', '0.001', '-1e8', '1e8'),
    ('the 3-4-5 triangle scaled by 1e-3 at 1e8: radius 0.0025', 'triangle_circumcircle', 'tri345', '0.001', '1e8', '1e8'),
    ('the triangle (0 0, 4 0, 1 3) scaled by 1e-6 at (1e6, -1e6)', 'triangle_circumcircle', 'tri_ex', '0.000001', '1e6', '-1e6'),
    ('the 3-4-5 triangle scaled by 1e-3 at 1e6: inradius 0.001', 'triangle_incircle', 'tri345', '0.001', '1e6', '1e6'),
    ('the 3-4-5 triangle at (0, 1e15): its incentre x of 1 lies below the snapping floor of the coordinates '
     '(1e-13 of 1e15) and snaps to 0.0, which the exact look refuses', 'triangle_incircle', 'tri345', '1', '0', '1e15'),
    ('the triangle (0 0, 4 0, 1 3) scaled by 1e-3 at 1e8: orthocentre (1e8 + 0.001, 1e8 + 0.001)',
     'triangle_orthocenter', 'tri_ex', '0.001', '1e8', '1e8'),
    ('the triangle (0 0, 4 0, 1 3) scaled by 1e-3 at 1e8 with the point (1.25, 0.75): weights 0.5, 0.25, 0.25',
     'barycentric_coordinates', 'tri_ex', '0.001', '1e8', '1e8', ('1.25', '0.75')),
    ('the same at (-1e12, 1e12) scaled by 1', 'barycentric_coordinates', 'tri_ex', '1', '-1e12', '1e12', ('1.25', '0.75')),
]

SHAPES.update({
    'penta_cw': list(reversed(SHAPES['penta'])),
    'rect32': [(0, 0), (3, 0), (3, 2), (0, 2)],
    'tri435': [(0, 0), (4, 0), (0, 3)],
})

HEADER = """\
# Small polygons and triangles far from the origin (from make_far_small_figures.py): every shown value
# agrees to its 12th significant digit with the value computed exactly on the decimals as written (Python
# fractions, and mpmath at 50 digits for roots and angles), texts and counts exactly; a refusal says why.
# Each case's comment names the figure: a shape of small decimals, scaled and moved. The triangles' float
# formulas work on the coordinates as they are, so these values come from the exact routes.
args: --audit
"""


def main():
    exe = sys.argv[1]
    blocks = []
    for case in CASES:
        comment, key, shape, s, ox, oy = case[:6]
        if key == 'pick_lattice_points':
            pts = [(int(ox) + x, int(oy) + y) for x, y in SHAPES[shape]]
            text_pts = ', '.join('%d %d' % p for p in pts)
        else:
            pts = place(SHAPES[shape], s, ox, oy)
            text_pts = text(pts)
        inputs = {'points': text_pts}
        extra = None
        if key == 'barycentric_coordinates':
            qx, qy = case[6]
            q = (float(F(ox) + F(s) * F(qx)), float(F(oy) + F(s) * F(qy)))
            inputs = {'px': repr(q[0]), 'py': repr(q[1]), 'points': text_pts}
            extra = (dec(q[0]), dec(q[1]))
        request = json.dumps({'key': key, 'inputs': inputs, 'target': None}, separators=(',', ':'))
        reply = subprocess.run([exe, '--audit'], input=request + '\n', capture_output=True, text=True,
                               check=True).stdout.strip()
        answer = json.loads(reply[:reply.rindex(' work ')])
        if answer['outcome'] == 'SOLVED':
            P = [(F(x), F(y)) for x, y in pts] if key == 'pick_lattice_points' else [(dec(x), dec(y)) for x, y in pts]
            R = pick_ref(P) if key == 'pick_lattice_points' else convex_ref(P) if key == 'polygon_is_convex' else ref(key, P, extra)
            values = {v[0]: v[1] for v in answer['values']}
            for name, want in R.items():
                got = values[name]
                good = (all(ok(g, w) for g, w in zip(got, want)) and len(got) == len(want)) if isinstance(want, list) else ok(got, want)
                if not good:
                    sys.exit('%s %s: %s shown %r, exact %s' % (key, comment, name, got, want))
        blocks.append('# %s\n> %s\n< %s\n' % (comment, request, reply))
    with open(os.path.join(HERE, 'far_small_figures.table'), 'w') as out:
        out.write(HEADER + '\n' + '\n'.join(blocks))


main()
