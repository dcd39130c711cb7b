"""The calculus steps of bench/symcalc_bench.cpp in CPython, for comparing
speeds, with exact fractions as the coefficients:

- the derivative of (x + 1)(x + 2)...(x + 50) by the product rule: for each
  factor, its derivative (the number 1) times the 49 other factors, each such
  product collected into its bases and exponents and sorted, then the 50
  terms collected into a sum of like terms and sorted;
- (x + y + z)**20 by 20 products of expanded sums: each product multiplies
  every pair of terms (exponent tuples added, coefficients multiplied),
  collects like terms in a map and sorts them.

Keys are tuples standing for the expressions. S of a 300-character formula
takes the steps of bench/python/symread.py. Run it directly:

    python3 bench/python/symcalc.py
"""

import time
from fractions import Fraction


def canonical_product(factors):
    bases = {}
    number = Fraction(1)
    for base, exponent in factors:
        if base is None:
            number *= exponent
            continue
        bases[base] = bases.get(base, Fraction(0)) + exponent
    return number, tuple(sorted(bases.items()))


def canonical_sum(terms):
    like = {}
    for coefficient, key in terms:
        like[key] = like.get(key, Fraction(0)) + coefficient
    return sorted((key, c) for key, c in like.items() if c != 0)


def diff_product(factors):
    # Each factor is the sum x + k: its derivative is the number 1.
    terms = []
    for j in range(len(factors)):
        others = [(f, Fraction(1)) for k, f in enumerate(factors) if k != j]
        terms.append(canonical_product(others + [(None, Fraction(1))]))
    return canonical_sum(terms)


def expand_product(a, b):
    like = {}
    for ka, ca in a:
        for kb, cb in b:
            key = tuple(p + q for p, q in zip(ka, kb))
            like[key] = like.get(key, Fraction(0)) + ca * cb
    return sorted((key, c) for key, c in like.items() if c != 0)


def expand_power(base, n):
    acc = [((0,) * len(base[0][0]), Fraction(1))]
    for _ in range(n):
        acc = expand_product(acc, base)
    return acc


def timed(label, f, repeat):
    start = time.perf_counter()
    for _ in range(repeat):
        result = f()
    print("%-36s %9.3f ms" % (label, (time.perf_counter() - start) / repeat * 1e3))
    return result


def main():
    factors = [("Add", ((Fraction(k), ()), (Fraction(1), ("x",)))) for k in range(1, 51)]
    terms = timed("diff of a 50-factor product", lambda: diff_product(factors), 200)
    assert len(terms) == 50
    xyz = [((1, 0, 0), Fraction(1)), ((0, 1, 0), Fraction(1)), ((0, 0, 1), Fraction(1))]
    cube = timed("expand (x + y + z)**20", lambda: expand_power(xyz, 20), 20)
    assert len(cube) == 231


if __name__ == "__main__":
    main()
