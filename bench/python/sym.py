"""The canonical sum and product of bench/sym_bench.cpp in CPython, for
comparing speeds.

The same collection steps: each term split into its coefficient and key, the
coefficients of equal keys added as exact fractions in a map, the result sorted
by key; each factor into its base and exponent, the exponents of equal bases
added. Keys are tuples standing for the expressions. Run it directly:

    python3 bench/python/sym.py
"""

import time
from fractions import Fraction


def canonical_sum(terms):
    number = Fraction(0)
    like = {}
    for coefficient, key in terms:
        if key is None:
            number += coefficient
            continue
        like[key] = like.get(key, Fraction(0)) + coefficient
    out = [(c, key) for key, c in sorted(like.items()) if c != 0]
    if number != 0:
        out.insert(0, (number, None))
    return out


def canonical_product(factors):
    bases = {}
    for base, exponent in factors:
        bases.setdefault(base, []).append(exponent)
    return [(base, sum(exponents, Fraction(0))) for base, exponents in sorted(bases.items())]


def text_of_sum(terms):
    return " + ".join(str(c) + "*" + key[1] for c, key in terms)


def value_of_sum(terms, values):
    acc = 0.0
    for c, key in terms:
        acc += float(c) * values[key[1]]
    return acc


def timed(label, f, repeat):
    start = time.perf_counter()
    for _ in range(repeat):
        result = f()
    print("%-24s %8.3f ms" % (label, (time.perf_counter() - start) / repeat * 1e3))
    return result


def main():
    terms = [(Fraction(k % 7 + 1), ("Symbol", "x%d" % (k % 2500))) for k in range(10000)]
    factors = [(("Symbol", "x%d" % (k % 250)), Fraction(k % 5 + 1)) for k in range(1000)]
    values = {"x%d" % i: 1.0 + i / 1000.0 for i in range(2500)}
    total = timed("sum of 10000 terms", lambda: canonical_sum(terms), 20)
    timed("product of 1000 factors", lambda: canonical_product(factors), 200)
    timed("text of the sum", lambda: text_of_sum(total), 20)
    timed("value of the sum", lambda: value_of_sum(total, values), 20)


if __name__ == "__main__":
    main()
