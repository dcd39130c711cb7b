"""The symbolic-value steps of bench/pysym_bench.cpp in CPython, for comparing
speeds: (x + 1)**512 by 512 products of exact coefficient lists, and the sum
of two 1000-term expressions by collecting the coefficients of equal keys.
Run it directly:

    python3 bench/python/pysym.py
"""

import time
from fractions import Fraction


def multiply(a, b):
    out = [Fraction(0)] * (len(a) + len(b) - 1)
    for i, x in enumerate(a):
        for j, y in enumerate(b):
            out[i + j] += x * y
    while out and out[-1] == 0:
        out.pop()
    return out


def power(p, n):
    acc = [Fraction(1)]
    for _ in range(n):
        acc = multiply(acc, p)
    return acc


def add(a, b):
    like = {}
    for c, key in a + b:
        like[key] = like.get(key, Fraction(0)) + c
    return [(c, key) for key, c in sorted(like.items()) if c != 0]


def timed(label, f, repeat):
    start = time.perf_counter()
    for _ in range(repeat):
        f()
    print("%-32s %8.3f ms" % (label, (time.perf_counter() - start) / repeat * 1e3))


def main():
    p = [Fraction(1), Fraction(1)]
    timed("(x + 1)**512 by products", lambda: power(p, 512), 3)
    a = [(Fraction(k + 1), ("Symbol", "x%d" % k)) for k in range(1000)]
    b = [(Fraction(k - 1), ("Symbol", "x%d" % k)) for k in range(1000)]
    timed("+ of two 1000-term expressions", lambda: add(a, b), 50)


if __name__ == "__main__":
    main()
