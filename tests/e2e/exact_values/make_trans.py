#!/usr/bin/env python3
"""Seeded sweeps of the transformations, the sphere, the surfaces and the
lines and planes in space, one solve-json request per line.

    make_trans.py [SEED] [COUNT]

For each capability COUNT requests (default 40) of each kind: ordinary
figures, figures far from the origin, thin or nearly degenerate ones (points
nearly on a line or a plane, nearly equal or nearly opposite points on the
sphere, nearly parallel directions), mixed magnitudes from 1e-300 to 1e300,
decimals as users type them, and for the capabilities that take an angle in
degrees angles at k * 90 +- 10^-j. The same seed gives the same lines.
"""
import json
import random
import sys


def number(x):
    """A number as a user types it: an int, a short decimal or repr."""
    if isinstance(x, str):
        return x
    if float(x).is_integer() and abs(x) < 1e15:
        return str(int(x))
    return repr(float(x))


def request(key, **inputs):
    return json.dumps({"key": key, "inputs": {k: v if isinstance(v, str) else number(v) for k, v in inputs.items()},
                       "target": None}, separators=(",", ":"))


def vec(*xs):
    return " ".join(number(x) for x in xs)


class Sweep:
    def __init__(self, seed):
        self.r = random.Random(seed)

    # ---- numbers of the kinds swept ----

    def ordinary(self):
        return round(self.r.uniform(-100, 100), self.r.choice([0, 1, 2, 3, 6]))

    def typed(self):
        """A decimal as a user types it: few digits, any place."""
        digits = self.r.randint(1, 7)
        m = self.r.randint(1, 10 ** digits - 1) * self.r.choice([-1, 1])
        return "%se%d" % (m, self.r.randint(-8, 4)) if self.r.random() < 0.3 else str(
            round(m / 10 ** self.r.randint(0, digits), 7))

    def mixed(self):
        return self.r.choice([-1, 1]) * self.r.uniform(1, 10) * 10.0 ** self.r.randint(-300, 300)

    def far(self):
        return self.r.choice([-1, 1]) * 10.0 ** self.r.randint(5, 12) + round(self.r.uniform(-1, 1), 6)

    def quarter_angle(self):
        """k * 90 +- 10^-j degrees."""
        k = self.r.randint(-8, 8)
        j = self.r.randint(1, 14)
        return "%s" % repr(k * 90 + self.r.choice([-1, 1]) * 10.0 ** -j)

    def angle(self):
        kind = self.r.random()
        if kind < 0.4:
            return self.quarter_angle()
        if kind < 0.5:
            return self.r.randint(-4, 4) * 90
        if kind < 0.6:
            return self.r.uniform(-1e7, 1e7)
        return round(self.r.uniform(-720, 720), self.r.choice([0, 1, 3, 9]))

    def lat(self):
        if self.r.random() < 0.3:
            step = 0 if self.r.random() < 0.2 else self.r.choice([-1, 1]) * 10.0 ** -self.r.randint(1, 12)
            return self.clamp_lat(self.r.choice([-90, 90, 0]) + step)
        return round(self.r.uniform(-90, 90), self.r.choice([0, 2, 4, 7]))

    def lon(self):
        if self.r.random() < 0.3:
            return self.r.randint(-4, 4) * 90 + self.r.choice([-1, 1]) * 10.0 ** -self.r.randint(1, 12)
        return round(self.r.uniform(-360, 360), self.r.choice([0, 2, 4, 7]))

    def clamp_lat(self, x):
        return max(-90.0, min(90.0, x))

    def clamp_lon(self, x):
        return max(-360.0, min(360.0, x))

    # ---- capabilities ----

    def coordinate(self, kind):
        return {"ordinary": self.ordinary, "typed": self.typed, "mixed": self.mixed, "far": self.far}[kind]()

    def requests(self, count):
        out = []
        kinds = ["ordinary", "typed", "mixed", "far"]
        for _ in range(count):
            for kind in kinds:
                c = lambda: self.coordinate(kind)
                out.append(request("rotate_point", px=c(), py=c(), angle=self.angle(), cx=c(), cy=c()))
                out.append(request("reflect_point_line", px=c(), py=c(), a=c(), b=c(), c=c()))
                out.append(request("dilate_point", px=c(), py=c(), k=c(), cx=c(), cy=c()))
                out.append(request("rotate_point_3d", point=vec(c(), c(), c()), axis=vec(c(), c(), c()), angle=self.angle()))
                out.append(request("line_plane_intersection", x0=c(), y0=c(), z0=c(), dx=c(), dy=c(), dz=c(),
                                   a=c(), b=c(), c=c(), d=c()))
                out.append(request("point_plane_distance", px=c(), py=c(), pz=c(), a=c(), b=c(), c=c(), d=c()))
                out.append(request("plane_through_points", points=vec(*[c() for _ in range(9)])))
                out.append(request("skew_lines_distance", p1=vec(c(), c(), c()), d1=vec(c(), c(), c()),
                                   p2=vec(c(), c(), c()), d2=vec(c(), c(), c())))
                out.append(request("angle_between_planes", a1=c(), b1=c(), c1=c(), a2=c(), b2=c(), c2=c()))
                out.append(request("surface_curvature", A=c(), B=c(), C=c(), D=c(), E=c(), x0=c(), y0=c()))
            out.extend(self.thin())
            out.extend(self.sphere())
            out.extend(self.angles())
        return out

    def thin(self):
        """Nearly degenerate figures of each capability."""
        r = self.r
        out = []
        eps = 10.0 ** -r.randint(3, 14)
        x, y = self.ordinary(), self.ordinary()
        # A point nearly on the line, an image near an axis.
        a, b = self.ordinary() or 1.0, self.ordinary() or 1.0
        out.append(request("reflect_point_line", px=x, py=y, a=a, b=b, c=-(a * x + b * y) + eps))
        out.append(request("reflect_point_line", px=0, py=0, a=1, b=1, c=r.choice([-1, 1]) * eps))
        # A rotation about a far centre by a small angle; an image near an axis.
        out.append(request("rotate_point", px=1e8 + x, py=1e8 + y, angle=eps, cx=1e8, cy=1e8))
        out.append(request("rotate_point", px=eps, py=0, angle=eps))
        # A dilation about a centre next to the point.
        out.append(request("dilate_point", px=x + eps, py=y - eps, k=self.ordinary() or 2, cx=x, cy=y))
        # A rotation in space by a small angle, about an axis nearly along the point.
        out.append(request("rotate_point_3d", point=vec(x, y, 1), axis=vec(x, y, 1 + eps), angle=self.quarter_angle()))
        # Nearly parallel directions, nearly meeting lines.
        d = [self.ordinary() or 1.0 for _ in range(3)]
        out.append(request("skew_lines_distance", p1=vec(0, 0, 0), d1=vec(*d), p2=vec(x, y, 1),
                           d2=vec(d[0], d[1] + eps, d[2])))
        out.append(request("skew_lines_distance", p1=vec(0, 0, 0), d1=vec(1, eps, 0), p2=vec(0, 1, 1), d2=vec(1, 0, 0)))
        out.append(request("skew_lines_distance", p1=vec(x, y, 0), d1=vec(1, 0, 0), p2=vec(x, y, eps), d2=vec(0, 1, 0)))
        # A point nearly on the plane; nearly parallel normals; nearly collinear points.
        out.append(request("point_plane_distance", px=x, py=y, pz=1, a=a, b=b, c=1, d=-(a * x + b * y + 1) + eps))
        out.append(request("angle_between_planes", a1=a, b1=b, c1=1, a2=a, b2=b + eps, c2=1))
        out.append(request("plane_through_points", points=vec(0, 0, 0, 1, 1, 1, 2, 2, 2 + eps)))
        out.append(request("plane_through_points", points=vec(1e9, 1e9, 1e9, 1e9 + 1, 1e9, 1e9, 1e9, 1e9 + 1, 1e9 + eps)))
        out.append(request("line_plane_intersection", x0=x, y0=y, z0=1, dx=1, dy=eps, dz=0, a=eps, b=1, c=0, d=2))
        # A nearly parabolic point; opposite bendings.
        out.append(request("surface_curvature", A=1, B=2 - eps, C=1, D=0, E=0, x0=x, y0=y))
        out.append(request("surface_curvature", A=1, B=0, C=-1 + eps, D=0, E=0, x0=0, y0=0))
        out.append(request("solid_angle_cone", half_angle=eps))
        out.append(request("solid_angle_cone", half_angle=180 - eps))
        return out

    def sphere(self):
        """Points on the sphere: ordinary, nearly equal, nearly opposite, at a pole."""
        r = self.r
        out = []
        for _ in range(3):
            lat1, lon1 = self.lat(), self.lon()
            eps = 10.0 ** -r.randint(2, 11)
            near = (self.clamp_lat(lat1 + r.choice([-1, 1]) * eps), self.clamp_lon(lon1 + r.choice([-1, 1]) * eps))
            opposite = (self.clamp_lat(-lat1 + r.choice([-1, 1]) * eps), self.clamp_lon(lon1 + 180 if lon1 < 180 else lon1 - 180))
            for lat2, lon2 in [(self.lat(), self.lon()), near, opposite]:
                radius = r.choice([1, 6371, 0.5, 1e-9, 1e9, self.mixed() and abs(self.mixed())])
                out.append(request("great_circle_distance", lat1=lat1, lon1=lon1, lat2=lat2, lon2=lon2, radius=radius))
                out.append(request("great_circle_distance", lat1=lat1, lon1=lon1, lat2=lat2, lon2=lon2))
                out.append(request("initial_bearing", lat1=lat1, lon1=lon1, lat2=lat2, lon2=lon2))
            size = 10.0 ** -r.randint(0, 5)
            lat, lon = round(r.uniform(-60, 60), 3), round(r.uniform(-170, 170), 3)
            tri = [lat, lon, lat + size, lon, lat, lon + size * r.choice([1, 2, 0.5])]
            out.append(request("spherical_triangle_area", points=vec(*tri), radius=r.choice([1, 6371, 2.5])))
            tri = [self.lat(), self.lon(), self.lat(), self.lon(), self.lat(), self.lon()]
            out.append(request("spherical_triangle_area", points=vec(*tri)))
        return out

    def angles(self):
        """Every angle input at k * 90 +- 10^-j degrees."""
        r = self.r
        out = []
        q = self.quarter_angle
        out.append(request("rotate_point", px=self.ordinary(), py=self.ordinary(), angle=q()))
        out.append(request("rotate_point", px=self.far(), py=self.far(), angle=q(), cx=self.far(), cy=self.far()))
        out.append(request("rotate_point_3d", point=vec(self.ordinary(), self.ordinary(), self.ordinary()),
                           axis=vec(r.randint(-2, 2), r.randint(-2, 2), 1), angle=q()))
        out.append(request("torus_curvature", major=r.choice([3, 10, 3e-10, 1e10]), minor=1, v=q()))
        out.append(request("torus_curvature", major=3e-10, minor=1e-10, v=q()))
        out.append(request("torus_curvature", major=10, minor=9.999, v=q()))
        out.append(request("torus_curvature", major=round(r.uniform(2, 50), 2), minor=round(r.uniform(0.1, 1.9), 3),
                           v=round(r.uniform(-720, 720), 4)))
        out.append(request("solid_angle_cone", half_angle=abs(float(q())) % 180 or 90))
        out.append(request("solid_angle_cone", half_angle=round(r.uniform(0.001, 180), 5)))
        # Latitudes and longitudes at quarter turns.
        lat = lambda: self.clamp_lat(float(q()) % 180 - 90)
        lon = lambda: self.clamp_lon(float(q()) % 720 - 360)
        out.append(request("great_circle_distance", lat1=lat(), lon1=lon(), lat2=lat(), lon2=lon()))
        out.append(request("initial_bearing", lat1=lat(), lon1=lon(), lat2=lat(), lon2=lon()))
        out.append(request("spherical_triangle_area", points=vec(lat(), lon(), lat(), lon(), lat(), lon())))
        return out


def main():
    seed = int(sys.argv[1]) if len(sys.argv) > 1 else 68
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    for line in Sweep(seed).requests(count):
        print(line)


if __name__ == "__main__":
    main()
