#!/usr/bin/env bash
# Keeps the source tree layered: a file may include its own layer and the
# layers below it, never one above.
#
#   base < runtime = sym < core < search = ask = figures = svg < geometry < desktop
#
# assets/ holds built-in data and stands below everything; tools/, tests/,
# bench/ and fuzz/ may include anything, and no source includes them.
#   layers.sh SOURCE_DIR
cd "$1" || exit 2

rank() {
  case "$1" in
    assets/*) echo 0 ;;
    engine/base/*) echo 1 ;;
    engine/runtime/* | engine/sym/*) echo 2 ;;
    engine/core/*) echo 3 ;;
    engine/search/* | engine/ask/* | engine/figures/* | engine/svg/*) echo 4 ;;
    geometry/frame/* | geometry/topics/* | geometry/model/*) echo 5 ;;
    desktop/app/* | desktop/ui/* | desktop/compute/* | desktop/data/* | desktop/search/* | desktop/math/* | desktop/selftest/*) echo 6 ;;
    *) echo 99 ;;
  esac
}

status=0
while IFS= read -r file; do
  own=$(rank "$file")
  if [[ $own == 99 ]]; then
    echo "$file: not in a layer (add its folder to tests/checks/layers.sh)"
    status=1
    continue
  fi
  while IFS=: read -r line target; do
    target=${target#*\"}
    target=${target%%\"*}
    [[ -f $target ]] || continue # a system header found by name
    theirs=$(rank "$target")
    if ((theirs > own)); then
      echo "$file:$line: includes $target, a higher layer"
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
done < <(find assets engine geometry desktop -name '*.hpp' -o -name '*.cpp' | sort)
exit $status
