/*
 * Tests the regex layer end to end: Python-style pattern text is translated into the engine's
 * syntax, compiled into four anchored forms that are kept in a per-thread cache, and then used by
 * search, match and fullmatch, by findall, split and sub, and by the match-object accessors. Most
 * tests are tables, and each row's expected string is either a repr or an error's debug text, so
 * one column covers both success and failure. The cache tests read pattern_cache_size and
 * re_engine_compile_count before and after each step and compare differences, because earlier
 * tests on the same thread leave entries behind. The limit tests check that runaway backtracking
 * and oversized results end in errors, not in hangs or huge allocations.
 */
#include "engine/runtime/pyre.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/runtime/pyrepr.hpp"

namespace merido {
namespace {

// Short constructors that keep the table rows on one line.
PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue s(std::string_view t) { return py_str_new(t); }

// A result is shown as the repr of its value (a match, None, a list, a str) or as its error's
// debug text, so a row's expected string is compared the same way in both cases.
std::string shown(const PyResult& r) {
  if (r.is_error()) return py_error_debug_text(r.error());
  return repr(r.value());
}

// Works for any PyResultOf<T>, so it can serve translate_pattern (text result) and re_compile
// (pattern result) alike. A success is shown as "no error", which makes an unexpected success fail
// the comparison with a readable message.
template <class T>
std::string error_of(const PyResultOf<T>& r) {
  return r.is_error() ? py_error_debug_text(r.error()) : "no error";
}

// Goes through re_compile and therefore through the per-thread cache; it unwraps with MUST, so
// only patterns expected to compile should be passed.
Ref<PyPattern> compiled(std::string_view text) { return MUST(re_compile(text)); }

// Compiles, runs the named mode from pos and shows the outcome: the shortest way to write one
// search row.
std::string search(std::string_view pattern, std::string_view mode, std::string_view text, std::int64_t pos) {
  return shown(py_re_search(*compiled(pattern), mode, s(text), pos));
}

// The first match of a pattern over a text, as a match payload.
PyValue first_match(std::string_view pattern, std::string_view text) {
  // A failed search returns a None value, not an error, so MUST alone would let it through; the
  // EXPECT flags it before callers apply py_match_of.
  PyValue m = MUST(py_re_search(*compiled(pattern), "search", s(text), 0));
  EXPECT_TRUE(m.is_match()) << pattern << " over " << text;
  return m;
}

// ---- translation ----

TEST(ReTranslate, Table) {
  struct Row {
    const char* pattern;
    const char* translated;
  };
  // The rows show the rewrites: '$' outside a class becomes "end, or before one final newline";
  // '\Z' becomes '\z'; a ']' or '[' that is literal inside a class gets escaped; a '{' with a
  // valid body stays, '{,n}' gains a 0, and any other brace is escaped at both ends, its body
  // being translated as ordinary text.
  const Row rows[] = {
      {"a$", "a(?:\\z|(?=\\n\\z))"},
      {"(?m)^a$", "(?m)^a(?:\\z|(?=\\n\\z))"},
      {"x\\Z", "x\\z"},
      {"[\\Z]", "[\\Z]"},
      {"\\$", "\\$"},
      {"[]a]", "[\\]a]"},
      {"[^]]", "[^\\]]"},
      {"[a[b]", "[a\\[b]"},
      {"[$]", "[$]"},
      {"[^$]$", "[^$](?:\\z|(?=\\n\\z))"},
      {"[\\]]$", "[\\]](?:\\z|(?=\\n\\z))"},  // an escaped ']' does not end the class
      {"[{]}", "[{]\\}"},
      {"a{,3}", "a{0,3}"},
      {"a{2,}", "a{2,}"},
      {"a{2}", "a{2}"},
      {"a{2,5}", "a{2,5}"},
      {"a{,}", "a\\{,\\}"},
      {"a{}", "a\\{\\}"},
      {"a{1, 2}", "a\\{1, 2\\}"},
      {"a{x}", "a\\{x\\}"},
      {"a{1,2,3}", "a\\{1,2,3\\}"},
      {"a{3", "a\\{3"},
      {"a{{2}", "a\\{{2}"},  // the first '{' is literal, the second starts a quantifier
      {"a{$}", "a\\{(?:\\z|(?=\\n\\z))\\}"},  // a failed body is translated as text
      {"\\{2}", "\\{2\\}"},
      {"}", "\\}"},
      {"ab\\\\", "ab\\\\"},
      {"\xC3\xA9{2}\\\xC3\xA9", "\xC3\xA9{2}\\\xC3\xA9"},
      {"(?P<n>a)(?P=n)\\1", "(?P<n>a)(?P=n)\\1"},
      {"", ""},
  };
  // Each row must translate without error, and the exact output text is compared.
  for (const Row& row : rows) {
    auto t = translate_pattern(row.pattern);
    ASSERT_FALSE(t.is_error()) << row.pattern;
    EXPECT_EQ(t.value(), row.translated) << row.pattern;
  }
}

TEST(ReTranslate, LoneBackslashAtTheEndFails) {
  // A trailing backslash fails whether it stands alone, after text or inside an unclosed class,
  // and re_compile reports the same text, because translation comes before any engine compile.
  for (const char* pattern : {"ab\\", "\\", "[a\\"}) {
    EXPECT_EQ(error_of(translate_pattern(pattern)), "Other(\"re.error: bad escape (end of pattern)\")") << pattern;
    EXPECT_EQ(error_of(re_compile(pattern)), "Other(\"re.error: bad escape (end of pattern)\")") << pattern;
  }
}

// ---- the four compiled forms ----

TEST(ReCompile, FormTexts) {
  // Wrapping the body in (?:...) before adding \A or \z makes the anchor bind to the whole
  // alternation, not to its first or last branch. FullMatchFrom has only the end anchor, and the
  // fullmatch rows below that start at pos 1 still match.
  EXPECT_EQ(re_form_text("a|b", ReForm::Search), "a|b");
  EXPECT_EQ(re_form_text("a|b", ReForm::Match), "\\A(?:a|b)");
  EXPECT_EQ(re_form_text("a|b", ReForm::FullMatch), "\\A(?:a|b)\\z");
  EXPECT_EQ(re_form_text("a|b", ReForm::FullMatchFrom), "(?:a|b)\\z");
}

TEST(ReCompile, EachFormAnchorsTheWholeAlternation) {
  const Ref<PyPattern> p = compiled("a|ab");
  // All four forms are compiled up front, not on first use.
  ASSERT_TRUE(p->search_re && p->match_re && p->fullmatch_re && p->fullmatch_from_re);
  struct Row {
    const char* mode;
    const char* text;
    std::int64_t pos;
    const char* expected;
  };
  // With 'a|ab', search and match take the first branch, while fullmatch must backtrack into 'ab'
  // because the trailing \z rejects the shorter match.
  const Row rows[] = {
      {"search", "xab", 0, "<re.Match object; span=(1, 2), match='a'>"},
      {"match", "xb", 0, "None"},  // '\A(?:a|ab)': no unanchored 'ab' alternative
      {"match", "ab", 0, "<re.Match object; span=(0, 1), match='a'>"},
      {"fullmatch", "ab", 0, "<re.Match object; span=(0, 2), match='ab'>"},  // backtracks into 'ab'
      {"fullmatch", "xab", 1, "<re.Match object; span=(1, 3), match='ab'>"},
      {"fullmatch", "abab", 0, "None"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(shown(py_re_search(*p, row.mode, s(row.text), row.pos)), row.expected)
        << row.mode << " " << row.text << " pos " << row.pos;
  }
}

TEST(ReCompile, GroupCountAndNames) {
  // Only capturing groups are counted: '(?:y)' and the look-ahead '(?=w)' take no index, so 'z' is
  // group 2, 'v' is group 3 and the count is 3.
  const Ref<PyPattern> p = compiled("(?P<a>x)(?:y)(z)(?=w)(?P<b>v)");
  EXPECT_EQ(p->text, "(?P<a>x)(?:y)(z)(?=w)(?P<b>v)");
  EXPECT_EQ(p->group_count, 3u);
  ASSERT_EQ(p->group_names.size(), 2u);
  EXPECT_EQ(p->group_names[0].name, "a");
  EXPECT_EQ(p->group_names[0].index, 1u);
  EXPECT_EQ(p->group_names[1].name, "b");
  EXPECT_EQ(p->group_names[1].index, 3u);
  // The names are listed by group index, not by name.
  const Ref<PyPattern> q = compiled("(?P<z>a)(?P<m>b)");
  ASSERT_EQ(q->group_names.size(), 2u);
  EXPECT_EQ(q->group_names[0].name, "z");
  EXPECT_EQ(q->group_names[1].name, "m");
  EXPECT_EQ(compiled("abc")->group_count, 0u);
}

TEST(ReCompile, PatternRepr) {
  // The repr shows the original pattern text, not its translation, with the backslash doubled as
  // in a Python string literal.
  EXPECT_EQ(repr(py_pattern_new(compiled("a\\d+$"))), "re.compile('a\\\\d+$')");
}

// ---- the per-thread cache ----

TEST(ReCompile, CacheHitCompilesNothing) {
  // A pattern text no other test uses, so the first compile below is a miss in this thread's
  // cache.
  const std::string text = "cache-hit-(\\d+)";
  const std::size_t cached_before = pattern_cache_size();
  const std::uint64_t compiles_before = re_engine_compile_count();
  const Ref<PyPattern> first = compiled(text);
  EXPECT_EQ(re_engine_compile_count(), compiles_before + 4);  // the four forms
  EXPECT_EQ(pattern_cache_size(), cached_before + 1);
  // One reference is held by the cache entry and one by 'first'; a hit adds one more without
  // compiling.
  EXPECT_EQ(first->refcount(), 2u);  // the cache and this holder

  const Ref<PyPattern> second = compiled(text);
  EXPECT_EQ(second.get(), first.get());
  EXPECT_EQ(re_engine_compile_count(), compiles_before + 4);
  EXPECT_EQ(pattern_cache_size(), cached_before + 1);
  EXPECT_EQ(first->refcount(), 3u);

  // A pattern value shares the cached block too.
  const PyValue value = py_pattern_new(second);
  EXPECT_EQ(&py_pattern_of(value), first.get());
}

TEST(ReCompile, FailedCompileIsNotCached) {
  const std::size_t cached_before = pattern_cache_size();
  const std::uint64_t compiles_before = re_engine_compile_count();
  // The compile count rises by one only, so after the first form fails the other three are not
  // attempted.
  EXPECT_EQ(error_of(re_compile("not-cached(")), "Other(\"re.error: missing closing parenthesis\")");
  EXPECT_EQ(re_engine_compile_count(), compiles_before + 1);  // the search form fails first
  EXPECT_EQ(error_of(re_compile("not-cached(")), "Other(\"re.error: missing closing parenthesis\")");
  EXPECT_EQ(re_engine_compile_count(), compiles_before + 2);  // compiled again
  // A translation failure compiles nothing at all.
  EXPECT_TRUE(re_compile("not-cached\\").is_error());
  EXPECT_EQ(re_engine_compile_count(), compiles_before + 2);
  // Neither the engine failure nor the translation failure left an entry in the cache.
  EXPECT_EQ(pattern_cache_size(), cached_before);
}

TEST(ReCompile, EachThreadHasItsOwnCache) {
  // Compiled on the main thread first, so the worker's result shows whether caches are shared.
  const Ref<PyPattern> here = compiled("per-thread");
  std::size_t there_cache = 0;
  std::uint64_t there_compiles = 0;
  bool same_block = true;
  bool there_matches = false;
  // The lambda writes through references to locals; join() finishes the worker before they are
  // read, so the reads see its writes.
  std::thread worker([&] {
    const Ref<PyPattern> there = compiled("per-thread");
    same_block = there.get() == here.get();
    there_cache = pattern_cache_size();
    there_compiles = re_engine_compile_count();
    there_matches = MUST(py_re_search(*there, "search", s("a per-thread b"), 0)).is_match();
  });
  worker.join();
  EXPECT_FALSE(same_block);
  // Absolute values are possible here: a new thread starts with an empty cache and a compile count
  // of zero, so one pattern gives exactly 1 entry and 4 compiles, which also shows that the
  // compile counter is kept per thread.
  EXPECT_EQ(there_cache, 1u);
  EXPECT_EQ(there_compiles, 4u);
  EXPECT_TRUE(there_matches);
}

TEST(ReCompile, EngineErrorsAreValues) {
  struct Row {
    std::string pattern;
    const char* error;
  };
  // Every engine failure comes back as an Other error whose text starts with "re.error:". The last
  // row nests 300 groups to pass the engine's nesting limit.
  const Row rows[] = {
      {"(", "Other(\"re.error: missing closing parenthesis\")"},
      {"a)", "Other(\"re.error: unmatched closing parenthesis\")"},
      {"[a", "Other(\"re.error: missing terminating ] for character class\")"},
      {"[]", "Other(\"re.error: missing terminating ] for character class\")"},
      {"*a", "Other(\"re.error: quantifier does not follow a repeatable item\")"},
      {"a{3,2}", "Other(\"re.error: numbers out of order in {} quantifier\")"},
      {"(?<=a+)b", "Other(\"re.error: lookbehind assertion is not fixed length\")"},
      {"(?P=nope)", "Other(\"re.error: reference to non-existent subpattern\")"},
      {"\\C", "Other(\"re.error: using \\\\C is disabled by the application\")"},
      {"\xFF", "Other(\"re.error: UTF-8 error: illegal byte (0xfe or 0xff)\")"},
      {std::string(300, '(') + std::string(300, ')'), "Other(\"re.error: parentheses are too deeply nested\")"},
  };
  for (const Row& row : rows) EXPECT_EQ(error_of(re_compile(row.pattern)), row.error) << row.pattern;
}

// ---- search, match and fullmatch ----

TEST(ReSearch, ModesAndPositions) {
  struct Row {
    const char* pattern;
    const char* mode;
    const char* text;
    std::int64_t pos;
    const char* expected;
  };
  // pos rows: match and fullmatch must begin exactly at pos; a pos past the end searches from the
  // end, and a negative pos searches from 0. The text before pos stays visible to anchors, word
  // boundaries and look-behind, so '^b' from pos 1 fails while '(?<=a)b' succeeds.
  const Row rows[] = {
      {"ab", "match", "xab", 0, "None"},
      {"ab", "match", "xab", 1, "<re.Match object; span=(1, 3), match='ab'>"},
      {"ab", "match", "xaab", 1, "None"},  // the match at 2 does not begin at pos
      {"ab", "search", "xaab", 1, "<re.Match object; span=(2, 4), match='ab'>"},
      {"ab", "fullmatch", "xab", 1, "<re.Match object; span=(1, 3), match='ab'>"},
      {"a", "fullmatch", "xab", 1, "None"},
      {"b", "fullmatch", "xab", 1, "None"},  // ends at the end but begins after pos
      {"b", "search", "ab", 99, "None"},     // beyond the end: starts at the end
      {"$", "search", "ab", 99, "<re.Match object; span=(2, 2), match=''>"},
      {"a", "search", "ab", -5, "<re.Match object; span=(0, 1), match='a'>"},
      {"a", "match", "ab", -1, "<re.Match object; span=(0, 1), match='a'>"},
      // The text before pos is seen by '^', '\A', '\b' and look-behind.
      {"^b", "search", "ab", 1, "None"},
      {"\\Ab", "search", "ab", 1, "None"},
      {"\\bb", "search", "ab", 1, "None"},
      {"\\bb", "search", "a b", 2, "<re.Match object; span=(2, 3), match='b'>"},
      {"\\Bb", "search", "ab", 1, "<re.Match object; span=(1, 2), match='b'>"},
      {"(?<=a)b", "search", "ab", 1, "<re.Match object; span=(1, 2), match='b'>"},
      {"(?<!a)b", "search", "ab", 1, "None"},
      {"(?<=a)b", "match", "ab", 1, "<re.Match object; span=(1, 2), match='b'>"},
      {"(?<=a)b", "fullmatch", "ab", 1, "<re.Match object; span=(1, 2), match='b'>"},
      {"(?m)^c", "match", "ab\ncd", 3, "<re.Match object; span=(3, 4), match='c'>"},
      // '$': end of text, or before one final newline, also under (?m).
      {"a$", "search", "a", 0, "<re.Match object; span=(0, 1), match='a'>"},
      {"a$", "search", "a\n", 0, "<re.Match object; span=(0, 1), match='a'>"},
      {"a$", "search", "a\nb", 0, "None"},
      {"(?m)a$", "search", "a\nb", 0, "None"},
      {"x\\Z", "search", "x\n", 0, "None"},
      {"x\\Z", "search", "x", 0, "<re.Match object; span=(0, 1), match='x'>"},
      {"a{,2}", "match", "aaa", 0, "<re.Match object; span=(0, 2), match='aa'>"},
      {"a{,}", "search", "xa{,}", 0, "<re.Match object; span=(1, 5), match='a{,}'>"},
      {"[]a]+", "match", "]a]", 0, "<re.Match object; span=(0, 3), match=']a]'>"},
      // Positions and spans are characters: 'é' is two bytes.
      {"\\d", "search", "\xC3\xA9" "1", 0, "<re.Match object; span=(1, 2), match='1'>"},
      {"a", "match", "\xC3\xA9" "ab", 1, "<re.Match object; span=(1, 2), match='a'>"},
      {"b", "fullmatch", "\xC3\xA9\xC3\xA9" "b", 2, "<re.Match object; span=(2, 3), match='b'>"},
      {"\xC3\xA9", "search", "a\xC3\xA9", 0, "<re.Match object; span=(1, 2), match='\xC3\xA9'>"},
      // Unicode classes and case folding (expected values checked with python3).
      {"\\d", "search", "x\xD9\xA3", 0, "<re.Match object; span=(1, 2), match='\xD9\xA3'>"},
      {"\\w+", "search", "\xC3\xA9" "a_1 ", 0, "<re.Match object; span=(0, 4), match='\xC3\xA9" "a_1'>"},
      {"\\s", "search", "a\xC2\xA0", 0, "<re.Match object; span=(1, 2), match='\xC2\xA0'>"},
      {"(?i)\xC3\x89", "search", "\xC3\xA9", 0, "<re.Match object; span=(0, 1), match='\xC3\xA9'>"},
      {".", "search", "\n\xE2\x82\xAC", 0, "<re.Match object; span=(1, 2), match='\xE2\x82\xAC'>"},
      {"(?m)^$", "search", "a\n", 0, "<re.Match object; span=(2, 2), match=''>"},
  };
  // The failure message names the mode, pattern, text and pos, because many rows share a pattern.
  for (const Row& row : rows) {
    EXPECT_EQ(search(row.pattern, row.mode, row.text, row.pos), row.expected)
        << row.mode << " '" << row.pattern << "' over '" << row.text << "' pos " << row.pos;
  }
}

TEST(ReSearch, MatchHoldsTheSearchedStr) {
  // The subject is kept in a variable so that its object identity can be compared with the match's
  // text.
  const PyValue text = s("key=value");
  const PyValue m = MUST(py_re_search(*compiled("(\\w+)=(\\w+)"), "search", text, 0));
  ASSERT_TRUE(m.is_match());
  EXPECT_EQ(py_match_of(m).text.object(), text.object());  // a reference, not a copy
  // Three spans: group 0 plus the two capturing groups.
  EXPECT_EQ(py_match_of(m).spans.size(), 3u);
}

TEST(ReSearch, BadArguments) {
  // A non-str subject is a Type error, and an unknown mode name is Unsupported with the name shown
  // as an attribute of re.
  EXPECT_EQ(shown(py_re_search(*compiled("a"), "search", i(1), 0)), "Type(\"a str is required\")");
  EXPECT_EQ(shown(py_re_search(*compiled("a"), "fullmatchish", s("a"), 0)), "Unsupported(\"re.fullmatchish\")");
  PyPattern uncompiled;  // a payload made without re.compile
  EXPECT_TRUE(py_re_search(uncompiled, "search", s("a"), 0).is_error());
}

TEST(ReSearch, InvalidUtf8SubjectIsAnError) {
  // An explicit length keeps the two bytes exactly; 0xFF can never occur in valid UTF-8.
  const std::string bad("a\xFF", 2);
  EXPECT_EQ(search("a", "search", bad, 0), "Other(\"re.error: UTF-8 error: illegal byte (0xfe or 0xff)\")");
  // re_all_captures rejects the same subject, so the check on the text is not limited to one entry
  // point.
  EXPECT_TRUE(re_all_captures(*compiled("a"), bad).is_error());
}

// ---- all matches and findall ----

TEST(ReAllCaptures, EmptyMatchesStepOneCharacter) {
  // '' over 'éb': empty matches at bytes 0, 2 and 3, never inside the 'é'.
  const ReCaptures caps = MUST(re_all_captures(*compiled(""), "\xC3\xA9" "b"));
  // ReCaptures is indexed as [match][group], with start and end given in bytes, unlike the
  // character offsets in match reprs.
  ASSERT_EQ(caps.size(), 3u);
  EXPECT_EQ(caps[0][0].start, 0u);
  EXPECT_EQ(caps[1][0].start, 2u);
  EXPECT_EQ(caps[2][0].start, 3u);
  // An empty match where the previous match ended is not reported.
  const ReCaptures words = MUST(re_all_captures(*compiled("\\w*"), "ab cd"));
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0][0].end, 2u);
  EXPECT_EQ(words[1][0].start, 3u);
  ReCaptures moved = MUST(re_all_captures(*compiled("(a)|b"), "ab"));
  // stride is the number of spans per match: group 0 plus the one capturing group.
  EXPECT_EQ(moved.stride, 2u);
}

TEST(ReFindall, Table) {
  struct Row {
    const char* pattern;
    const char* text;
    std::int64_t pos;
    const char* expected;
  };
  // With groups, findall gives a group's text (a tuple when there are several), and a group that
  // did not take part shows as ''. A pos past the end gives [], and a negative pos counts as 0.
  const Row rows[] = {
      // From 0 an empty match right after a match is dropped (so is the final one).
      {"\\w*", "ab cd", 0, "['ab', 'cd']"},
      // From a later position every empty match is kept.
      {"\\w*", "xab cd", 1, "['ab', '', 'cd', '']"},
      {"(a)(b)?", "a ab", 0, "[('a', ''), ('a', 'b')]"},
      {"a(b)?", "a", 0, "['']"},
      {"\\d+", "a1b22c333", 0, "['1', '22', '333']"},
      {"\\d+", "a1b22c333", 3, "['22', '333']"},
      {"\\d+", "a1b22c333", 99, "[]"},
      {"\\d+", "a1b22c333", -3, "['1', '22', '333']"},
      {"", "\xC3\xA9", 0, "['', '']"},
      {"", "a\xC3\xA9", 1, "['', '']"},
      {"x*", "", 0, "['']"},
      {"x*", "a", 1, "['']"},
      {"(?m)^\\w", "ab\ncd\n", 0, "['a', 'c']"},
      {"\\b\\w", "ab cd", 1, "['c']"},  // '\b' sees the 'a' before pos 1
      {"(?P<k>\\w)=(?P<v>\\w)?", "a=1 b=", 0, "[('a', '1'), ('b', '')]"},
      {"\\w", "\xC3\xA9" "a b", 1, "['a', 'b']"},
  };
  // Each row compiles its own pattern, so this also goes through the cache.
  for (const Row& row : rows) {
    EXPECT_EQ(shown(re_findall(*compiled(row.pattern), s(row.text), row.pos)), row.expected)
        << "findall '" << row.pattern << "' over '" << row.text << "' pos " << row.pos;
  }
}

// ---- split ----

TEST(ReSplit, Table) {
  struct Row {
    const char* pattern;
    const char* text;
    std::int64_t maxsplit;
    const char* expected;
  };
  // maxsplit 0, -1 and any value above the number of matches all split at every match; 1 stops
  // after the first. Captured groups are inserted between the pieces, and a group that did not
  // take part is inserted as None.
  const Row rows[] = {
      {",\\s*", "a, b,c", 0, "['a', 'b', 'c']"},
      {",\\s*", "a, b,c", 1, "['a', 'b,c']"},
      {",\\s*", "a, b,c", -1, "['a', 'b', 'c']"},
      {",\\s*", "a, b,c", 9, "['a', 'b', 'c']"},
      {"(,)", "a,b", 0, "['a', ',', 'b']"},
      {"(x)|,", "a,b", 0, "['a', None, 'b']"},
      {"(,)|;", "a,b;c", 0, "['a', ',', 'b', None, 'c']"},
      {",", ",a,", 0, "['', 'a', '']"},
      {"x*", "ab", 0, "['', 'a', 'b', '']"},  // empty matches split too
      {"z", "abc", 0, "['abc']"},
      {"z", "", 0, "['']"},
      {"\xC3\xA9", "a\xC3\xA9" "b\xC3\xA9", 0, "['a', 'b', '']"},
  };
  // The failure message gives the maxsplit, the column the rows vary most.
  for (const Row& row : rows) {
    EXPECT_EQ(shown(re_split(*compiled(row.pattern), s(row.text), row.maxsplit)), row.expected)
        << "split '" << row.pattern << "' over '" << row.text << "' maxsplit " << row.maxsplit;
  }
}

// ---- sub ----

TEST(ReSub, Templates) {
  struct Row {
    const char* pattern;
    const char* tmpl;
    const char* text;
    const char* expected;
  };
  // Template parsing as the rows fix it: '\10' is read as group 10, so '\g<1>0' is the way to
  // write group 1 followed by '0'. '\g<+2>' and '\g<007>' are read as numbers, and a name must
  // exist exactly (case counts). After '\g' any single character is skipped before the name, and a
  // backslash before an unknown ASCII letter is an error, while any other character keeps its
  // backslash.
  const Row rows[] = {
      {"(\\w+)=(\\w+)", "\\2 is \\1", "k=v", "'v is k'"},
      {"(\\w+)=(\\w+)", "\\g<2> is \\g<+2>", "k=v", "'v is v'"},
      {"(\\w+)=(\\w+)", "[\\g<0>|\\0]", "k=v", "'[k=v|k=v]'"},
      {"(\\w+)=(\\w+)", "\\g<1>0", "k=v", "'k0'"},
      {"(\\w+)=(\\w+)", "\\10", "k=v", "Other(\"re.error: invalid group reference 10\")"},
      {"(\\w+)=(\\w+)", "\\3", "k=v", "Other(\"re.error: invalid group reference 3\")"},
      {"(\\w+)=(\\w+)", "\\g<3>", "k=v", "Other(\"re.error: invalid group reference 3\")"},
      {"(\\w+)=(\\w+)", "\\g<007>", "k=v", "Other(\"re.error: invalid group reference 7\")"},
      {"(?P<k>\\w+)=(?P<v>\\w+)", "\\g<v>:\\g<k>", "a=1 b=2", "'1:a 2:b'"},
      {"(?P<k>\\w+)=(?P<v>\\w+)", "\\g<K>", "a=1", "Other(\"re.error: unknown group name 'K'\")"},
      {"(a)", "\\g<>", "a", "Other(\"re.error: unknown group name ''\")"},
      {"(a)", "\\g<+>", "a", "Other(\"re.error: unknown group name '+'\")"},
      {"(a)", "\\g<-5>", "a", "Other(\"re.error: unknown group name '-5'\")"},
      {"(a)", "\\g<99999999999999999999>", "a", "Other(\"re.error: unknown group name '99999999999999999999'\")"},
      {"(a)", "\\g<1", "a", "Other(\"re.error: missing >\")"},
      {"(a)", "\\g", "a", "Other(\"re.error: missing >\")"},
      {"(a)", "\\g>", "a", "Other(\"re.error: missing >\")"},
      {"(?P<n>a)", "\\gXn>", "a", "'a'"},           // the character after the g is not looked at
      {"(?P<n>a)", "\\g\xC3\xA9n>", "a", "'a'"},  // ... even when it is not ASCII
      {"(a)|b", "[\\1]", "ab", "'[a][]'"},         // a group that did not take part is empty
      {"a", "\\q", "a", "Other(\"re.error: bad escape \\\\q\")"},
      {"a", "\\Q", "a", "Other(\"re.error: bad escape \\\\Q\")"},
      {"a", "\\.", "a", "'\\\\.'"},
      {"a", "\\\xC3\xA9", "a", "'\\\\\xC3\xA9'"},
      {"a", "x\\", "a", "'x\\\\'"},
      {"a", "\\\\", "a", "'\\\\'"},
      {"a", "\\a\\f\\n\\r\\t\\v", "a", "'\\x07\\x0c\\n\\r\\t\\x0b'"},
      {"\xC3\xA9", "[\\0]", "a\xC3\xA9" "b", "'a[\xC3\xA9]b'"},
      {"", "-", "ab", "'-a-b-'"},
      {"x*", "-", "abc", "'-a-b-c-'"},
      {"z", "\\q", "abc", "'abc'"},  // template errors show only when something matches
  };
  // Both the template and the text are passed as str values.
  for (const Row& row : rows) {
    EXPECT_EQ(shown(re_sub(*compiled(row.pattern), s(row.tmpl), s(row.text))), row.expected)
        << "sub '" << row.pattern << "' with '" << row.tmpl << "' over '" << row.text << "'";
  }
}

TEST(ReSub, ExpandTemplateForOneMatch) {
  // The first match of '(?P<x>\d)(\d)' over "a12" is "12", so '\2\g<x>\g<0>' expands to "2" + "1"
  // + "12" = "2112".
  const PyValue m = first_match("(?P<x>\\d)(\\d)", "a12");
  EXPECT_EQ(MUST(expand_template("\\2\\g<x>\\g<0>", py_match_of(m))), "2112");
  // Group 9 is checked against the pattern's groups, and the call fails even though a match is at
  // hand.
  EXPECT_EQ(error_of(expand_template("\\9", py_match_of(m))), "Other(\"re.error: invalid group reference 9\")");
}

TEST(ReSub, CallableReplacements) {
  const Ref<PyPattern> p = compiled("(a)|b");
  std::vector<std::string> seen;
  // Records each match it receives and returns the match's span tuple; sub turns that non-str
  // return into text, which gives "(1, 2)".
  const PyValue spans = py_function_new([&](std::span<const PyValue> args) -> PyResult {
    EXPECT_EQ(args.size(), 1u);
    EXPECT_TRUE(args[0].is_match());
    seen.push_back(repr(args[0]));
    return re_match_span(py_match_of(args[0]));
  });
  // In "xaéb" 'a' is at character 1 and 'b' at character 3 (byte 4), so the spans shown are
  // character offsets.
  EXPECT_EQ(shown(re_sub(*p, spans, s("xa\xC3\xA9" "b"))), "'x(1, 2)\xC3\xA9(3, 4)'");  // checked with python3
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], "<re.Match object; span=(3, 4), match='b'>");

  // An int return is turned into its text, "5", once for each match.
  const PyValue five = py_function_new([](std::span<const PyValue>) -> PyResult { return i(5); });
  EXPECT_EQ(shown(re_sub(*compiled("\\d+"), five, s("a12b3"))), "'a5b5'");

  // For the match 'b', group 1 did not take part and returns None, which is inserted as the text
  // "None".
  const PyValue group1 = py_function_new([](std::span<const PyValue> args) -> PyResult {
    return re_group_value(py_match_of(args[0]), i(1));
  });
  EXPECT_EQ(shown(re_sub(*p, group1, s("ab"))), "'aNone'");  // str of None

  int calls = 0;
  const PyValue failing = py_function_new([&](std::span<const PyValue>) -> PyResult {
    ++calls;
    return PyError::value("stop");
  });
  // After the first call fails, its error is returned and no text is produced for the other
  // matches.
  EXPECT_EQ(shown(re_sub(*p, failing, s("aab"))), "Value(\"stop\")");
  EXPECT_EQ(calls, 1);  // the first error is returned at once
}

TEST(ReSub, CallableThatUsesReItself) {
  // The function runs other searches while the substitution is going on.
  const PyValue inner = py_function_new([](std::span<const PyValue> args) -> PyResult {
    const PyValue word = TRY(re_group_value(py_match_of(args[0]), i(0)));
    const PyValue digit = TRY(py_re_search(*compiled("(\\d)"), "search", word, 0));
    if (digit.is_none()) return s("-");
    return re_group_value(py_match_of(digit), i(1));
  });
  // The words "ab1c", "de" and "f9" give their first digit, "-" for no digit, and "9" in turn; the
  // spaces are kept.
  EXPECT_EQ(shown(re_sub(*compiled("\\w+"), inner, s("ab1c de f9"))), "'1 - 9'");
}

TEST(ReSub, ReplOfAnotherKind) {
  const Ref<PyPattern> p = compiled("a");
  // When nothing matches, the kind of repl is never checked and the text comes back unchanged.
  EXPECT_EQ(shown(re_sub(*p, i(1), s("xyz"))), "'xyz'");
  EXPECT_EQ(shown(re_sub(*p, i(1), s("xaz"))), "Type(\"repl must be a str or a function\")");
  // A default PyValue is rejected just like an int.
  EXPECT_EQ(shown(re_sub(*p, PyValue(), s("a"))), "Type(\"repl must be a str or a function\")");
}

TEST(ReSub, ResultTooLargeForMemoryIsRefused) {
  // 64 copies of a 4 MiB match pass the 256 MiB bound on a result.
  std::string tmpl;
  // 65 references to group 0; with one 4 MiB match the result would be 65 x 4 MiB = 260 MiB.
  for (int k = 0; k < 65; ++k) tmpl += "\\0";
  const PyValue text = s(std::string(std::size_t{1} << 22, 'a'));
  // 2^22 bytes of 'a' form a single match of 'a+'.
  EXPECT_EQ(shown(re_sub(*compiled("a+"), s(tmpl), text)), "Unsupported(\"a repetition too large for memory\")");
}

// ---- match objects ----

TEST(ReMatch, GroupsOfAlternatives) {
  // Over "b" the second branch matches, so group 1 did not take part and group 2 is 'b'.
  const PyValue value = first_match("(a)|(b)", "b");
  const PyMatch& m = py_match_of(value);
  EXPECT_EQ(shown(re_match_groups(m)), "(None, 'b')");
  // The default argument of groups replaces only the None entries.
  EXPECT_EQ(shown(re_match_groups(m, s("-"))), "('-', 'b')");
  const PyValue one = i(1);
  // A group that did not take part gives -1 for start and end, and (-1, -1) for its span.
  EXPECT_EQ(shown(re_match_start(m, &one)), "-1");
  EXPECT_EQ(shown(re_match_end(m, &one)), "-1");
  EXPECT_EQ(shown(re_match_span(m, &one)), "(-1, -1)");
  EXPECT_EQ(shown(re_group_value(m, one)), "None");
  // Index errors come from a group number past the count, a negative number, an unknown name, and
  // float or bool keys alike.
  EXPECT_EQ(shown(re_group_value(m, i(3))), "Index");
  EXPECT_EQ(shown(re_group_value(m, i(-1))), "Index");
  EXPECT_EQ(shown(re_group_value(m, s("x"))), "Index");
  EXPECT_EQ(shown(re_group_value(m, PyValue::from_float(1.0))), "Index");
  EXPECT_EQ(shown(re_group_value(m, PyValue::from_bool(true))), "Index");
  const PyValue keys[] = {i(0), i(2)};
  EXPECT_EQ(shown(re_match_group(m, keys)), "('b', 'b')");
  const PyValue bad_keys[] = {i(0), i(7), s("x")};
  // One bad key among several fails the whole call instead of giving a partial tuple.
  EXPECT_EQ(shown(re_match_group(m, bad_keys)), "Index");
  // No keys means group 0.
  EXPECT_EQ(shown(re_match_group(m, {})), "'b'");
  // A pattern without groups gives an empty tuple.
  EXPECT_EQ(shown(re_match_groups(py_match_of(first_match("b", "b")))), "()");
}

TEST(ReMatch, OffsetsAreCharacters) {
  // 'aéññb': the group 'ññ' stands at bytes 3..7, characters 2..4 (checked with python3).
  const PyValue value = first_match("(?P<n>\xC3\xB1+)(x)?", "a\xC3\xA9\xC3\xB1\xC3\xB1" "b");
  const PyMatch& m = py_match_of(value);
  // Stored spans are byte offsets; the accessors below turn them into character offsets.
  EXPECT_EQ(m.spans[1].start, 3u);
  EXPECT_EQ(m.spans[1].end, 7u);
  const PyValue name = s("n");
  const PyValue two = i(2);
  EXPECT_EQ(shown(re_match_start(m)), "2");
  EXPECT_EQ(shown(re_match_end(m)), "4");
  EXPECT_EQ(shown(re_match_span(m)), "(2, 4)");
  EXPECT_EQ(shown(re_match_span(m, &name)), "(2, 4)");
  // Group 2 did not take part, hence -1.
  EXPECT_EQ(shown(re_match_start(m, &two)), "-1");
  EXPECT_EQ(shown(re_group_value(m, name)), "'\xC3\xB1\xC3\xB1'");
  EXPECT_EQ(shown(re_match_groups(m)), "('\xC3\xB1\xC3\xB1', None)");
  EXPECT_EQ(repr(value), "<re.Match object; span=(2, 4), match='\xC3\xB1\xC3\xB1'>");
  // str of a match is the same text as its repr.
  EXPECT_EQ(py_to_str(value), repr(value));
  // A multibyte match after one ASCII character gives the span (1, 2), in characters.
  EXPECT_EQ(repr(first_match("\xC3\xA9", "a\xC3\xA9")), "<re.Match object; span=(1, 2), match='\xC3\xA9'>");
}

TEST(ReMatch, MethodsByName) {
  // Over "x=" group 2 is optional and does not take part, while group 'k' (1) is 'x'.
  const PyValue value = first_match("(?P<k>\\w)=(\\w)?", "x=");
  const PyMatch& m = py_match_of(value);
  struct Row {
    const char* name;
    std::vector<PyValue> args;
    const char* expected;
  };
  // Dispatch by method name: extra arguments to start are ignored, a bad group gives Index, and
  // expand and unknown names, which are case sensitive, are Unsupported with the name shown.
  const Row rows[] = {
      {"group", {}, "'x='"},
      {"group", {s("k")}, "'x'"},
      {"group", {i(1), i(2)}, "('x', None)"},
      {"groups", {}, "('x', None)"},
      {"groups", {s("")}, "('x', '')"},
      {"start", {}, "0"},
      {"start", {i(2)}, "-1"},
      {"start", {i(1), s("ignored")}, "0"},
      {"end", {}, "2"},
      {"end", {s("k")}, "1"},
      {"span", {}, "(0, 2)"},
      {"span", {i(9)}, "Index"},
      {"end", {s("zz")}, "Index"},
      {"expand", {}, "Unsupported(\"Match.expand\")"},
      {"Group", {}, "Unsupported(\"Match.Group\")"},
  };
  for (const Row& row : rows) {
    // The message includes the argument count, because several rows share a method name.
    EXPECT_EQ(shown(py_match_method(m, row.name, row.args)), row.expected) << row.name << " " << row.args.size();
  }
}

// ---- limits ----

TEST(ReLimits, CatastrophicBacktrackingEndsWithAnError) {
  // Without the limit each of these would take about 2^40 steps.
  const std::string text = std::string(40, 'a') + "b";
  // The limit applies to all three modes, and to a search from a later pos as well.
  EXPECT_EQ(search("(a+)+$", "search", text, 0), "Other(\"re.error: match limit exceeded\")");
  EXPECT_EQ(search("(a+)+$", "match", text, 3), "Other(\"re.error: match limit exceeded\")");
  EXPECT_EQ(search("(a+)+$", "fullmatch", text, 0), "Other(\"re.error: match limit exceeded\")");
  const Ref<PyPattern> later = compiled("x|(a+)+$");  // the first match is fine, the second search fails
  const PyValue bad = s("x" + text);
  // findall, split and sub all return the limit error even though the first match 'x' succeeded,
  // because the error on the next search is passed on instead of stopping early with a partial
  // result.
  EXPECT_EQ(shown(re_findall(*later, bad, 0)), "Other(\"re.error: match limit exceeded\")");
  EXPECT_EQ(shown(re_findall(*later, bad, 1)), "Other(\"re.error: match limit exceeded\")");
  EXPECT_EQ(shown(re_split(*later, bad, 0)), "Other(\"re.error: match limit exceeded\")");
  int calls = 0;
  // Counts calls to show when replacements start relative to the search.
  const PyValue count = py_function_new([&](std::span<const PyValue>) -> PyResult {
    ++calls;
    return s("");
  });
  EXPECT_EQ(shown(re_sub(*later, count, bad)), "Other(\"re.error: match limit exceeded\")");
  EXPECT_EQ(calls, 0);  // every match is found before the first replacement
}

TEST(ReLimits, TheLimitIsOneMillionSteps) {
  // Each 'a' doubles the engine's steps: 17 of them take 589,822 steps and 18
  // take 1,179,646 (counted by bisecting the engine's own limit).
  EXPECT_EQ(search("(a+)+$", "search", std::string(17, 'a') + "b", 0), "None");
  // With 18 'a's the step count passes one million, so the search ends with the limit error, while
  // 17 ends in a normal None.
  EXPECT_EQ(search("(a+)+$", "search", std::string(18, 'a') + "b", 0), "Other(\"re.error: match limit exceeded\")");
}

TEST(ReLimits, BacktrackingMemoryIsBounded) {
  // Every group of every repetition keeps a backtracking frame with room for
  // 500 groups: 50 repetitions fit in the heap limit, 200 (about 1.2 GB) do not.
  std::string groups;
  // 500 empty capturing groups inside the repeated body make every repetition's backtracking frame
  // large.
  for (int k = 0; k < 500; ++k) groups += "()";
  // The 'c' before 'd' makes every repetition fail, so the search ends up matching only the 'd'.
  const Ref<PyPattern> p = compiled("(?:b" + groups + ")*d");
  // After 50 'b's and the 'c', the 'd' is at character 51.
  EXPECT_EQ(shown(py_re_search(*p, "search", s(std::string(50, 'b') + "cd"), 0)),
            "<re.Match object; span=(51, 52), match='d'>");
  EXPECT_EQ(shown(py_re_search(*p, "search", s(std::string(200, 'b') + "cd"), 0)),
            "Other(\"re.error: heap limit exceeded\")");
}

TEST(ReLimits, LongTextsWithinTheLimits) {
  // 200000 characters: a simple repetition and a plain substitution over a long text stay within
  // both limits.
  const std::string text(200000, 'a');
  // The repeated group consumes one character per step, and the whole text matches without
  // reaching the step or heap limit.
  EXPECT_EQ(search("(?:a|b)*$", "fullmatch", text, 0), "<re.Match object; span=(0, 200000), match='" + text + "'>");
  // Each of the 200000 single-character matches is replaced, and the result stays far below the
  // size bound on a result.
  EXPECT_EQ(shown(re_sub(*compiled("a"), s("b"), s(text))), "'" + std::string(200000, 'b') + "'");
}

}  // namespace
}  // namespace merido
