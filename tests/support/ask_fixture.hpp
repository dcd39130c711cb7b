// What the question reader tests share: a small model pack of procedures
// written for the reader's rules, and a reading written as one line.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/ask/procedure_reader.hpp"
#include "engine/ask/value_texts.hpp"
#include "engine/base/json.hpp"
#include "tests/support/search_fixture.hpp"

namespace merido::ask_test {

// Procedures whose outputs are expressions, so that readings solve without a
// dispatcher. "number" and "ratio" are dimensionless, "length" a length.
inline constexpr std::string_view kReaderPack = R"({
  "model": "fixture-reader", "version": "1",
  "kinds": {
    "number": {"dim": ["0","0","0","0","0","0","0","0"], "unit": "1"},
    "length": {"dim": ["0","1","0","0","0","0","0","0"], "unit": "m"},
    "ratio": {"dim": ["0","0","0","0","0","0","0","0"], "unit": "1"}
  },
  "relations": [],
  "procedures": [
    {"key": "line_angle", "name": "Angle of a line", "primary": "angle",
     "inputs": [{"symbol": "normal", "kind": "number", "meaning": "normal vector", "type": "vector"},
                {"symbol": "direction", "kind": "number", "meaning": "direction vector", "type": "vector"}],
     "outputs": [{"symbol": "angle", "kind": "number", "meaning": "angle", "expr": {"n": 1}}]},
    {"key": "grid_loose", "name": "Loose grid", "primary": "s",
     "inputs": [{"symbol": "v", "kind": "number", "meaning": "weights", "type": "vector", "required": false},
                {"symbol": "m", "kind": "number", "meaning": "cells", "type": "matrix"}],
     "outputs": [{"symbol": "s", "kind": "number", "meaning": "sum", "expr": {"n": 1}}]},
    {"key": "grid_strict", "name": "Strict grid", "primary": "s",
     "inputs": [{"symbol": "v", "kind": "number", "meaning": "weights", "type": "vector"},
                {"symbol": "m", "kind": "number", "meaning": "cells", "type": "matrix"}],
     "outputs": [{"symbol": "s", "kind": "number", "meaning": "sum", "expr": {"n": 1}}]},
    {"key": "side_lengths", "name": "Side lengths", "primary": "p",
     "inputs": [{"symbol": "sides", "kind": "number", "meaning": "sides", "type": "vector"}],
     "outputs": [{"symbol": "p", "kind": "number", "meaning": "perimeter", "expr": {"n": 1}}]},
    {"key": "tank", "name": "Tank volume", "primary": "volume",
     "inputs": [{"symbol": "radius", "kind": "length", "meaning": "radius"},
                {"symbol": "height", "kind": "length", "meaning": "height"},
                {"symbol": "count", "kind": "number", "meaning": "count", "type": "integer", "required": false},
                {"symbol": "rate", "kind": "number", "meaning": "fill rate in percent", "required": false},
                {"symbol": "share", "kind": "number", "meaning": "share filled", "required": false},
                {"symbol": "mode", "kind": "number", "meaning": "how it stands", "type": "choice",
                 "choices": ["upright", "lying flat", "flat"], "required": false}],
     "outputs": [{"symbol": "volume", "kind": "number", "meaning": "volume of the tank", "expr": {"n": 1}},
                 {"symbol": "inner_area", "kind": "number", "meaning": "inner surface area", "expr": {"n": 1}}]},
    {"key": "halve", "name": "Half of a number", "primary": "half",
     "inputs": [{"symbol": "x", "kind": "ratio", "meaning": "the number"}],
     "outputs": [{"symbol": "half", "kind": "number", "meaning": "half of the number",
                  "expr": {"*": [{"s": "x"}, {"n": 0.5}]}}],
     "conditions": [{"text": "x > 0", "diff": {"s": "x"}, "op": ">"}]},
    {"key": "circle_area", "name": "Circle area", "primary": "area",
     "inputs": [{"symbol": "r", "kind": "number", "meaning": "radius"}],
     "outputs": [{"symbol": "area", "kind": "number", "meaning": "area of the circle",
                  "expr": {"*": [{"n": 3}, {"s": "r"}, {"s": "r"}]}}]},
    {"key": "circle_rim", "name": "Circle rim", "primary": "rim", "keywords": ["lcm"],
     "inputs": [{"symbol": "r", "kind": "number", "meaning": "radius"}],
     "outputs": [{"symbol": "rim", "kind": "number", "meaning": "rim of the circle",
                  "expr": {"*": [{"n": 6}, {"s": "r"}]}}]}
  ]
})";

// The model that search_test::fixture_model builds from kReaderPack; reader_procedure looks its
// procedures up here, and tests read it directly.
inline const EngineModel& reader_model() { return search_test::fixture_model(kReaderPack); }

// A procedure of the reader fixture; the test fails when it has no `key`.
inline const Capability& reader_procedure(std::string_view key) {
  // find_procedure gives null for a key the pack lacks; the test is then marked failed but goes on
  // running.
  const Capability* found = find_procedure(reader_model().procedures, key);
  if (found == nullptr) ADD_FAILURE() << "no procedure " << key;
  // On a miss it returns the model's first procedure, so the caller still holds a reference it can
  // read. This relies on the procedure list not being empty, which holds for kReaderPack's eight
  // procedures; with this pack the procedure returned is line_angle.
  return found != nullptr ? *found : reader_model().procedures.front();
}

// Joins the texts with " | " between them and nothing at either end: {"a", "b"} gives "a | b", and
// an empty list gives "".
inline std::string join_texts(const std::vector<std::string>& texts) {
  std::string out;
  // The separator depends on whether the output so far is empty, not on the text's position. A
  // leading empty text therefore adds no separator: {"", "b"} gives "b", not " | b".
  for (const std::string& t : texts) out += (out.empty() ? "" : " | ") + t;
  return out;
}

// "inputs a=json b=json; needs ...; doubt ...; unread n; target t".
inline std::string describe(const Reading& reading) {
  // Inputs appear in the order of reading.inputs. Each value goes through input_value_json and
  // then json_write, so a test's expected line must spell the values as their JSON text.
  std::string out = "inputs";
  for (const RequestInput& input : reading.inputs) out += " " + input.name + "=" + json_write(input_value_json(input.value));
  // When the needs or doubt list is empty, only the label remains, as in "; needs ; doubt x".
  // Expected strings have to keep that space before the semicolon.
  out += "; needs " + join_texts(reading.needs);
  out += "; doubt " + join_texts(reading.doubt);
  // unread is written as a plain decimal count, so a reading with nothing left over ends its
  // segment with "unread 0".
  out += "; unread " + std::to_string(reading.unread);
  // A reading with no target is written as "target -", so an absent target can be told apart from
  // any named one in a single compared line.
  out += "; target " + reading.target.value_or("-");
  return out;
}

}  // namespace merido::ask_test
