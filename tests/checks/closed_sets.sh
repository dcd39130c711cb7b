#!/usr/bin/env bash
# Keeps closed sets typed past the engine core: above engine/core a closed set
# is its enum, and its text stands only where a reply or a label is written.
# Fails on
#   - an outcome code written as a literal ("SOLVED", "AMBIGUOUS", ...,
#     "NO_SOLUTION"), unless the line writes an enum value's text
#     (`Enum::Value ? "TEXT" : "TEXT"` or `case Enum::Value: return "TEXT";`);
#   - a literal of a closed set compared with == or != (either side): an
#     outcome code, an input type ("choice", "vector", ...), a capability kind
#     ("procedure", "formula") or a reading label ("form", "reader").
# Comments are not read. The core (engine/base, engine/runtime, engine/sym,
# engine/core) reads and writes these texts, and tools/, tests/, bench/ and
# fuzz/ read replies, so none of them is looked at.
#   closed_sets.sh SOURCE_DIR
cd "$1" || exit 2

outcomes='SOLVED|NEEDS_INPUT|INVALID_INPUT|OUT_OF_SCOPE|UNRECOGNIZED_FORMAT|AMBIGUOUS|INTERNAL_ERROR|MISSING_INPUT|NO_SOLUTION'
closed="$outcomes|number|integer|choice|boolean|text|vector|matrix|edges|procedure|formula|form|reader"

files=$(find engine/svg engine/figures engine/search engine/ask geometry desktop \( -name '*.hpp' -o -name '*.cpp' \) |
  sort)

# Each line of code with its comment cut off (a "//" outside a string or
# character literal), as "FILE:LINE:CODE".
code_lines() {
  awk '
    {
      code = ""; quote = ""
      for (i = 1; i <= length($0); i++) {
        c = substr($0, i, 1)
        if (quote != "") {
          code = code c
          if (c == "\\") { i++; code = code substr($0, i, 1); continue }
          if (c == quote) quote = ""
          continue
        }
        if (c == "/" && substr($0, i + 1, 1) == "/") break
        if (c == "\"" || c == "\x27") quote = c
        code = code c
      }
      if (code ~ /[^[:space:]]/) print FILENAME ":" FNR ":" code
    }' "$@"
}

# shellcheck disable=SC2086 # the file names hold no blanks
lines=$(code_lines $files)
status=0

literal=$(grep -E "\"($outcomes)\"" <<<"$lines" |
  grep -vE "[A-Za-z_]+::[A-Za-z_]+ \? \"($outcomes)\" : \"($outcomes)\"|case [A-Za-z_]+::[A-Za-z_]+: return \"($outcomes)\";" || true)
if [[ -n $literal ]]; then
  echo "$literal"
  echo "an outcome past the core is its enum (Outcome, TitledOutcome); write its text only in a reply"
  status=1
fi

compared=$(grep -E "[!=]=[[:space:]]*\"($closed)\"|\"($closed)\"[[:space:]]*[!=]=" <<<"$lines" || true)
if [[ -n $compared ]]; then
  echo "$compared"
  echo "a closed set past the core is compared as its enum (Outcome, InputType, CapabilityKind, ReadingLabel), not as text"
  status=1
fi
exit $status
