/*
 * Tests how the runtime dispatches method calls by name for every kind of value. Each test builds
 * receivers and arguments with small factory helpers, calls py_call_method (or, once, the
 * special-method hook directly), and compares the outcome with an expected string: the result's
 * repr, or "!" followed by the error's debug text. Table tests list Row entries and pass them to
 * run_rows. When a row gives an `after` text, run_rows also checks the receiver's repr after the
 * call, which shows that mutating methods change the shared block in place and that failing calls
 * leave it alone. Other tests cover the shared argument readers and text helpers, a random
 * cross-check of find and count against std::string, the 2^28-byte growth limit on join, replace
 * and padding, case mapping of texts past a mebibyte, receivers passed as their own argument, and
 * the fact that methods add nothing to the work counter.
 */
#include "engine/runtime/pymethods.hpp"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pympf.hpp"
#include "engine/runtime/pyre.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "engine/runtime/pyspecial.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {
namespace {

// Each one-line factory wraps a single constructor, so a table row reads close to a literal of the
// scripting language.
PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue b(bool x) { return PyValue::from_bool(x); }
PyValue s(std::string_view t) { return py_str_new(t); }
PyValue none() { return PyValue(); }
PyValue list(std::vector<PyValue> items) { return py_list_new(std::move(items)); }
PyValue tuple(std::vector<PyValue> items) { return py_tuple_new(std::move(items)); }
PyValue dict(std::vector<PyPair> pairs) { return py_dict_new(std::move(pairs)); }
PyValue set(std::vector<PyValue> items) { return py_set_new(std::move(items)); }
// Builds 2^n exactly as a GMP integer and converts it to a runtime int. With n = 70 the value lies
// past the int64 range, so any method that needs a machine integer answers with kBeyond64.
PyValue pow2(unsigned long n) {
  mpz_class z;
  mpz_ui_pow_ui(z.get_mpz_t(), 2, n);
  return py_int_from_big(z);
}
// The extremes probe how start positions and widths are clamped, where a plain n + start or width
// - length could overflow.
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// A result as its repr, an error as "!" and its debug text.
std::string outcome(const PyResult& r) {
  // The "!" prefix lets one expected string describe either a success or a failure.
  if (r.is_error()) return "!" + py_error_debug_text(r.error());
  return repr(r.value());
}

// Renders a call as text, such as 'abc'.find('a', 1), for failure messages. The (k ? ", " : "")
// puts a separator before every argument except the first.
std::string described(const PyValue& receiver, std::string_view name, const std::vector<PyValue>& args) {
  std::string out = repr(receiver) + "." + std::string(name) + "(";
  for (std::size_t k = 0; k < args.size(); ++k) out += (k ? ", " : "") + repr(args[k]);
  return out + ")";
}

// One method call: the result (or error) and, when `after` is given, the
// receiver's repr once the call is over (an error must leave it unchanged).
struct Row {
  // The receiver is shared with the method call, so run_rows can read its repr afterwards to see
  // any in-place change.
  PyValue receiver;
  std::string name;
  std::vector<PyValue> args;
  // Expected outcome in the form outcome() produces.
  std::string want;
  // An empty `after` means "not checked", so rows for methods that don't mutate can leave it out.
  std::string after = {};
};

void run_rows(std::span<const Row> rows) {
  for (const Row& row : rows) {
    // The call text is rendered before the call, so the message shows the receiver as it was even
    // if the method then mutated it.
    const std::string call = described(row.receiver, row.name, row.args);
    EXPECT_EQ(outcome(py_call_method(row.receiver, row.name, row.args)), row.want) << call;
    if (!row.after.empty()) {
      // This works because copying a PyValue shares the list, dict or set block, as
      // ChangesAreSharedByClones shows, so the row's receiver sees the method's changes.
      EXPECT_EQ(repr(row.receiver), row.after) << call << " changed its receiver";
    }
  }
}

// Error texts shared by many rows, each already carrying the "!" prefix that outcome adds.
const char* const kTooLarge = "!Unsupported(\"a repetition too large for memory\")";
const char* const kStrRequired = "!Type(\"a str is required\")";
const char* const kIntRequired = "!Type(\"an integer is required\")";
const char* const kBeyond64 = "!Unsupported(\"an integer beyond 64 bits\")";
const char* const kNotIterable = "!Type(\"object is not iterable\")";

// Makes a 64-bit-precision mpf value from a double with round-to-nearest. The local mpfr_t is
// cleared before returning, because every mpfr_init2 needs a matching mpfr_clear.
PyValue mpf_value(double d) {
  mpfr_t x;
  mpfr_init2(x, 64);
  mpfr_set_d(x, d, MPFR_RNDN);
  PyValue v = py_mpf_new(x, 64);
  mpfr_clear(x);
  return v;
}

// A Match over "aa" with one group span flagged as matched and covering [0, 2), the whole text.
// The dispatch test needs only some value of the Match kind.
PyValue match_value() {
  PyMatch m;
  m.text = s("aa");
  m.spans.push_back(GroupSpan{true, 0, 2});
  return py_match_new(std::move(m));
}

// ---- dispatch ----

TEST(MethodDispatch, UnknownNameMessageOfEveryKind) {
  // This polynomial carries a vector of symbolic coefficients (pi and 1), while the next one
  // passes std::nullopt in that position. That difference alone selects a different unknown-method
  // message.
  Poly irrational{"x", {mpq_class(1)}, std::vector<SymExpr>{SymExpr::pi(), SymExpr::integer(1)}};
  struct Case {
    PyValue receiver;
    std::string want;
  };
  // The messages fall into groups: str and re name their kind, set adds "set.", symbolic values
  // and polynomials have their own wording, and every other kind uses the bare "method .frob".
  const Case cases[] = {
      {s("abc"), "!Unsupported(\"str.frob\")"},
      {list({}), "!Unsupported(\"method .frob\")"},
      {tuple({}), "!Unsupported(\"method .frob\")"},
      {dict({}), "!Unsupported(\"method .frob\")"},
      {set({}), "!Unsupported(\"method set.frob\")"},
      {py_pattern_new(make_ref<PyPattern>()), "!Unsupported(\"re.frob\")"},
      {match_value(), "!Unsupported(\"Match.frob\")"},
      {py_from_sym(SymExpr::symbol("x")), "!Unsupported(\"expression method .frob\")"},
      {py_from_poly(Poly{"x", {mpq_class(1), mpq_class(2)}, std::nullopt}),
       "!Unsupported(\"polynomial method .frob\")"},
      {py_from_poly(irrational), "!Unsupported(\"method .frob of a polynomial with irrational coefficients\")"},
      {none(), "!Unsupported(\"method .frob\")"},
      {b(true), "!Unsupported(\"method .frob\")"},
      {i(3), "!Unsupported(\"method .frob\")"},
      {pow2(70), "!Unsupported(\"method .frob\")"},
      {f(1.5), "!Unsupported(\"method .frob\")"},
      {PyValue::from_complex(1, 2), "!Unsupported(\"method .frob\")"},
      {py_fraction_new(mpq_class(1, 3)), "!Unsupported(\"method .frob\")"},
      {py_function_new([](std::span<const PyValue>) -> PyResult { return PyValue(); }),
       "!Unsupported(\"method .frob\")"},
      {mpf_value(0.5), "!Unsupported(\"method .frob\")"},
  };
  // The kind name labels whichever case fails.
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(py_call_method(c.receiver, "frob", {})), c.want) << py_kind_name(c.receiver.kind());
  }
}

TEST(MethodDispatch, NamesMatchExactlyAndBelongToTheirKind) {
  // Lists and tuples answer with the generic message and sets with "method set.", so the
  // receiver's kind decides the message even when the name exists on another kind.
  const Row rows[] = {
      // Exact length and case, no trimming; the placeholder takes the name as given.
      {s("abc"), "Find", {s("a")}, "!Unsupported(\"str.Find\")"},
      {s("abc"), "find ", {s("a")}, "!Unsupported(\"str.find \")"},
      {s("abc"), "", {}, "!Unsupported(\"str.\")"},
      // Names that other runtimes give str are not in this vocabulary.
      {s("abc"), "startswith", {s("a")}, "!Unsupported(\"str.startswith\")"},
      {s("abc"), "endswith", {s("c")}, "!Unsupported(\"str.endswith\")"},
      {s("a{}"), "format", {i(1)}, "!Unsupported(\"str.format\")"},
      {s("a b"), "rsplit", {}, "!Unsupported(\"str.rsplit\")"},
      {s("a\nb"), "splitlines", {}, "!Unsupported(\"str.splitlines\")"},
      {s("abc"), "append", {s("a")}, "!Unsupported(\"str.append\")"},
      // A name of one kind on another.
      {list({i(1)}), "find", {i(1)}, "!Unsupported(\"method .find\")"},
      {list({}), "sort", {}, "!Unsupported(\"method .sort\")"},
      {tuple({i(1)}), "append", {i(1)}, "!Unsupported(\"method .append\")"},
      {dict({{s("a"), i(1)}}), "index", {s("a")}, "!Unsupported(\"method .index\")"},
      {set({i(1)}), "sort", {}, "!Unsupported(\"method set.sort\")"},
      {set({i(1)}), "items", {}, "!Unsupported(\"method set.items\")"},
      {f(1.5), "index", {i(1)}, "!Unsupported(\"method .index\")"},
  };
  run_rows(rows);
}

TEST(MethodDispatch, SpecialReceiversReachTheHook) {
  // The hook answers alike whether called directly (with keyword arguments)
  // or through py_call_method.
  const PyValue pattern = py_pattern_new(re_compile("a+").release_value());
  // The pos keyword goes only to the direct hook call; the call through py_call_method carries
  // positional arguments alone.
  const PyValue args[] = {s("xaay")};
  PyKwargs kwargs;
  kwargs.emplace_back(s("pos"), i(1));
  // Both routes refuse fullmatch on a pattern with the same message, so the keyword argument
  // doesn't change the answer here. An int receiver falls through to the generic message.
  EXPECT_EQ(outcome(py_call_special_method(pattern, "fullmatch", args, kwargs)), "!Unsupported(\"re.fullmatch\")");
  EXPECT_EQ(outcome(py_call_method(pattern, "fullmatch", args)), "!Unsupported(\"re.fullmatch\")");
  EXPECT_EQ(outcome(py_call_special_method(i(1), "x", {}, {})), "!Unsupported(\"method .x\")");
}

// ---- shared helpers ----

TEST(MethodHelpers, ArgumentReaders) {
  // method_arg returns the argument at an index, or a Type error naming the method when the index
  // is past the end. Index 2 is past both arguments.
  const PyValue l = list({i(1)});
  const PyValue args[] = {l, i(7)};
  const PyResult first = method_arg(args, 0, "append");
  ASSERT_FALSE(first.is_error());
  EXPECT_TRUE(py_is(first.value(), l));  // a clone: the same block
  EXPECT_EQ(outcome(method_arg(args, 2, "insert")), "!Type(\"insert() missing an argument\")");

  // method_text_arg gives a str argument's UTF-8 text. A non-str argument and a missing index give
  // distinct Type errors.
  const PyValue texts[] = {s("héllo"), i(1)};
  auto text = method_text_arg(texts, 0);
  ASSERT_FALSE(text.is_error());
  EXPECT_EQ(text.value(), "héllo");
  EXPECT_EQ(py_error_debug_text(method_text_arg(texts, 1).error()), "Type(\"a str is required\")");
  EXPECT_EQ(py_error_debug_text(method_text_arg(texts, 2).error()), "Type(\"missing argument\")");
}

TEST(MethodHelpers, TextHelpers) {
  // char_count counts code points, not bytes. "héllo" is 6 bytes but 5 characters, and the third
  // text is 1 + 3 + 4 = 8 bytes but 3 characters.
  EXPECT_EQ(char_count(""), 0u);
  EXPECT_EQ(char_count("héllo"), 5u);
  EXPECT_EQ(char_count("a\u20ac\U0001D11E"), 3u);

  struct TrimCase {
    std::string in, want;
  };
  // text_trim_end strips only trailing Unicode White_Space, so leading spaces stay. Ideographic
  // space, paragraph separator, no-break space and NEL all count as White_Space.
  const TrimCase trims[] = {
      {"abc  \t\n", "abc"},
      {"  abc", "  abc"},
      {"a\u3000\u2029\u00a0\u0085", "a"},
      {"a\x1c", "a\x1c"},  // U+001C is no White_Space character
      {"\u200b", "\u200b"},  // nor is the zero-width space
      {" \u2003 ", ""},
      {"", ""},
  };
  // py_str_repr makes control characters visible in the failure label.
  for (const TrimCase& c : trims) EXPECT_EQ(text_trim_end(c.in), c.want) << py_str_repr(c.in);

  // string_from_chars encodes code points as UTF-8, one to four bytes each, and an empty span
  // gives an empty string.
  const char32_t chars[] = {U'a', U'\u00e9', U'\u20ac', U'\U0001D11E'};
  EXPECT_EQ(string_from_chars(chars), "a\u00e9\u20ac\U0001D11E");
  EXPECT_EQ(string_from_chars({}), "");
}

// ---- str ----

TEST(StrMethods, FindIndexCount) {
  const Row rows[] = {
      {s("abcabc"), "find", {s("c")}, "2"},
      {s("abcabc"), "find", {s("c"), i(3)}, "5"},
      {s("abc"), "find", {s("c"), i(-1)}, "2"},
      {s("abc"), "find", {s("a"), i(-100)}, "0"},
      {s("abc"), "find", {s("a"), i(kI64Min)}, "0"},
      {s("abc"), "find", {s(""), i(3)}, "3"},
      {s("abc"), "find", {s(""), i(4)}, "-1"},
      {s("abc"), "find", {s("c"), i(kI64Max)}, "-1"},
      {s("abc"), "find", {s("c"), i(0), i(1)}, "2"},  // no end position
      {s("abc"), "find", {s("b"), none()}, "1"},
      {s("abc"), "find", {s("a"), b(true)}, "-1"},
      {s("h\u00e9llo"), "find", {s("l")}, "2"},
      {s("a\u00e9\u20ac\U0001D11Ex"), "find", {s("x")}, "4"},
      {s("a\u00e9\u20ac\U0001D11Ex"), "find", {s("x"), i(-1)}, "4"},
      {s("\u00e9\u00e9a\u00e9"), "find", {s("\u00e9"), i(1)}, "1"},
      {s("\u00e9\u00e9a\u00e9"), "find", {s("\u00e9"), i(2)}, "3"},
      {s("aabaabaaab"), "find", {s("aabaaab")}, "3"},  // falls back along the needle's borders
      {s("abc"), "find", {s("abcd")}, "-1"},
      {s("abc"), "find", {}, "!Type(\"missing argument\")"},
      {s("abc"), "find", {i(1)}, kStrRequired},
      {s("abc"), "find", {s("a"), f(2.0)}, kIntRequired},
      {s("abc"), "find", {s("a"), pow2(70)}, kBeyond64},
      {s("abc"), "index", {s("c")}, "2"},
      {s("abc"), "index", {s("z")}, "!Value(\"substring not found\")"},
      {s("abc"), "index", {s("a"), i(5)}, "!Value(\"substring not found\")"},
      {s("abc"), "index", {s(""), i(3)}, "3"},
      {s("abc"), "index", {i(1)}, kStrRequired},
      {s("aaaa"), "count", {s("aa")}, "2"},
      {s("ababa"), "count", {s("aba")}, "1"},  // non-overlapping, from the left
      {s("abc"), "count", {s("")}, "4"},
      {s("abc"), "count", {s(""), i(1)}, "3"},
      {s("abc"), "count", {s(""), i(3)}, "1"},
      {s("abc"), "count", {s(""), i(4)}, "0"},
      {s("abc"), "count", {s("a"), i(5)}, "0"},
      {s("h\u00e9h\u00e9"), "count", {s("\u00e9"), i(-1)}, "1"},
      {s("abc"), "count", {s("a"), s("0")}, kIntRequired},
  };
  run_rows(rows);
}

TEST(StrMethods, FindAgreesWithAPlainSearch) {
  // Random texts over a two-letter alphabet stress the search automaton's
  // fall-backs; the reference is std::string's own search on the same bytes
  // (ASCII, so bytes are characters).
  const unsigned seed = 20240611;
  std::mt19937 gen(seed);
  // Draws a length from [0, max_len], then makes each byte 'a' with probability 0.6 and 'b'
  // otherwise. Leaning towards 'a' gives many partial matches, which exercise the search's
  // fall-backs.
  auto word = [&](std::size_t max_len) {
    std::string w(std::uniform_int_distribution<std::size_t>(0, max_len)(gen), 'a');
    for (char& ch : w) ch = std::bernoulli_distribution(0.6)(gen) ? 'a' : 'b';
    return w;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string text = word(24);
    const std::string sub = word(5);
    // Starts from -3 to 27 cover negative starts and starts past the longest text (24 characters)
    // by more than one.
    const auto start = std::uniform_int_distribution<std::int64_t>(-3, 27)(gen);
    const std::int64_t n = static_cast<std::int64_t>(text.size());
    // Mirrors the slice rule. A negative start counts back from the end and stops at 0, and a
    // non-negative start is capped at n + 1, so anything past n takes the no-match branch. For n =
    // 5: start -3 gives 2, -9 gives 0, and 20 gives 6, which means find -1 and count 0.
    const std::int64_t from = start < 0 ? std::max<std::int64_t>(n + start, 0) : std::min(start, n + 1);
    std::int64_t want_find = -1;
    std::int64_t want_count = 0;
    // A start equal to n is still searched, because an empty needle is found there and counted
    // once.
    if (from <= n) {
      const std::size_t at = text.find(sub, static_cast<std::size_t>(from));
      want_find = at == std::string::npos ? -1 : static_cast<std::int64_t>(at);
      if (sub.empty()) {
        // An empty needle matches at every position from `from` through n; for example, n = 3 and
        // from = 1 give 3.
        want_count = n - from + 1;
      } else {
        // Each search resumes past the whole previous match, which counts non-overlapping
        // occurrences from the left: "aaaa" with "aa" gives 2, not 3.
        for (std::size_t p = text.find(sub, static_cast<std::size_t>(from)); p != std::string::npos;
             p = text.find(sub, p + sub.size())) {
          ++want_count;
        }
      }
    }
    const PyValue args[] = {s(sub), i(start)};
    const std::string where = "seed " + std::to_string(seed) + ": '" + text + "' '" + sub + "' " + std::to_string(start);
    // find and count get the same arguments, so one reference computation checks both.
    EXPECT_EQ(outcome(py_call_method(s(text), "find", args)), std::to_string(want_find)) << where;
    EXPECT_EQ(outcome(py_call_method(s(text), "count", args)), std::to_string(want_count)) << where;
  }
}

TEST(StrMethods, Join) {
  // Any iterable of strs joins: a str gives its characters, a dict its keys and a set its stored
  // order. A non-str item, a non-iterable and a missing argument each give their own error.
  const Row rows[] = {
      {s("-"), "join", {list({s("a"), s("b")})}, "'a-b'"},
      {s("-"), "join", {s("ab")}, "'a-b'"},
      {s("-"), "join", {list({})}, "''"},
      {s(", "), "join", {tuple({s("x")})}, "'x'"},
      {s("\u00e9"), "join", {dict({{s("k1"), i(1)}, {s("k2"), i(2)}})}, "'k1\u00e9k2'"},  // a dict's keys
      {s(""), "join", {set({s("b"), s("a")})}, "'ba'"},  // a set in its stored order
      {s("-"), "join", {list({s("a"), i(1)})}, kStrRequired},
      {s("-"), "join", {i(5)}, kNotIterable},
      {s("-"), "join", {}, "!Type(\"join\")"},
  };
  run_rows(rows);
  // Only the separators are new text: 2^14 + 1 of them, 2^14 bytes each, pass
  // the 2^28-byte repetition limit; one item fewer stays within it.
  const PyValue sep = s(std::string(std::size_t{1} << 14, '-'));
  // 2^14 + 2 items need 2^14 + 1 separators: (2^14 + 1) * 2^14 = 2^28 + 2^14 bytes, which is past
  // the limit.
  const PyValue too_many[] = {list(std::vector<PyValue>((std::size_t{1} << 14) + 2, s("")))};
  EXPECT_EQ(outcome(py_call_method(sep, "join", too_many)), kTooLarge);
  // 2^14 + 1 items need 2^14 separators, exactly 2^28 bytes, and that is still made, so the limit
  // includes its own value.
  const PyValue at_limit[] = {list(std::vector<PyValue>((std::size_t{1} << 14) + 1, s("")))};
  const PyResult made = py_call_method(sep, "join", at_limit);
  ASSERT_FALSE(made.is_error()) << outcome(made);
  EXPECT_EQ(made.value().as_str().size(), std::size_t{1} << 28);
}

TEST(StrMethods, Split) {
  // With no argument, runs of White_Space separate fields and empty fields are dropped, so "" and
  // an all-space text give []. With a separator, empty fields stay, and "" gives ['']. An empty
  // separator cuts before and after every character, so "ab" gives four parts. "aXXbXXXc" with
  // "XX" matches from the left without overlap, which leaves the third X on c.
  const Row rows[] = {
      {s("  a  b "), "split", {}, "['a', 'b']"},
      {s(""), "split", {}, "[]"},
      {s(" \t\n "), "split", {}, "[]"},
      {s("a\u3000b\u0085c\u00a0d"), "split", {}, "['a', 'b', 'c', 'd']"},
      {s("a\x1c" "b"), "split", {}, "['a\\x1cb']"},  // U+001C is not White_Space
      {s("a,,b,"), "split", {s(",")}, "['a', '', 'b', '']"},
      {s(""), "split", {s(",")}, "['']"},
      {s("a,b"), "split", {s(","), i(1)}, "['a', 'b']"},  // the limit is not read
      {s("aXXbXXXc"), "split", {s("XX")}, "['a', 'b', 'Xc']"},
      {s("a\u20acb\u20ac"), "split", {s("\u20ac")}, "['a', 'b', '']"},
      {s("ab"), "split", {s("")}, "['', 'a', 'b', '']"},
      {s("h\u00e9"), "split", {s("")}, "['', 'h', '\u00e9', '']"},
      {s(""), "split", {s("")}, "['', '']"},
      {s("a b"), "split", {none()}, kStrRequired},
      {s("a b"), "split", {i(1)}, kStrRequired},
  };
  run_rows(rows);
}

TEST(StrMethods, Replace) {
  // Matches are non-overlapping from the left, so "aaa" with "aa" becomes "ba". An empty old text
  // inserts the new text before each character and at the end: "ab" becomes "-a-b-", three
  // insertions for two characters, and "" becomes "-".
  const Row rows[] = {
      {s("aaa"), "replace", {s("a"), s("b")}, "'bbb'"},
      {s("aaaa"), "replace", {s("aa"), s("b")}, "'bb'"},
      {s("aaa"), "replace", {s("aa"), s("b")}, "'ba'"},
      {s("ab"), "replace", {s(""), s("-")}, "'-a-b-'"},
      {s(""), "replace", {s(""), s("-")}, "'-'"},
      {s("h\u00e9"), "replace", {s(""), s(".")}, "'.h.\u00e9.'"},
      {s("abc"), "replace", {s("x"), s("y")}, "'abc'"},
      {s("a\u20acb"), "replace", {s("\u20ac"), s("")}, "'ab'"},
      {s("abc"), "replace", {s("b"), s("b"), i(0)}, "'abc'"},  // no count argument
      {s("ab"), "replace", {s("a")}, "!Type(\"missing argument\")"},
      {s("ab"), "replace", {}, "!Type(\"missing argument\")"},
      {s("ab"), "replace", {i(1), i(2)}, kStrRequired},
      {s("ab"), "replace", {s("a"), i(2)}, kStrRequired},
  };
  run_rows(rows);
}

TEST(StrMethods, ReplaceRefusesUnboundedGrowth) {
  // The result may outgrow the receiver by at most 2^28 bytes. 2^16 + 1
  // insertions of 2^13 bytes pass that; so do 2^16 replacements that each grow
  // by 2^13 + 1 bytes.
  const PyValue text = s(std::string(std::size_t{1} << 16, 'a'));
  const PyValue wide = s(std::string(std::size_t{1} << 13, 'x'));
  // An empty old text in this receiver inserts at 2^16 + 1 places, which is (2^16 + 1) * 2^13 =
  // 2^29 + 2^13 bytes of growth.
  const PyValue grow_by_limit[] = {s(""), wide};
  EXPECT_EQ(outcome(py_call_method(text, "replace", grow_by_limit)), kTooLarge);
  // Each "a" becomes 2^13 + 2 bytes and grows by 2^13 + 1, so 2^16 replacements grow the text by
  // 2^29 + 2^16 bytes.
  const PyValue wider = s(std::string((std::size_t{1} << 13) + 2, 'x'));
  const PyValue grow_each[] = {s("a"), wider};
  EXPECT_EQ(outcome(py_call_method(text, "replace", grow_each)), kTooLarge);
  // Growth of exactly 2^28 bytes is still made: 16 replacements growing by 2^24 each.
  const PyValue sixteen = s(std::string(16, 'a'));
  // Each one-byte "a" becomes 2^24 + 1 bytes, which grows by 2^24, and 16 of them give exactly
  // 2^28.
  const PyValue exact[] = {s("a"), s(std::string((std::size_t{1} << 24) + 1, 'x'))};
  const PyResult made = py_call_method(sixteen, "replace", exact);
  ASSERT_FALSE(made.is_error()) << outcome(made);
  // The result holds only replacements: 16 * (2^24 + 1) bytes.
  EXPECT_EQ(made.value().as_str().size(), 16 * ((std::size_t{1} << 24) + 1));
  // One more byte per replacement gives 16 * (2^24 + 1) = 2^28 + 16 bytes of growth, which is
  // refused.
  const PyValue one_more[] = {s("a"), s(std::string((std::size_t{1} << 24) + 2, 'x'))};
  EXPECT_EQ(outcome(py_call_method(sixteen, "replace", one_more)), kTooLarge);
}

TEST(StrMethods, Strip) {
  // The argument is a set of characters, not a prefix or suffix: "xy" and "yx" trim any run of x
  // and y, and multi-byte characters match whole. With no argument, only White_Space is trimmed,
  // so U+001C stays.
  const Row rows[] = {
      {s("xxhixx"), "strip", {s("x")}, "'hi'"},
      {s("xyhiyx"), "rstrip", {s("xy")}, "'xyhi'"},
      {s("xyhiyx"), "lstrip", {s("yx")}, "'hiyx'"},
      {s("\u3000hi\n"), "strip", {}, "'hi'"},
      {s("  hi  "), "lstrip", {}, "'hi  '"},
      {s("  hi  "), "rstrip", {}, "'  hi'"},
      {s("\x1chi"), "strip", {}, "'\\x1chi'"},
      {s("\u00e9a\u00e9"), "strip", {s("\u00e9")}, "'a'"},
      {s("\u20ac\U0001D11Eb\U0001D11E"), "strip", {s("\U0001D11E\u20ac")}, "'b'"},
      {s("aaa"), "strip", {s("a")}, "''"},
      {s("abc"), "strip", {s("")}, "'abc'"},  // an empty set trims nothing
      {s(""), "strip", {}, "''"},
      {s(" a "), "strip", {none()}, kStrRequired},
      {s(" a "), "lstrip", {i(1)}, kStrRequired},
  };
  run_rows(rows);
}

TEST(StrMethods, CaseMappings) {
  // Full mappings can change length: ß becomes SS, and U+0390 becomes three characters. Lowering
  // capital sigma depends on its context: final ς after a letter at a word's end, σ when alone or
  // when a letter follows. title uppercases the first character after the start or a U+0020 and
  // lowercases the rest, so "hello-WORLD" becomes "Hello-world" and "1ab" keeps its lowercase
  // letters.
  const Row rows[] = {
      {s("stra\u00dfe"), "upper", {}, "'STRASSE'"},
      {s("\u00df"), "upper", {}, "'SS'"},
      {s("\u0390"), "upper", {}, "'\u0399\u0308\u0301'"},  // one character becomes three
      {s("abc1!"), "upper", {}, "'ABC1!'"},
      {s("\u03a3\u0391\u03a3"), "lower", {}, "'\u03c3\u03b1\u03c2'"},  // the final sigma
      {s("\u03a3"), "lower", {}, "'\u03c3'"},
      {s("\u0391\u03a3."), "lower", {}, "'\u03b1\u03c2.'"},
      {s("\u0391\u03a3\u0391"), "lower", {}, "'\u03b1\u03c3\u03b1'"},
      {s("\u0130"), "lower", {}, "'i\u0307'"},
      {s("ABC"), "lower", {}, "'abc'"},
      {s("hello world"), "title", {}, "'Hello World'"},
      {s("hello  world"), "title", {}, "'Hello  World'"},
      {s("hello-WORLD  x"), "title", {}, "'Hello-world  X'"},
      {s("\u00dfa"), "title", {}, "'SSa'"},
      {s(" a"), "title", {}, "' A'"},
      {s("a "), "title", {}, "'A '"},
      {s(""), "title", {}, "''"},
      {s("1ab a1B"), "title", {}, "'1ab A1b'"},
      {s("a\tb"), "title", {}, "'A\\tb'"},  // only U+0020 cuts
      {s("\u0391\u03a3"), "title", {}, "'\u0391\u03c2'"},  // python3 agrees: the first letter is context
      {s("\u03a3\u03a3 \u03a3"), "title", {}, "'\u03a3\u03c2 \u03a3'"},
      // The full uppercase mapping, not the titlecase one (python3 gives 'Fix' and 'ǅa' here).
      {s("\ufb01x"), "title", {}, "'FIx'"},
      {s("\u01c6a"), "title", {}, "'\u01c4a'"},
  };
  run_rows(rows);
}

TEST(StrMethods, LongTextsMapAsTheirPieces) {
  // Texts past a mebibyte are handed to ICU in runs; each run must map as it
  // does inside the whole text. The unit's sigmas are final, not final, and
  // final behind a case-ignorable full stop; a space closes every unit, so the
  // lowered text is the lowered unit repeated. Digits in front shift where the
  // first mebibyte ends through every byte of the 16-byte unit.
  const std::string unit = "\u0391\u03a3'\u03a3\u0391 \u03a3\u03a3. ";
  const std::string lowered_unit = "\u03b1\u03c3'\u03c3\u03b1 \u03c3\u03c2. ";
  ASSERT_EQ(unit.size(), 16u);
  // Prefixes of 0 to 15 digits move the mebibyte boundary to every byte offset within a unit,
  // including the middle of a two-byte letter.
  for (std::size_t shift = 0; shift < 16; ++shift) {
    std::string text(shift, '1');
    std::string want = text;
    // The text grows past 2^20 + 64 bytes, so at least one cut falls inside it, and the expected
    // text is built in step.
    while (text.size() < (std::size_t{1} << 20) + 64) {
      text += unit;
      want += lowered_unit;
    }
    const PyResult lower = py_call_method(s(text), "lower", {});
    ASSERT_FALSE(lower.is_error()) << outcome(lower);
    // Comparing with == inside EXPECT_TRUE keeps a failure message to the shift number rather than
    // printing both multi-mebibyte texts.
    EXPECT_TRUE(lower.value().as_str() == want) << "shift " << shift;
  }

  // Without any place to cut, the whole text is one run: the last sigma is
  // final because of letters two mebibytes before it.
  std::string letters;
  // 2^20 alphas of two bytes each: two mebibytes with no space to cut at.
  for (std::size_t k = 0; k < (std::size_t{1} << 20); ++k) letters += "\u0391";
  const PyResult tail = py_call_method(s(letters + "\u03a3"), "lower", {});
  ASSERT_FALSE(tail.is_error()) << outcome(tail);
  const std::string& got = tail.value().as_str();
  // Α to α and Σ to ς each stay two bytes, so the lowered text is as long as the input.
  EXPECT_EQ(got.size(), letters.size() + 2);
  // The last four bytes are α and a final sigma, which the letters long before decided.
  EXPECT_EQ(got.substr(got.size() - 4), "\u03b1\u03c2");
}

TEST(StrMethods, Padding) {
  // zfill keeps a leading sign in front of the zeros. In center, the width's parity decides which
  // side gets the odd fill: width 5 puts two on the left, width 6 puts two on the right. Only the
  // fill's first character is used, and an empty fill means a space. The last limit row needs 2^27
  // two-byte fill characters, 2^28 bytes, plus the receiver's 2 bytes, which is over the limit.
  const Row rows[] = {
      {s("42"), "zfill", {i(5)}, "'00042'"},
      {s("-42"), "zfill", {i(5)}, "'-0042'"},
      {s("+7"), "zfill", {i(3)}, "'+07'"},
      {s("-"), "zfill", {i(3)}, "'-00'"},
      {s("abc"), "zfill", {i(2)}, "'abc'"},
      {s("abc"), "zfill", {i(-1)}, "'abc'"},
      {s(""), "zfill", {i(2)}, "'00'"},
      {s("\u00e9"), "zfill", {i(3)}, "'00\u00e9'"},  // width in characters
      {s("abc"), "zfill", {b(true)}, "'abc'"},
      {s("abc"), "zfill", {}, "!Type(\"zfill\")"},
      {s("abc"), "zfill", {f(5.0)}, kIntRequired},
      {s("ab"), "ljust", {i(4), s("*")}, "'ab**'"},
      {s("ab"), "rjust", {i(4)}, "'  ab'"},
      {s("ab"), "center", {i(5)}, "'  ab '"},
      {s("abc"), "center", {i(6)}, "' abc  '"},
      {s("abc"), "center", {i(4)}, "'abc '"},
      {s("ab"), "center", {i(6), s("xyz")}, "'xxabxx'"},
      {s("ab"), "center", {i(4), s("")}, "' ab '"},
      {s("\u65e5\u672c"), "center", {i(5), s("\u00e9")}, "'\u00e9\u00e9\u65e5\u672c\u00e9'"},
      {s("ab"), "rjust", {i(3), s("\U0001D11E")}, "'\U0001D11Eab'"},
      {s("ab"), "ljust", {i(-3)}, "'ab'"},
      {s("ab"), "ljust", {i(kI64Min)}, "'ab'"},
      {s("ab"), "ljust", {}, "!Type(\"width\")"},
      {s("ab"), "ljust", {i(4), i(1)}, kStrRequired},
      {s("ab"), "ljust", {i(1), i(1)}, kStrRequired},  // the fill is read before the width is compared
      {s("ab"), "center", {pow2(70)}, kBeyond64},
      {s("ab"), "rjust", {none()}, kIntRequired},
      // Widths whose result would pass 2^28 bytes are refused before anything is made.
      {s("ab"), "ljust", {i(std::int64_t{1} << 40)}, kTooLarge},
      {s("ab"), "rjust", {i(kI64Max)}, kTooLarge},
      {s("ab"), "center", {i((std::int64_t{1} << 28) + 1)}, kTooLarge},
      {s("ab"), "zfill", {i((std::int64_t{1} << 28) + 1)}, kTooLarge},
      {s("ab"), "zfill", {i(kI64Max)}, kTooLarge},
      // The limit counts bytes: 2^27 two-byte fill characters are 2^28 bytes on their own.
      {s("ab"), "ljust", {i((std::int64_t{1} << 27) + 2), s("\u00e9")}, kTooLarge},
  };
  run_rows(rows);
  // 999998 euro signs of 3 bytes each, under 3 MB, stay well within the limit, and the length is
  // counted in characters.
  const PyValue wide[] = {i(1000000), s("\u20ac")};
  const PyResult made = py_call_method(s("ab"), "center", wide);
  ASSERT_FALSE(made.is_error());
  EXPECT_EQ(py_str_length(made.value()), 1000000u);
}

TEST(StrMethods, Predicates) {
  // Only ASCII digits count for isdigit here. isupper and islower need at least one alphabetic
  // character and no character of the other case, so an ideograph passes both and "1" passes
  // neither. Every predicate except isascii is False on an empty text.
  const Row rows[] = {
      {s("0123"), "isdigit", {}, "True"},
      {s(""), "isdigit", {}, "False"},
      {s("\u0661\u0662"), "isdigit", {}, "False"},  // Arabic-Indic digits
      {s("\u00b2"), "isdigit", {}, "False"},
      {s("12a"), "isdigit", {}, "False"},
      {s(""), "isascii", {}, "True"},
      {s("a~\x7f"), "isascii", {}, "True"},
      {s("a\u00e9"), "isascii", {}, "False"},
      {s("abc\u00e9\u65e5"), "isalpha", {}, "True"},
      {s("\u00aa"), "isalpha", {}, "True"},
      {s(""), "isalpha", {}, "False"},
      {s("ab1"), "isalpha", {}, "False"},
      {s("ABC1"), "isupper", {}, "True"},
      {s("\u65e5"), "isupper", {}, "True"},  // alphabetic, and no lowercase
      {s("\u65e5"), "islower", {}, "True"},
      {s("1"), "isupper", {}, "False"},
      {s("AbC"), "isupper", {}, "False"},
      {s("\u00c9T\u00c9"), "isupper", {}, "True"},
      {s("abc1"), "islower", {}, "True"},
      {s("\u00aa"), "islower", {}, "True"},
      {s("a\u00c9"), "islower", {}, "False"},
      {s(""), "islower", {}, "False"},
      {s(" \t"), "isspace", {}, "True"},
      {s("\u3000\u2028\u0085"), "isspace", {}, "True"},
      {s("\x1c"), "isspace", {}, "False"},
      {s(""), "isspace", {}, "False"},
  };
  run_rows(rows);
}

TEST(StrMethods, TextResultsAreNewStrs) {
  // Each of these leaves "1 2" as it is, and still gives a new str.
  const PyValue text = s("1 2");
  // None of these changes "1 2": it has no surrounding space and no letters.
  for (const char* name : {"strip", "lower", "upper", "title", "lstrip"}) {
    const PyResult r = py_call_method(text, name, {});
    ASSERT_FALSE(r.is_error());
    // py_is compares identity, so even an unchanged text must come back as a different block.
    EXPECT_FALSE(py_is(r.value(), text)) << name;
    EXPECT_EQ(r.value().as_str(), "1 2") << name;
  }
  const PyValue wide[] = {i(2)};
  // A width of 2 is below the text's length, so ljust also changes nothing, and it still returns a
  // new block.
  EXPECT_FALSE(py_is(py_call_method(text, "ljust", wide).value(), text));
}

// ---- list and tuple ----

TEST(ListMethods, Table) {
  // Lists also answer to set-like names. add appends only when no equal item exists, and 2.0
  // equals 2. discard removes one equal item. update appends each item not yet equal to one
  // present, so (1, 2.0, True) adds only 1. Indices for insert clamp like a slice. pop on an empty
  // list reports Index before converting its argument. count treats 1, 1.0 and True as equal.
  const Row rows[] = {
      {list({i(1), i(2)}), "append", {i(3)}, "None", "[1, 2, 3]"},
      {list({}), "append", {}, "!Type(\"append() missing an argument\")", "[]"},
      {list({i(1)}), "extend", {s("ab")}, "None", "[1, 'a', 'b']"},
      {list({i(1)}), "extend", {dict({{s("k"), i(2)}})}, "None", "[1, 'k']"},
      {list({i(1)}), "extend", {i(5)}, kNotIterable, "[1]"},
      {list({i(1), i(2)}), "insert", {i(-5), i(0)}, "None", "[0, 1, 2]"},
      {list({i(1), i(2)}), "insert", {i(9), i(0)}, "None", "[1, 2, 0]"},
      {list({i(1), i(2)}), "insert", {i(-1), i(0)}, "None", "[1, 0, 2]"},
      {list({i(1), i(2)}), "insert", {i(kI64Min), i(0)}, "None", "[0, 1, 2]"},
      {list({i(1), i(2)}), "insert", {b(true), i(0)}, "None", "[1, 0, 2]"},
      {list({i(1)}), "insert", {i(0)}, "!Type(\"insert() missing an argument\")", "[1]"},
      {list({i(1)}), "insert", {s("a")}, kIntRequired, "[1]"},  // converted before x is looked for
      {list({i(1)}), "insert", {}, "!Type(\"insert() missing an argument\")", "[1]"},
      {list({i(1), i(2), i(3)}), "pop", {}, "3", "[1, 2]"},
      {list({i(1), i(2), i(3)}), "pop", {i(-3)}, "1", "[2, 3]"},
      {list({i(1), i(2), i(3)}), "pop", {i(1)}, "2", "[1, 3]"},
      {list({i(1), i(2), i(3)}), "pop", {i(3)}, "!Index", "[1, 2, 3]"},
      {list({i(1), i(2), i(3)}), "pop", {i(-4)}, "!Index", "[1, 2, 3]"},
      {list({i(1), i(2), i(3)}), "pop", {i(kI64Min)}, "!Index", "[1, 2, 3]"},
      {list({}), "pop", {s("x")}, "!Index", "[]"},
      {list({i(1)}), "pop", {f(1.0)}, kIntRequired, "[1]"},
      {list({i(1)}), "pop", {pow2(70)}, kBeyond64, "[1]"},
      {list({i(3), i(1)}), "popleft", {}, "3", "[1]"},
      {list({}), "popleft", {}, "!Index", "[]"},
      {list({i(1), i(2), i(1)}), "remove", {f(1.0)}, "None", "[2, 1]"},
      {list({i(1)}), "remove", {i(2)}, "!Value(\"list.remove(x): x not in list\")", "[1]"},
      {list({i(1)}), "remove", {}, "!Type(\"remove() missing an argument\")", "[1]"},
      {list({i(1), i(5), i(5)}), "discard", {i(5)}, "None", "[1, 5]"},
      {list({i(1)}), "discard", {i(5)}, "None", "[1]"},
      {list({i(1), i(2)}), "add", {f(2.0)}, "None", "[1, 2]"},
      {list({i(1), i(2)}), "add", {i(3)}, "None", "[1, 2, 3]"},
      {list({}), "update", {list({i(1), i(1), i(2)})}, "None", "[1, 2]"},
      {list({i(2)}), "update", {tuple({i(1), f(2.0), b(true)})}, "None", "[2, 1]"},
      {list({i(1)}), "update", {i(3)}, kNotIterable, "[1]"},
      {list({i(1), i(2)}), "clear", {}, "None", "[]"},
      {list({i(1), i(2)}), "copy", {}, "[1, 2]", "[1, 2]"},
      {list({i(1), i(2), i(3)}), "reverse", {}, "None", "[3, 2, 1]"},
      {list({i(1), i(2)}), "index", {i(2)}, "1"},
      {list({i(1), i(2), i(2)}), "index", {f(2.0)}, "1"},
      {list({i(1), i(2)}), "index", {i(2), i(0), i(1)}, "1"},  // start and end are not read
      {list({i(1), i(2)}), "index", {s("a")}, "!Value(\"'a' is not in list\")"},
      {list({list({i(1)})}), "index", {tuple({i(1)})}, "!Value(\"(1,) is not in list\")"},
      {list({list({i(1)})}), "index", {list({f(1.0)})}, "0"},  // compared structurally
      {list({i(1), f(1.0), b(true), i(2)}), "count", {i(1)}, "3"},
      {list({i(1)}), "count", {}, "!Type(\"count() missing an argument\")"},
  };
  run_rows(rows);
}

TEST(ListMethods, ChangesAreSharedByClones) {
  const PyValue l = list({i(1), i(2)});
  // Copying the handle shares the list block, so the append through l shows through alias.
  const PyValue alias = l;
  const PyValue three[] = {i(3)};
  EXPECT_EQ(outcome(py_call_method(l, "append", three)), "None");
  EXPECT_EQ(repr(alias), "[1, 2, 3]");

  // copy is shallow: a new list holding the same item blocks.
  const PyValue inner = list({i(0)});
  const PyValue outer = list({inner});
  // copy must give a new outer list whose first item is the very block `inner`.
  const PyResult copy = py_call_method(outer, "copy", {});
  ASSERT_FALSE(copy.is_error());
  EXPECT_FALSE(py_is(copy.value(), outer));
  EXPECT_TRUE(py_is(copy.value().list_items()[0], inner));
}

TEST(TupleMethods, Table) {
  // Tuples answer count and index, and index uses the same not-found wording as lists.
  const Row rows[] = {
      {tuple({i(1), i(2), i(1)}), "count", {i(1)}, "2"},
      {tuple({i(1), i(2)}), "index", {i(2)}, "1"},
      {tuple({i(1), i(2)}), "index", {i(3)}, "!Value(\"3 is not in list\")"},
      {tuple({}), "index", {}, "!Type(\"index() missing an argument\")"},
      {tuple({}), "count", {}, "!Type(\"count() missing an argument\")"},
  };
  run_rows(rows);
}

// ---- dict ----

TEST(DictMethods, Table) {
  // Key lookup treats int, float and bool as equal, including inside tuples. pop without a default
  // gives a Key error with the key's repr, and with any default, even None, it returns that
  // default. keys, values and items give lists in insertion order, and update accepts only a dict.
  const Row rows[] = {
      {dict({{s("a"), i(1)}}), "get", {s("a")}, "1"},
      {dict({{s("a"), i(1)}}), "get", {s("b")}, "None"},
      {dict({{s("a"), i(1)}}), "get", {s("b"), i(0)}, "0"},
      {dict({{i(1), s("x")}}), "get", {b(true)}, "'x'"},
      {dict({{i(1), s("x")}}), "get", {f(1.0)}, "'x'"},
      {dict({{tuple({i(1), i(2)}), s("p")}}), "get", {tuple({f(1.0), i(2)})}, "'p'"},
      {dict({}), "get", {}, "!Type(\"get() missing an argument\")"},
      {dict({{s("a"), i(1)}, {s("b"), i(2)}}), "pop", {s("a")}, "1", "{'b': 2}"},
      {dict({{s("a"), i(1)}}), "pop", {s("b")}, "!Key(\"'b'\")", "{'a': 1}"},
      {dict({{s("a"), i(1)}}), "pop", {i(2)}, "!Key(\"2\")", "{'a': 1}"},
      {dict({{s("a"), i(1)}}), "pop", {s("b"), none()}, "None", "{'a': 1}"},
      {dict({{s("a"), i(1)}}), "pop", {}, "!Type(\"pop() missing an argument\")", "{'a': 1}"},
      {dict({{s("b"), i(1)}, {s("a"), i(2)}}), "keys", {}, "['b', 'a']"},
      {dict({{s("b"), i(1)}, {s("a"), i(2)}}), "values", {}, "[1, 2]"},
      {dict({{s("a"), i(1)}}), "items", {}, "[('a', 1)]"},
      {dict({}), "items", {}, "[]"},
      {dict({{s("a"), i(1)}, {s("b"), i(2)}}), "update", {dict({{s("a"), i(3)}, {s("c"), i(4)}})}, "None",
       "{'a': 3, 'b': 2, 'c': 4}"},
      // The stored key stays: an equal key of another kind only replaces the value.
      {dict({{i(1), s("a")}}), "update", {dict({{f(1.0), s("b")}, {b(true), s("c")}})}, "None", "{1: 'c'}"},
      {dict({{s("a"), i(1)}}), "update", {list({tuple({s("b"), i(2)})})},
       "!Unsupported(\"dict.update with a non-dict\")", "{'a': 1}"},
      {dict({{s("a"), i(1)}}), "update", {}, "!Type(\"update() missing an argument\")", "{'a': 1}"},
      {dict({{s("a"), i(1)}}), "copy", {}, "{'a': 1}", "{'a': 1}"},
      {dict({{s("a"), i(1)}}), "clear", {}, "None", "{}"},
  };
  run_rows(rows);
}

TEST(DictMethods, ListsAreTakenNotViewed) {
  const PyValue d = dict({{s("a"), i(1)}});
  const PyResult keys = py_call_method(d, "keys", {});
  const PyResult items = py_call_method(d, "items", {});
  const PyValue pop_b[] = {s("b")};
  const PyValue store[] = {dict({{s("b"), i(2)}})};
  // keys and items were taken before this update; they still show only 'a', so they are lists
  // taken at the time rather than live views.
  ASSERT_EQ(outcome(py_call_method(d, "update", store)), "None");
  EXPECT_EQ(repr(keys.value()), "['a']");
  ASSERT_TRUE(items.value().is_list());
  EXPECT_TRUE(items.value().list_items()[0].is_tuple());
  EXPECT_EQ(repr(items.value()), "[('a', 1)]");
  // Popping 'b' returns 2, which confirms that the update reached d.
  EXPECT_EQ(outcome(py_call_method(d, "pop", pop_b)), "2");
  const PyResult copy = py_call_method(d, "copy", {});
  EXPECT_FALSE(py_is(copy.value(), d));
}

// ---- set ----

TEST(SetMethods, Table) {
  // pop takes the first stored item, so {2, 1} gives 2. union and symmetric_difference keep the
  // receiver's order and append new items in argument order. intersection keeps the receiver's
  // order. The multi-argument forms take several iterables in one call.
  const Row rows[] = {
      {set({i(1)}), "add", {f(1.0)}, "None", "{1}"},
      {set({i(1)}), "add", {i(2)}, "None", "{1, 2}"},
      {set({i(1)}), "add", {}, "!Type(\"add() missing an argument\")", "{1}"},
      {set({i(1), i(2)}), "remove", {f(2.0)}, "None", "{1}"},
      {set({i(1)}), "remove", {i(2)}, "!Key(\"2\")", "{1}"},
      {set({i(1)}), "remove", {s("x")}, "!Key(\"'x'\")", "{1}"},
      {set({i(1)}), "discard", {i(2)}, "None", "{1}"},
      {set({i(1), i(2)}), "discard", {b(true)}, "None", "{2}"},
      {set({i(2), i(1)}), "pop", {}, "2", "{1}"},
      {set({}), "pop", {}, "!Key(\"'pop from an empty set'\")", "set()"},
      {set({i(1)}), "copy", {}, "{1}", "{1}"},
      {set({i(1)}), "clear", {}, "None", "set()"},
      {set({i(1), i(2)}), "union", {list({i(2), i(3)}), tuple({i(4)})}, "{1, 2, 3, 4}", "{1, 2}"},
      {set({i(1), i(2)}), "union", {}, "{1, 2}"},
      {set({i(2)}), "union", {list({i(3), i(1), i(3)})}, "{2, 3, 1}"},
      {set({i(1), i(2)}), "update", {list({i(3), f(1.0)}), s("a")}, "None", "{1, 2, 3, 'a'}"},
      {set({i(1), i(2), i(3)}), "intersection", {list({i(2), i(3)}), list({i(3)})}, "{3}", "{1, 2, 3}"},
      {set({i(3), i(1), i(2)}), "intersection", {list({i(2), i(1)})}, "{1, 2}"},  // in S's order
      {set({i(1), i(2)}), "intersection", {}, "{1, 2}"},
      {set({i(1), i(2), i(3)}), "intersection_update", {list({f(3.0), i(1)})}, "None", "{1, 3}"},
      {set({i(1), i(2), i(3)}), "difference", {list({i(1)}), list({i(3)})}, "{2}", "{1, 2, 3}"},
      {set({i(1), i(2), i(3)}), "difference_update", {list({i(2)})}, "None", "{1, 3}"},
      {set({i(1), i(2)}), "symmetric_difference", {list({i(2), i(3), i(3)})}, "{1, 3}", "{1, 2}"},
      {set({i(1)}), "symmetric_difference", {list({i(4), i(2)}), list({i(9)})}, "{1, 4, 2}"},
      {set({i(1)}), "issubset", {list({i(1), i(2)})}, "True"},
      {set({i(1), i(3)}), "issubset", {list({i(1), i(2)})}, "False"},
      {set({}), "issubset", {list({})}, "True"},
      {set({i(1), i(2)}), "issuperset", {list({})}, "True"},
      {set({i(1), i(2)}), "issuperset", {list({f(2.0), i(1)})}, "True"},
      {set({i(1)}), "issuperset", {list({i(2)})}, "False"},
      {set({i(1)}), "isdisjoint", {list({i(2)})}, "True"},
      {set({i(1)}), "isdisjoint", {list({b(true)})}, "False"},
      {set({i(1)}), "issubset", {}, "!Type(\"issubset() missing an argument\")"},
      {set({i(1)}), "symmetric_difference", {}, "!Type(\"symmetric_difference() missing an argument\")"},
  };
  run_rows(rows);
}

TEST(SetMethods, EveryArgumentIsCollectedFirst) {
  const Row rows[] = {
      // Nothing is added when a later argument fails.
      {set({i(1)}), "update", {list({i(2)}), i(5)}, kNotIterable, "{1}"},
      {set({i(1)}), "intersection_update", {list({}), i(5)}, kNotIterable, "{1}"},
      // Names that read no argument still collect theirs.
      {set({i(1)}), "pop", {i(5)}, kNotIterable, "{1}"},
      {set({i(1)}), "copy", {i(5)}, kNotIterable},
      {set({i(1)}), "clear", {i(5)}, kNotIterable, "{1}"},
      {set({i(1)}), "sort", {i(5)}, kNotIterable},
      // Only the first argument is used by these, but all are collected.
      {set({i(1)}), "issubset", {list({i(1)}), i(5)}, kNotIterable},
      {set({i(1)}), "issubset", {list({i(1)}), list({})}, "True"},
      // add, remove and discard read their argument as it is.
      {set({i(1)}), "add", {i(5)}, "None", "{1, 5}"},
      {set({i(1)}), "discard", {i(5)}, "None", "{1}"},
  };
  run_rows(rows);
}

// ---- all containers ----

TEST(ContainerMethods, AReceiverGivenAsItsOwnArgumentIsReadFirst) {
  struct Case {
    PyValue receiver;
    std::string name;
    std::string want, after;
  };
  // Each method reads its argument before changing the receiver. extend doubles the list once
  // rather than chasing its own growth, list update finds every item already present, and set
  // difference_update with itself empties the set.
  const Case cases[] = {
      {list({i(1), i(2)}), "extend", "None", "[1, 2, 1, 2]"},
      {list({i(1), i(2)}), "update", "None", "[1, 2]"},
      {list({i(1), i(2)}), "count", "0", "[1, 2]"},
      {dict({{s("a"), i(1)}, {s("b"), i(2)}}), "update", "None", "{'a': 1, 'b': 2}"},
      {set({i(1), i(2)}), "update", "None", "{1, 2}"},
      {set({i(1), i(2)}), "intersection_update", "None", "{1, 2}"},
      {set({i(1), i(2)}), "difference_update", "None", "set()"},
      {set({i(1), i(2)}), "symmetric_difference", "set()", "{1, 2}"},
      {set({i(1), i(2)}), "issubset", "True", "{1, 2}"},
  };
  for (const Case& c : cases) {
    const PyValue self[] = {c.receiver};
    EXPECT_EQ(outcome(py_call_method(c.receiver, c.name, self)), c.want) << c.name;
    // The receiver's repr after each call shows what the call did to the shared block.
    EXPECT_EQ(repr(c.receiver), c.after) << c.name;
  }
  // A list that holds itself is compared, not followed forever.
  const PyValue l = list({i(1)});
  const PyValue self[] = {l};
  // After the append, the list holds itself and prints as [1, [...]].
  EXPECT_EQ(outcome(py_call_method(l, "append", self)), "None");
  // Items are compared structurally, never by identity, and a comparison
  // nested too deeply is unequal: the list is not found in itself.
  EXPECT_EQ(outcome(py_call_method(l, "index", self)), "!Value(\"[1, [...]] is not in list\")");
  // Clearing drops the list's reference to itself.
  EXPECT_EQ(outcome(py_call_method(l, "clear", {})), "None");
}

TEST(ContainerMethods, AReceiverInsideTheContainerItChanges) {
  // The receiver is borrowed from the dict's own value slot, which the update
  // overwrites on its first pair; the later pairs must still reach the dict.
  const PyValue d = dict({});
  // Stores d inside itself under 'k'.
  const PyValue self_pair[] = {dict({{s("k"), d}})};
  ASSERT_EQ(outcome(py_call_method(d, "update", self_pair)), "None");
  const PyValue incoming[] = {dict({{s("k"), i(5)}, {s("z"), i(6)}})};
  // d.dict_pairs()[0].second is d reached through its own slot. The expected repr shows that both
  // incoming pairs landed, even though 'k' stopped holding d after the first.
  EXPECT_EQ(outcome(py_call_method(d.dict_pairs()[0].second, "update", incoming)), "None");
  EXPECT_EQ(repr(d), "{'k': 5, 'z': 6}");
}

TEST(ContainerMethods, TakeNoWorkStep) {
  // Only the operators < and <= (and + - * /) count work; methods compare
  // with py_eq alone.
  const PyValue l = list({f(0.5), i(2), py_fraction_new(mpq_class(1, 3)), s("x")});
  const PyValue d = dict({{f(0.5), i(1)}, {i(2), i(2)}});
  const PyValue st = set({i(3), f(0.25)});
  const PyValue x[] = {py_fraction_new(mpq_class(1, 3))};
  const PyValue other[] = {list({f(0.25), i(9)})};
  // Any method that went through ordering or arithmetic would raise this counter between the two
  // reads.
  const std::uint64_t before = work_count();
  // Results are thrown away, because only the counter matters. remove changing l along the way has
  // no effect on the check.
  for (const char* name : {"index", "count", "remove", "discard", "add"}) (void)py_call_method(l, name, x);
  (void)py_call_method(d, "get", x);
  (void)py_call_method(d, "pop", x);
  for (const char* name : {"union", "intersection", "difference", "symmetric_difference", "issubset"}) {
    (void)py_call_method(st, name, other);
  }
  (void)py_call_method(s("a b a"), "count", other);
  EXPECT_EQ(work_count(), before);
}

}  // namespace
}  // namespace merido
