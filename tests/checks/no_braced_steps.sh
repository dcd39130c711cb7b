#!/usr/bin/env bash
# The procedures build values from steps only through the frame's builders: a
# std::array or std::initializer_list of values with a TRY step inside keeps
# the items built before a failing step (they are never released).
#   no_braced_steps.sh SOURCE_DIR
cd "$1" || exit 2
if grep -nE 'std::array<PyValue, [0-9]+> *[A-Za-z_]+ *\{[^}]*TRY\(|initializer_list<PyValue>|py_(tuple|list)_new\(\{[^}]*TRY\(' geometry/*/*.cpp; then
  echo "build these values with frame::Values, tuple_of, list_of or result_dict"
  exit 1
fi
