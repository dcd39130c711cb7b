#!/usr/bin/env bash
# Keeps the static libraries in one direction: fails on any cycle between
# them, read from CMake's own graph of what each target links (cmake
# --graphviz over the build directory, written into a temporary folder).
#   library_cycles.sh BUILD_DIR [CMAKE]
set -uo pipefail
build=$1
cmake=${2:-cmake}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$cmake" --graphviz="$work/targets.dot" "$build" >"$work/cmake.log" 2>&1; then
  cat "$work/cmake.log"
  echo "library_cycles.sh: cmake could not write the target graph of $build"
  exit 2
fi

# Static libraries are the graph's octagons; each edge's comment names both
# ends ("a -> b": a links b).
declare -A static
while IFS= read -r name; do static[$name]=1; done < <(
  sed -n 's/^ *"node[0-9]*" \[ label = "\([^"]*\)", shape = octagon \];$/\1/p' "$work/targets.dot")
if ((${#static[@]} == 0)); then
  echo "library_cycles.sh: no static library in the target graph of $build"
  exit 2
fi

while read -r from to; do
  [[ -n ${static[$from]+set} && -n ${static[$to]+set} ]] || continue
  echo "$from $to"
done < <(sed -n 's/^ *"node[0-9]*" -> "node[0-9]*".*\/\/ \(.*\) -> \(.*\)$/\1 \2/p' "$work/targets.dot") \
  >"$work/edges"

# tsort orders a graph without cycles and names the libraries of each cycle
# it finds on its error stream.
if ! tsort "$work/edges" >/dev/null 2>"$work/tsort.log"; then
  echo "static libraries that link each other (a cycle):"
  sed -n 's/^tsort: \([^:]*\)$/  \1/p' "$work/tsort.log"
  exit 1
fi
echo "${#static[@]} static libraries, $(wc -l <"$work/edges") links between them, no cycle"
