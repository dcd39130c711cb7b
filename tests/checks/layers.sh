#!/usr/bin/env bash
# Keeps the source tree layered: a file may include its own folder and the
# folders ranked below it, never one ranked above. The ranks are strict, one
# folder each, except the runtime and the symbolic algebra, which are one
# layer (runtime values include symbolic values):
#
#   assets < engine/base < engine/runtime = engine/sym < engine/core
#     < engine/svg < engine/figures < engine/search < engine/ask
#     < geometry/frame < geometry/topics < geometry/model
#     < desktop/data < desktop/math < desktop/compute < desktop/search
#     < desktop/ui < desktop/app/pages < desktop/selftest < desktop/app
#
# assets/ holds built-in data and stands below everything; tools/, tests/,
# bench/ and fuzz/ may include anything, and no source includes them.
#   layers.sh SOURCE_DIR
cd "$1" || exit 2

# The folders from the bottom up; one line is one rank. A file belongs to the
# longest folder that holds it (desktop/app/pages before desktop/app).
order=(
  "assets"
  "engine/base"
  "engine/runtime engine/sym"
  "engine/core"
  "engine/svg"
  "engine/figures"
  "engine/search"
  "engine/ask"
  "geometry/frame"
  "geometry/topics"
  "geometry/model"
  "desktop/data"
  "desktop/math"
  "desktop/compute"
  "desktop/search"
  "desktop/ui"
  "desktop/app/pages"
  "desktop/selftest"
  "desktop/app"
)

declare -A rank_of
for ((r = 0; r < ${#order[@]}; ++r)); do
  for folder in ${order[r]}; do rank_of[$folder]=$r; done
done

# The rank and folder of a file into `rank` and `folder`; both empty outside
# every folder. Set in place, since a subshell per include is slow.
place() {
  local dir=${1%/*}
  rank= folder=
  while :; do
    if [[ -n ${rank_of[$dir]+set} ]]; then
      rank=${rank_of[$dir]} folder=$dir
      return
    fi
    [[ $dir == */* ]] || return
    dir=${dir%/*}
  done
}

status=0
while IFS= read -r file; do
  place "$file"
  own=$rank own_folder=$folder
  if [[ -z $own ]]; then
    echo "$file: not in a layer (add its folder to tests/checks/layers.sh)"
    status=1
    continue
  fi
  while IFS=: read -r line target; do
    target=${target#*\"}
    target=${target%%\"*}
    [[ -f $target ]] || continue # a system header found by name
    place "$target"
    if [[ -z $rank ]] || ((rank > own)); then
      echo "$file:$line: includes $target; ${folder:-its folder} stands above $own_folder"
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
done < <(find assets engine geometry desktop -name '*.hpp' -o -name '*.cpp' | sort)
exit $status
