#!/usr/bin/env python3
"""Writes space_extremes.table: the solid coordinate geometry, solid, polyhedron,
transformation, spherical and surface capabilities at extreme scales and near
degeneracy, each answered by solve-json --audit.

    make_space_extremes.py SOLVE_JSON

The rows are each capability's worked example with its lengths scaled by
10^k (k = -250, -120, -60, 60, 120, 250; for plane coefficients their own scale), the
cases of mixed and degenerate figures that once answered wrong values or
refused valid ones, and figures nudged towards degeneracy. Every value is
recomputed here with mpmath at 50 digits from the decimals the inputs print
as, and the writer stops unless each SOLVED output is that value to the 12
digits shown (or the nearest subnormal), each refusal of a result beyond the
largest float is the one range form, and no refusal stands where the value
is representable and the figure is not scaled down. Run it only to extend the
table, from a build whose answers are known to be right.
"""
import json
import os
import re
import subprocess
import sys
from fractions import Fraction as Fr

from mpmath import mp, mpf, sqrt, sin, cos, tan, atan2, atan, asin, atanh, log, pi, degrees, radians, fabs, hypot, acos, floor, log10

mp.dps = 50
HERE = os.path.dirname(os.path.abspath(__file__))
BIG = mpf("1.7976931348623157e308")
TINY = mpf(2) ** -1075
NORMAL = mpf(2) ** -1022
HEADER = """\
# Solids, points, lines and planes in space, transformations, the sphere and surfaces at extreme scales and near
# degeneracy (from make_space_extremes.py): each worked example with its lengths scaled by 10^k, the figures of
# mixed sizes and the nudged ones. Each SOLVED value was recomputed there with mpmath at 50 digits from the
# decimals the inputs print as and agrees to the 12 digits shown; a result beyond the largest float is refused
# in the one range form; below the smallest float it is 0.0. Refusals that remain are of figures scaled down
# (where a check's floor of 1 compares absolutely, and a figure snapped to 0.0 at the floor is not confirmed at
# its own size), or of figures with an output below the normal floats, which a check's relations cannot confirm.
args: --audit
"""

def nums(s):
    return [mpf(t) for t in re.split(r"[,\s]+", s.strip()) if t]
def frs(s):
    return [Fr(t) for t in re.split(r"[,\s]+", s.strip()) if t]
def pts3(s):
    v = nums(s); return [v[i:i+3] for i in range(0, len(v), 3)]
def sub(p, q): return [a-b for a, b in zip(p, q)]
def dot(p, q): return sum(a*b for a, b in zip(p, q))
def cross(p, q): return [p[1]*q[2]-p[2]*q[1], p[2]*q[0]-p[0]*q[2], p[0]*q[1]-p[1]*q[0]]
def norm(p): return sqrt(dot(p, p))
def add(p, q): return [a+b for a, b in zip(p, q)]
def mul(s, p): return [s*a for a in p]
M = lambda d, k: mpf(d[k])
DEG = pi/180

def angle_between_planes(d):
    n1 = [M(d,'a1'),M(d,'b1'),M(d,'c1')]; n2=[M(d,'a2'),M(d,'b2'),M(d,'c2')]
    return {'angle': degrees(atan2(norm(cross(n1,n2)), fabs(dot(n1,n2))))}

def line_plane_intersection(d):
    F = lambda k: Fr(d[k])
    n=[F('a'),F('b'),F('c')]; v=[F('dx'),F('dy'),F('dz')]; p=[F('x0'),F('y0'),F('z0')]
    den = sum(a*b for a,b in zip(n,v))
    if den == 0: return None
    t = -(sum(a*b for a,b in zip(n,p)) + F('d'))/den
    X = [pk + t*vk for pk,vk in zip(p,v)]
    return {'x': mpf(X[0].numerator)/X[0].denominator, 'y': mpf(X[1].numerator)/X[1].denominator,
            'z': mpf(X[2].numerator)/X[2].denominator, 't': mpf(t.numerator)/t.denominator}

def fr2m(q): return mpf(q.numerator)/q.denominator

def plane_through_points(d):
    P = frs(d['points']); A,B,C = P[0:3],P[3:6],P[6:9]
    n = cross(sub(B,A), sub(C,A))
    if n == [0,0,0]: return None
    for c in n:
        if c != 0:
            if c < 0: n = [-x for x in n]
            break
    L = sqrt(fr2m(sum(x*x for x in n)))
    dd = -sum(a*b for a,b in zip(n,A))
    return {'a': fr2m(n[0])/L, 'b': fr2m(n[1])/L, 'c': fr2m(n[2])/L, 'd': fr2m(dd)/L}

def point_plane_distance(d):
    P=[M(d,'px'),M(d,'py'),M(d,'pz')]; n=[M(d,'a'),M(d,'b'),M(d,'c')]
    s = dot(n,P)+M(d,'d'); k = dot(n,n)
    f = sub(P, mul(s/k, n))
    return {'distance': fabs(s)/sqrt(k), 'fx': f[0], 'fy': f[1], 'fz': f[2]}

def skew_lines_distance(d):
    p1,d1,p2,d2 = (nums(d[k]) for k in ('p1','d1','p2','d2'))
    f1, f2 = frs(d['d1']), frs(d['d2'])
    w = sub(p2,p1)
    if cross(f1,f2) == [0,0,0]:
        return {'distance': norm(cross(w,d1))/norm(d1), 'parallel': 'yes'}
    n = cross(d1,d2)
    return {'distance': fabs(dot(w,n))/norm(n), 'parallel': 'no'}

def solid_angle_cone(d):
    s = sin(radians(M(d,'half_angle'))/2)**2
    return {'solid_angle': 4*pi*s, 'fraction_of_sphere': s}

def solid_angle_triangle(d):
    a,b,c = pts3(d['points'])
    la,lb,lc = norm(a),norm(b),norm(c)
    num = fabs(dot(a,cross(b,c)))
    den = la*lb*lc + dot(a,b)*lc + dot(a,c)*lb + dot(b,c)*la
    return {'solid_angle': 2*atan2(num,den)}

def sphere_four_points(d):
    P = frs(d['points']); Q=[P[i:i+3] for i in range(0,12,3)]
    A=[[2*(Q[i][k]-Q[0][k]) for k in range(3)] for i in (1,2,3)]
    b=[sum(Q[i][k]**2-Q[0][k]**2 for k in range(3)) for i in (1,2,3)]
    def det(m): return m[0][0]*(m[1][1]*m[2][2]-m[1][2]*m[2][1])-m[0][1]*(m[1][0]*m[2][2]-m[1][2]*m[2][0])+m[0][2]*(m[1][0]*m[2][1]-m[1][1]*m[2][0])
    D=det(A)
    if D==0: return None
    c=[]
    for j in range(3):
        m=[row[:] for row in A]
        for r in range(3): m[r][j]=b[r]
        c.append(det(m)/D)
    r2=sum((Q[0][k]-c[k])**2 for k in range(3))
    return {'cx':fr2m(c[0]),'cy':fr2m(c[1]),'cz':fr2m(c[2]),'radius':sqrt(fr2m(r2))}

def tetrahedron_measures(d):
    P = pts3(d['points'])
    t = dot(sub(P[1],P[0]), cross(sub(P[2],P[0]), sub(P[3],P[0])))
    S = 0
    for i,j,k in ((0,1,2),(0,1,3),(0,2,3),(1,2,3)):
        S += norm(cross(sub(P[j],P[i]), sub(P[k],P[i])))/2
    return {'volume': fabs(t)/6, 'surface_area': S}

def triangle_area_3d(d):
    A,B,C = pts3(d['points'])
    return {'area': norm(cross(sub(B,A),sub(C,A)))/2, 'perimeter': norm(sub(B,A))+norm(sub(C,B))+norm(sub(C,A))}

def cone_measures(d):
    r,h = M(d,'radius'),M(d,'height'); l = hypot(r,h)
    return {'volume': pi*r*r*h/3, 'slant_height': l, 'lateral_area': pi*r*l, 'total_area': pi*r*(r+l)}
def cuboid_measures(d):
    l,w,h = M(d,'length'),M(d,'width'),M(d,'height')
    return {'volume': l*w*h, 'surface_area': 2*(l*w+l*h+w*h), 'space_diagonal': sqrt(l*l+w*w+h*h)}
def cylinder_measures(d):
    r,h = M(d,'radius'),M(d,'height')
    return {'volume': pi*r*r*h, 'lateral_area': 2*pi*r*h, 'total_area': 2*pi*r*(r+h)}
def frustum_measures(d):
    a,b,h = M(d,'r1'),M(d,'r2'),M(d,'height'); s = hypot(h,a-b)
    return {'volume': pi*h*(a*a+a*b+b*b)/3, 'slant_height': s, 'lateral_area': pi*(a+b)*s, 'total_area': pi*((a+b)*s+a*a+b*b)}
PLATONIC = {
 'tetrahedron': (4,6,4, lambda: 1/(6*sqrt(2)), lambda: sqrt(3), lambda: sqrt(6)/4, lambda: sqrt(6)/12),
 'cube': (8,12,6, lambda: mpf(1), lambda: mpf(6), lambda: sqrt(3)/2, lambda: mpf(1)/2),
 'octahedron': (6,12,8, lambda: sqrt(2)/3, lambda: 2*sqrt(3), lambda: 1/sqrt(2), lambda: 1/sqrt(6)),
 'dodecahedron': (20,30,12, lambda: (15+7*sqrt(5))/4, lambda: 3*sqrt(25+10*sqrt(5)), lambda: sqrt(3)*(1+sqrt(5))/4, lambda: sqrt((25+11*sqrt(5))/10)/2),
 'icosahedron': (12,30,20, lambda: 5*(3+sqrt(5))/12, lambda: 5*sqrt(3), lambda: sqrt(10+2*sqrt(5))/4, lambda: sqrt(3)*(3+sqrt(5))/12),
}
def platonic_solid(d):
    V,E,F,kv,ks,kR,kr = PLATONIC[d['solid']]; a = M(d,'edge')
    return {'vertices':V,'edges':E,'faces':F,'euler_characteristic':2,'volume':kv()*a**3,'surface_area':ks()*a*a,'circumradius':kR()*a,'inradius':kr()*a}
def pyramid_measures(d):
    l,w,h = M(d,'length'),M(d,'width'),M(d,'height')
    lat = l*sqrt(h*h+(w/2)**2) + w*sqrt(h*h+(l/2)**2)
    return {'volume': l*w*h/3, 'lateral_area': lat, 'total_area': lat+l*w}
def regular_prism(d):
    n,s,h = int(mpf(d['n'])),M(d,'side'),M(d,'height')
    base = n*s*s/(4*tan(pi/n))
    return {'volume': base*h, 'lateral_area': n*s*h, 'total_area': n*s*h+2*base, 'base_area': base}
def sphere_measures(d):
    r = M(d,'radius'); return {'volume': 4*pi*r**3/3, 'surface_area': 4*pi*r*r}
def spherical_cap(d):
    R,h = M(d,'radius'),M(d,'height')
    return {'volume': pi*h*h*(3*R-h)/3, 'cap_area': 2*pi*R*h, 'base_radius': sqrt(h*(2*R-h))}
def spheroid_measures(d):
    a,c = M(d,'a'),M(d,'c')
    if a == c: S = 4*pi*a*a; shape='sphere'
    elif c < a:
        e = sqrt(1-(c/a)**2); S = 2*pi*a*a*(1+(1-e*e)/e*atanh(e)); shape='oblate'
    else:
        e = sqrt(1-(a/c)**2); S = 2*pi*a*a*(1+c/(a*e)*asin(e)); shape='prolate'
    return {'surface_area': S, 'volume': 4*pi*a*a*c/3, 'shape': shape}
def torus_measures(d):
    R,r = M(d,'major'),M(d,'minor')
    return {'volume': 2*pi**2*R*r*r, 'surface_area': 4*pi**2*R*r}
def dilate_point(d):
    k = M(d,'k'); cx = M(d,'cx') if 'cx' in d else mpf(0); cy = M(d,'cy') if 'cy' in d else mpf(0)
    return {'x': cx + k*(M(d,'px')-cx), 'y': cy + k*(M(d,'py')-cy)}
def central(l1,o1,l2,o2):
    p1,p2 = l1*DEG, l2*DEG
    h = sin((p2-p1)/2)**2 + cos(p1)*cos(p2)*sin((o2-o1)*DEG/2)**2
    return 2*atan2(sqrt(h), sqrt(1-h))
def great_circle_distance(d):
    c = central(M(d,'lat1'),M(d,'lon1'),M(d,'lat2'),M(d,'lon2'))
    R = M(d,'radius') if 'radius' in d else mpf(6371)
    return {'central_angle': degrees(c), 'distance': R*c}
def initial_bearing(d):
    l1,o1,l2,o2 = (M(d,k) for k in ('lat1','lon1','lat2','lon2'))
    p1,p2,dl = l1*DEG, l2*DEG, (o2-o1)*DEG
    y = sin(dl)*cos(p2); x = cos(p1)*sin(p2)-sin(p1)*cos(p2)*cos(dl)
    b = degrees(atan2(y,x)) % 360
    return {'bearing': b}
def reflect_point_line(d):
    px,py,a,b,c = (M(d,k) for k in ('px','py','a','b','c'))
    s = (a*px+b*py+c)/(a*a+b*b)
    return {'x': px-2*a*s, 'y': py-2*b*s}
def turn(angle):
    # Whole quarter turns exactly: mpmath's cos(pi / 2) is 1e-51, not 0.
    quarter = {0: (1, 0), 90: (0, 1), 180: (-1, 0), 270: (0, -1)}
    if angle % 90 == 0: return tuple(mpf(x) for x in quarter[int(angle % 360)])
    t = radians(angle); return cos(t), sin(t)
def rotate_point(d):
    c, s = turn(M(d,'angle')); cx = M(d,'cx') if 'cx' in d else mpf(0); cy = M(d,'cy') if 'cy' in d else mpf(0)
    dx,dy = M(d,'px')-cx, M(d,'py')-cy
    return {'x': cx+dx*c-dy*s, 'y': cy+dx*s+dy*c}
def rotate_point_3d(d):
    p = nums(d['point']); a = nums(d['axis'])
    k = mul(1/norm(a), a); c, s = turn(M(d,'angle'))
    r = add(add(mul(c,p), mul(s,cross(k,p))), mul(dot(k,p)*(1-c), k))
    return {'x': r[0], 'y': r[1], 'z': r[2]}
def unit(lat, lon):
    return [cos(lat*DEG)*cos(lon*DEG), cos(lat*DEG)*sin(lon*DEG), sin(lat*DEG)]
def spherical_triangle_area(d):
    v = nums(d['points']); u = [unit(v[0],v[1]), unit(v[2],v[3]), unit(v[4],v[5])]
    trip = fabs(dot(u[0],cross(u[1],u[2])))
    den = 1+dot(u[0],u[1])+dot(u[1],u[2])+dot(u[0],u[2])
    E = 2*atan2(trip, den); R = M(d,'radius') if 'radius' in d else mpf(1)
    return {'excess': degrees(E), 'area': E*R*R}
def surface_curvature(d):
    A,B,C,D,E,x0,y0 = (M(d,k) for k in ('A','B','C','D','E','x0','y0'))
    fx = 2*A*x0+B*y0+D; fy = B*x0+2*C*y0+E; fxx,fxy,fyy = 2*A,B,2*C
    w = 1+fx*fx+fy*fy
    return {'gaussian': (fxx*fyy-fxy**2)/w**2, 'mean': ((1+fy*fy)*fxx-2*fx*fy*fxy+(1+fx*fx)*fyy)/(2*w**mpf(1.5))}
def torus_curvature(d):
    R,r,v = M(d,'major'),M(d,'minor'),M(d,'v'); c = cos(radians(v))
    k1 = 1/r; k2 = c/(R+r*c)
    return {'gaussian': k1*k2, 'mean': (k1+k2)/2, 'k1': k1, 'k2': k2}


REFERENCE = {k: v for k, v in list(globals().items()) if callable(v) and not k.startswith("_")}


def sc(s, k):
    """A decimal text times 10^k, exactly."""
    s = s.strip()
    m = re.fullmatch(r"([-+]?[0-9.]+)(?:[eE]([-+]?\d+))?", s)
    if k == 0 or float(m.group(1)) == 0:
        return s
    return f"{m.group(1)}e{int(m.group(2) or 0) + k}"


def scv(s, k):
    return ", ".join(" ".join(sc(t, k) for t in group.split()) for group in s.split(","))


# The worked examples and the kind of each input: L a length, V a list of
# lengths, N a plane's coefficient (its own scale), D a constant term (both
# scales), C a curvature coefficient (1 / length), 0 not scaled.
EXAMPLES = [
    ("angle_between_planes", dict(a1="0", b1="0", c1="1", a2="1", b2="0", c2="1"), dict(a1="N", b1="N", c1="N", a2="N", b2="N", c2="N")),
    ("line_plane_intersection", dict(x0="1", y0="0", z0="0", dx="1", dy="2", dz="3", a="1", b="1", c="1", d="-7"),
     dict(x0="L", y0="L", z0="L", a="N", b="N", c="N", d="D")),
    ("plane_through_points", dict(points="1 0 0, 0 1 0, 0 0 1"), dict(points="V")),
    ("point_plane_distance", dict(px="1", py="2", pz="3", a="2", b="-1", c="2", d="-3"),
     dict(px="L", py="L", pz="L", a="N", b="N", c="N", d="D")),
    ("skew_lines_distance", dict(p1="0 0 0", d1="1 0 0", p2="0 1 1", d2="0 1 0"), dict(p1="V", p2="V")),
    ("solid_angle_triangle", dict(points="1 0 0, 0 1 0, 0 0 1"), dict(points="V")),
    ("sphere_four_points", dict(points="1 0 0, 0 1 0, 0 0 1, 0 0 0"), dict(points="V")),
    ("tetrahedron_measures", dict(points="0 0 0, 1 0 0, 0 1 0, 0 0 1"), dict(points="V")),
    ("triangle_area_3d", dict(points="1 0 0, 0 2 0, 0 0 3"), dict(points="V")),
    ("cone_measures", dict(radius="3", height="4"), dict(radius="L", height="L")),
    ("cuboid_measures", dict(length="3", width="4", height="12"), dict(length="L", width="L", height="L")),
    ("cylinder_measures", dict(radius="3", height="5"), dict(radius="L", height="L")),
    ("frustum_measures", dict(r1="6", r2="3", height="4"), dict(r1="L", r2="L", height="L")),
    ("platonic_solid", dict(solid="cube", edge="2"), dict(edge="L")),
    ("pyramid_measures", dict(length="6", width="6", height="4"), dict(length="L", width="L", height="L")),
    ("regular_prism", dict(n="6", side="2", height="10"), dict(side="L", height="L")),
    ("sphere_measures", dict(radius="3"), dict(radius="L")),
    ("spherical_cap", dict(radius="5", height="2"), dict(radius="L", height="L")),
    ("spheroid_measures", dict(a="1", c="2"), dict(a="L", c="L")),
    ("torus_measures", dict(major="5", minor="2"), dict(major="L", minor="L")),
    ("dilate_point", dict(px="2", py="3", k="3"), dict(px="L", py="L")),
    ("great_circle_distance", dict(lat1="0", lon1="0", lat2="0", lon2="90", radius="1"), dict(radius="L")),
    ("reflect_point_line", dict(px="3", py="4", a="1", b="-1", c="0"), dict(px="L", py="L", a="N", b="N", c="D")),
    ("rotate_point", dict(px="3", py="4", angle="90"), dict(px="L", py="L")),
    ("rotate_point_3d", dict(point="1 0 0", axis="0 0 1", angle="90"), dict(point="V")),
    ("spherical_triangle_area", dict(points="0 0, 0 90, 90 0", radius="1"), dict(radius="L")),
    ("surface_curvature", dict(A="1", B="0", C="1", D="0", E="0", x0="0", y0="0"), dict(A="C", B="C", C="C", x0="L", y0="L")),
    ("torus_curvature", dict(major="3", minor="1", v="0"), dict(major="L", minor="L")),
]


def scaled(inputs, kinds, k, j):
    out = {}
    for name, value in inputs.items():
        kind = kinds.get(name, "0")
        if kind == "L": out[name] = sc(value, k)
        elif kind == "V": out[name] = scv(value, k)
        elif kind == "N": out[name] = sc(value, j)
        elif kind == "D": out[name] = sc(value, j + k)
        elif kind == "C": out[name] = sc(value, -k)
        else: out[name] = value
    return out


# Figures of mixed sizes, degenerate and nudged ones: (comment, key, inputs).
CASES = [
    ("# A bearing between points 1e-7 degrees apart: on the exact steps between the decimal degrees (the plain\n"
     "# formula gave 35.2643866289, which a float allowance in the check let through).",
     "initial_bearing", dict(lat1="45", lon1="10", lat2="45.0000001", lon2="10.0000001")),
    (None, "initial_bearing", dict(lat1="-33.8688", lon1="151.2093", lat2="-33.8688001", lon2="151.2093002")),
    ("# Nearly antipodal: the bearing to the destination's antipode, turned by 180 degrees.",
     "initial_bearing", dict(lat1="10", lon1="20", lat2="-10.0001", lon2="-160")),
    (None, "initial_bearing", dict(lat1="0", lon1="0", lat2="0.00001", lon2="179.999")),
    (None, "great_circle_distance", dict(lat1="45", lon1="10", lat2="45.0000001", lon2="10.0000001", radius="6371")),
    (None, "great_circle_distance", dict(lat1="0", lon1="0", lat2="0", lon2="179.9999", radius="1")),
    (None, "spherical_triangle_area", dict(points="10 20, 10.0001 20, 10 20.0001", radius="6371e100")),
    ("# A regular prism whose volume is beyond the largest float (it answered SOLVED with a null volume).",
     "regular_prism", dict(n="6", side="2e150", height="1e151")),
    ("# Measures of tiny figures that underflowed to 0.0 on the way.",
     "cuboid_measures", dict(length="1e-200", width="1e-200", height="1e-200")),
    (None, "spherical_cap", dict(radius="5e-100", height="2e-100")),
    (None, "triangle_area_3d", dict(points="1e-100 0 0, 0 2e-100 0, 0 0 3e-100")),
    (None, "tetrahedron_measures", dict(points="0 0 0, 1e-100 0 0, 0 1e-100 0, 0 0 1e-100")),
    (None, "angle_between_planes", dict(a1="0", b1="0", c1="1e-100", a2="1e-112", b2="0", c2="1e-100")),
    ("# A plane through points far from collinear: the check reads the first nonzero component as the lead.",
     "plane_through_points", dict(points="0 0 0, 1 1e-15 0, 0 0 1")),
    ("# A nearly collinear triangle (a math domain error before): its area from the exact squared sides.",
     "triangle_area_3d", dict(points="0 0 0, 1 1 1, 2 2 2.000000000002")),
    ("# A very flat spheroid (a math domain error before): e rounds to 1, and the term is q^2 (log 2 - log q).",
     "spheroid_measures", dict(a="1e10", c="1e-10")),
    (None, "spheroid_measures", dict(a="1e-9", c="1")),
    ("# An axis whose squared length overflows (refused before, with no bound): scaled, its direction kept.",
     "rotate_point_3d", dict(point="1 0 0", axis="0 0 1e200", angle="90")),
    (None, "rotate_point_3d", dict(point="0.3 1.2 -0.7", axis="1e-300 2e-300 0.5e-300", angle="37")),
    ("# A cap whose height is nearly its sphere's diameter: 2R - h on the decimals.",
     "spherical_cap", dict(radius="1", height="1.999999999")),
    ("# Nearly degenerate figures: each cancelling step exact on the decimals.",
     "tetrahedron_measures", dict(points="0.1 0.2 0.3, 1.1 0.2 0.3, 0.1 1.2 0.3, 0.4 0.5 0.30000001")),
    (None, "angle_between_planes", dict(a1="1", b1="2", c1="3", a2="1", b2="2", c2="3.000000001")),
    (None, "point_plane_distance", dict(px="1", py="2", pz="3.0000000001", a="2", b="-1", c="2", d="-6")),
    (None, "skew_lines_distance", dict(p1="0 0 0", d1="1 2 3", p2="1 -1 1.3", d2="1.0000001 2 3")),
    (None, "frustum_measures", dict(r1="1", r2="1.0000001", height="1e-12")),
    (None, "dilate_point", dict(px="1.0000001", py="1", k="1e8", cx="1", cy="1")),
    (None, "surface_curvature", dict(A="1", B="1.9999999", C="1", D="0", E="0", x0="0", y0="0")),
    ("# Solids whose volume is just within the floats, where the plain formula's product (4 pi r^3 before its\n"
     "# division by 3) overflows: the solve at a power-of-two scale (refused as beyond the floats before).",
     "sphere_measures", dict(radius="3e102")),
    (None, "sphere_measures", dict(radius="3.5e102")),
    (None, "sphere_measures", dict(radius="3.6e102")),
    (None, "spherical_cap", dict(radius="3.5e102", height="6.9e102")),
    (None, "spheroid_measures", dict(a="3.5e102", c="3.4e102")),
    (None, "cone_measures", dict(radius="5.5e102", height="5.5e102")),
    (None, "frustum_measures", dict(r1="3.8e102", r2="3.8e102", height="3.8e102")),
    (None, "pyramid_measures", dict(length="8.1e102", width="8.1e102", height="8.1e102")),
    ("# Curvatures beyond the largest float.",
     "surface_curvature", dict(A="1e200", B="0", C="1e200", D="0", E="0", x0="0", y0="0")),
    (None, "torus_curvature", dict(major="3e-200", minor="1e-200", v="0")),
    ("# A solid angle with a vertex of 1e-200: a direction, not the observer.",
     "solid_angle_triangle", dict(points="1e-200 0 0, 0 1 0, 0 0 1")),
]


def ok_value(v, r):
    if isinstance(r, (str, int)):
        return v == r
    if v is None:
        return False
    if r == 0:
        return v == 0
    if v == 0 and fabs(r) < TINY:
        return True
    ulp = mpf(10) ** (floor(log10(fabs(r))) - 11)
    return fabs(mpf(v) - r) <= ulp / 2 * (1 + mpf("1e-6")) + mpf(2) ** -1074


def verify(key, inputs, reply, scaled_down):
    want = REFERENCE[key](inputs)
    beyond = [n for n, x in want.items() if not isinstance(x, (str, int)) and fabs(x) > BIG]
    if reply["outcome"] == "SOLVED":
        values = {n: v for n, v, _ in reply["values"]}
        assert not beyond, (key, inputs, "SOLVED beyond the floats", beyond)
        for n, x in want.items():
            assert ok_value(values[n], x), (key, inputs, n, values[n], str(x))
        return
    if beyond:
        assert "exceeds the largest float" in reply["message"], (key, inputs, reply["message"])
        return
    # A nonzero output below the normal floats: the figure is past where its
    # outputs stay floats, and a check on relations of them may not confirm it.
    below = [n for n, x in want.items() if not isinstance(x, (str, int)) and x != 0 and fabs(x) < NORMAL]
    assert scaled_down or below, (key, inputs, "refused", reply["message"])


def main():
    solve_json = sys.argv[1]
    rows = []
    for key, inputs, kinds in EXAMPLES:
        has_length = any(kind in ("L", "V", "D", "C") for kind in kinds.values())
        has_normal = any(kind == "N" for kind in kinds.values())
        first = True
        for k in (-250, -120, -60, 60, 120, 250) if has_length else ():
            rows.append(("# Each worked example with its lengths scaled by 10^k." if first and not rows else None,
                         key, scaled(inputs, kinds, k, 0), k < 0))
            first = False
        if has_normal:
            for j in (-200, 200):
                rows.append((None, key, scaled(inputs, kinds, 0, j), False))
    for comment, key, inputs in CASES:
        rows.append((comment, key, inputs, False))
    requests = [json.dumps({"key": key, "inputs": inputs, "target": None}, separators=(",", ":")) for _, key, inputs, _ in rows]
    out = subprocess.run([solve_json, "--audit"], input="\n".join(requests) + "\n", capture_output=True, text=True,
                         check=True).stdout.splitlines()
    assert len(out) == len(requests)
    for (comment, key, inputs, scaled_down), reply in zip(rows, out):
        verify(key, inputs, json.loads(reply.split(" work ")[0]), scaled_down)
    with open(os.path.join(HERE, "space_extremes.table"), "w") as f:
        f.write(HEADER)
        for (comment, _, _, _), request, reply in zip(rows, requests, out):
            if comment:
                f.write(f"\n{comment}\n")
            f.write(f"> {request}\n< {reply}\n")


if __name__ == "__main__":
    main()
