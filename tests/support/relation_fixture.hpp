// What the relation reader tests share: a model pack with every term the
// analysis reads, labels, relations with roles, descriptions, a default with
// "unless" tags, and "requires" and "excludes" situations.
#pragma once

#include <string_view>

#include "engine/core/pack.hpp"
#include "tests/support/search_fixture.hpp"

namespace merido::ask_test {

// Each label maps a phrase to a kind and a role: "final speed" and "speed now" both name the final
// speed, and "top speed" and "top speed now" both name the peak speed that the cruise relation's p
// carries. Free fall needs the tags from "near the ground" and "in a vacuum", and "on the moon"
// rules it out. Its g defaults to 9.80665 m/s^2 unless "on another planet" sets the planet tag.
// "from rest" gives the initial speed a value of 0 m/s, while "standing start" gives only its kind
// and role.
inline constexpr std::string_view kRelationPack = R"({
  "model": "fixture-relation-reader", "version": "1",
  "kinds": {
    "number": {"dim": ["0","0","0","0","0","0","0","0"], "unit": "1"},
    "length": {"dim": ["0","1","0","0","0","0","0","0"], "unit": "m"},
    "time": {"dim": ["0","0","1","0","0","0","0","0"], "unit": "s"},
    "speed": {"dim": ["0","1","-1","0","0","0","0","0"], "unit": "m/s"},
    "acceleration": {"dim": ["0","1","-2","0","0","0","0","0"], "unit": "m/s^2"}
  },
  "labels": {
    "final speed": ["speed", "final"], "initial speed": ["speed", "initial"], "speed": ["speed", "plain"],
    "how far": ["length", "plain"], "fall time": ["time", "plain"],
    "speed now": ["speed", "final"], "top speed": ["speed", "peak"], "top speed now": ["speed", "peak"],
    "launch speed": ["speed", "initial"]
  },
  "terms": {
    "unsupported": ["on average"],
    "sign": ["downward", 7],
    "refine": ["approx", "rough"],
    "context": [{"phrase": "in a vacuum", "tag": "no_air_resistance"}, {"phrase": "near the ground", "tag": "uniform_gravity"},
                {"phrase": "on the moon", "tag": "moon"}, {"phrase": "on another planet", "tag": "planet"},
                {"phrase": "while cruising", "tag": "cruising"}, {"tag": "never"}],
    "kind_tags": {"acceleration": "accelerating", "number": "counted", "nowhere": "lost"},
    "role_default_tags": ["cruising", "moving", "cruising", 3],
    "implied": [{"phrase": "from rest", "kind": "speed", "role": "initial", "value": 0, "unit": "m/s"},
                {"phrase": "standing start", "kind": "speed", "role": "initial"}]
  },
  "relations": [
    {"key": "kinematics", "name": "Uniform acceleration", "equation": "v = u + a t", "order": ["v", "u", "a", "t"],
     "symbols": {"v": {"kind": "speed", "role": "final", "desc": "the final speed"},
                 "u": {"kind": "speed", "role": "initial", "desc": "the initial speed"},
                 "a": {"kind": "acceleration", "desc": "the acceleration"},
                 "t": {"kind": "time", "desc": "the elapsed time"}},
     "forms": {}, "residual_terms": [], "residual_bounded": []},
    {"key": "free_fall", "name": "Free fall", "equation": "d = g t^2 / 2", "order": ["d", "g", "t"],
     "requires": ["uniform_gravity", "no_air_resistance"], "excludes": ["moon"],
     "symbols": {"d": {"kind": "length", "desc": "the distance fallen"},
                 "g": {"kind": "acceleration", "desc": "the gravitational acceleration",
                       "default": {"value": 9.80665, "unit": "m/s^2", "unless": ["planet"]}},
                 "t": {"kind": "time", "desc": "the fall time"}},
     "forms": {}, "residual_terms": [], "residual_bounded": []},
    {"key": "cruise", "name": "Cruise", "equation": "p = 2 m", "order": ["p", "m", "d1", "d2"],
     "symbols": {"p": {"kind": "speed", "role": "peak", "desc": "the top cruising speed"},
                 "m": {"kind": "speed", "role": "mean", "desc": "the mean speed"},
                 "d1": {"kind": "length", "desc": "the first leg"},
                 "d2": {"kind": "length", "desc": "the second leg"}},
     "forms": {}, "residual_terms": [], "residual_bounded": []}
  ],
  "procedures": []
})";

// Goes through fixture_model, which keys the cache by the pack text. Every call therefore returns
// the same model, loaded once and kept for the whole process.
inline const EngineModel& relation_model() { return search_test::fixture_model(kRelationPack); }

}  // namespace merido::ask_test
