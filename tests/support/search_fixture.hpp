// What the search and question reader tests share: a small model pack with one
// relation and two procedures, and models loaded from pack texts that live for
// the whole test process.
//
// The word index cache knows a model by its address; a model that lives as
// long as the process never lets a later model at the same address pass for
// it, so every test loads its packs through `fixture_model`.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/core/pack.hpp"

namespace merido::search_test {

// One relation (no family: topic "formulas"), a procedure with a topic and a
// procedure without one (topic "other"). "area" occurs in all three entries.
inline constexpr std::string_view kFixturePack = R"({
  "model": "fixture-search", "version": "1",
  "kinds": {
    "number": {"dim": ["0","0","0","0","0","0","0","0"], "unit": "1"},
    "length": {"dim": ["0","1","0","0","0","0","0","0"], "unit": "m"},
    "voltage": {"dim": ["1","2","-3","-1","0","0","0","0"], "unit": "V"},
    "current": {"dim": ["0","0","0","1","0","0","0","0"], "unit": "A"},
    "resistance": {"dim": ["1","2","-3","-2","0","0","0","0"], "unit": "ohm"}
  },
  "relations": [
    {"key": "ohm_law", "name": "Ohm's law", "equation": "V = I·R", "lhs": "V",
     "assumptions": ["uniform wire area"],
     "examples": ["A resistor carries 2 A at 10 V."],
     "order": ["V", "I", "R"],
     "symbols": {"V": {"kind": "voltage", "desc": "the voltage"},
                 "I": {"kind": "current"},
                 "R": {"kind": "resistance", "desc": "the resistance"}},
     "forms": {}, "residual_terms": [], "residual_bounded": []}
  ],
  "procedures": [
    {"key": "circle_measures", "name": "Circle measures", "topic": "plane_figures",
     "method": "A = pi r^2", "primary": "area",
     "keywords": ["disc", "round \u00e9clair"],
     "inputs": [{"symbol": "R", "kind": "length", "meaning": "radius of the circle"}],
     "outputs": [{"symbol": "area", "meaning": "area of the circle"},
                 {"symbol": "circumference", "meaning": "perimeter"}],
     "templates": ["Circle of radius {in:R} centred at x."],
     "questions": ["What is the area of a circle with radius 3?"]},
    {"key": "rect_area", "name": "Rectangle area", "method": "A = w h", "primary": "A",
     "keywords": ["axis-aligned box", "itself"],
     "inputs": [{"symbol": "w", "kind": "length", "meaning": "width", "type": "integer"},
                {"symbol": "h", "kind": "length", "meaning": "height", "type": "", "required": false}],
     "outputs": [{"symbol": "A", "meaning": "area"}],
     "templates": [],
     "questions": ["Area of a 3 by 4 rectangle."]}
  ]
})";

// The model of `pack`, loaded on first use and kept until the process ends.
inline const EngineModel& fixture_model(std::string_view pack) {
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<EngineModel>, std::less<>> models;
  std::lock_guard<std::mutex> hold(lock);
  auto found = models.find(pack);
  if (found == models.end()) {
    auto model = std::make_unique<EngineModel>(MUST(load_model_pack(pack)));
    found = models.emplace(std::string(pack), std::move(model)).first;
  }
  return *found->second;
}

}  // namespace merido::search_test
