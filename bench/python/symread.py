"""The formula text reader's rewrites of bench/symread_bench.cpp in CPython,
for comparing speeds: the character rewrites, four rounds of the
function-power rewrite, the letter runs and the digit products by Python's re,
then Python's own parser on the result (a C parser, so this side is a lower
bound of the same steps). Run it directly:

    python3 bench/python/symread.py
"""

import ast
import re
import time

NAMES = ["arcsin", "arccos", "arctan", "sinh", "cosh", "tanh", "asin", "acos", "atan", "sqrt", "sin", "cos",
         "tan", "sec", "csc", "cot", "exp", "log", "ln"]
POWER = re.compile(r"\b(" + "|".join(NAMES) + r")\s*\*\*\s*(\d+)\s*\(")
RUNS = re.compile(r"[A-Za-z_]+")
DIGIT = re.compile(r"(\d)\s*(?![eE][-+]?\d)([A-Za-z(])")
PAREN = re.compile(r"\)\s*([A-Za-z0-9(])")
REWRITES = [("^", "**"), ("\u2212", "-"), ("\u00b7", "*"), ("\u00d7", "*"), ("\u03c0", "pi"), ("\u00b2", "**2"),
            ("\u00b3", "**3"), ("\u03b8", "theta"), ("{", "("), ("}", ")"), ("[", "("), ("]", ")")]


def function_powers(t):
    for _ in range(4):
        m = POWER.search(t)
        if not m:
            break
        depth, k = 0, m.end() - 1
        while k < len(t):
            depth += {"(": 1, ")": -1}.get(t[k], 0)
            if depth == 0:
                break
            k += 1
        if k >= len(t):
            break
        t = t[:m.start()] + "(" + m.group(1) + t[m.end() - 1:k + 1] + ")**" + m.group(2) + t[k + 1:]
    return t


def letter_runs(t):
    def one(m):
        run, after = m.group(0), t[m.end():m.end() + 1]
        star = "*" if after == "(" else ""
        if run in ("x", "y", "z", "t", "e", "pi"):
            return run + star
        if run in NAMES:
            return run
        if set(run) <= set("xyzte"):
            return "*".join(run) + star
        return run
    return RUNS.sub(one, t)


def read(text):
    t = text.strip()
    for a, b in REWRITES:
        t = t.replace(a, b)
    t = letter_runs(function_powers(t))
    t = PAREN.sub(r")*\1", DIGIT.sub(r"\1*\2", t))
    return ast.parse(t, mode="eval")


def main():
    parts = ["0.3333333333x^2", "3.1415926536xy(x - 1)", "sin\u00b2(x)", "(x + 1)(y - 1)", "1.4142135624z",
             "cos**2(t)", "e^(x/2)", "sqrt(x + y)"]
    t = " + ".join(parts[k % 8] for k in range(14)).ljust(300)
    repeat = 2000
    start = time.perf_counter()
    for _ in range(repeat):
        read(t)
    print("read a 300-character formula %8.1f us" % ((time.perf_counter() - start) / repeat * 1e6))


if __name__ == "__main__":
    main()
