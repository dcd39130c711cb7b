/*
 * Checks the geometry model from loading to answers: geometry_model() returns one shared
 * EngineModel, and solve(model, key, inputs, nullopt) routes a request through its dispatcher to
 * an Answer. The tests compare the model's procedures with the dispatcher's table, with the
 * bundled descriptor and index JSON, and with fixed counts of the bundled data. Finally they run
 * every worked example and every form recorded as solved. The JSON texts are parsed again in each
 * test, and the model is only read, never changed.
 */
#include "geometry/model/model.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "assets/model_data.hpp"
#include "engine/core/solve.hpp"
#include "geometry/model/dispatch.hpp"

namespace merido {
namespace {

TEST(GeometryModel, LoadsOnceWithTheDispatcher) {
  // Concurrent first callers all get the one model.
  std::vector<const EngineModel*> seen(4, nullptr);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot i, so no two threads write the same element. The joins
  // below come before any slot is read.
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &geometry_model(); });
  for (std::thread& t : threads) t.join();
  for (const EngineModel* m : seen) EXPECT_EQ(m, &geometry_model());

  const EngineModel& model = geometry_model();
  EXPECT_EQ(model.model, "geometry");
  EXPECT_EQ(model.distribution, "geometry-merido");
  EXPECT_EQ(model.version, "1.0.3");
  EXPECT_TRUE(model.relations.empty());
  ASSERT_EQ(model.kinds.size(), 1u);
  EXPECT_EQ(model.kinds.at("number").unit, "1");
  EXPECT_TRUE(model.labels.empty());
  // The dispatcher is compared by address, so the model must hold dispatch_capability itself, not
  // a wrapper around it.
  EXPECT_EQ(model.dispatcher, &dispatch_capability);
}

TEST(GeometryModel, EveryProcedureHasItsEntry) {
  // The pack and the dispatcher's table name the same inputs in the same
  // order, and an input is optional exactly when the binder has a default.
  const EngineModel& model = geometry_model();
  std::set<std::string> keys;
  for (const Capability& c : model.procedures) {
    SCOPED_TRACE(c.key);
    EXPECT_TRUE(keys.insert(c.key).second);
    EXPECT_TRUE(c.native);
    const CapabilityEntry* entry = find_capability_entry(c.key);
    ASSERT_NE(entry, nullptr);
    // This is an ASSERT, not an EXPECT, because the loop below indexes both lists by i. A size
    // mismatch must stop here before an out-of-range read.
    ASSERT_EQ(entry->params().size(), c.inputs.size());
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
      EXPECT_EQ(entry->params()[i].name, c.inputs[i].symbol);
      // A default on the binder side must match a not-required input in the pack. Per the counts
      // checked later, that is 208 inputs with 200 required, so exactly 8 defaults.
      EXPECT_EQ(entry->params()[i].default_value.has_value(), !c.inputs[i].required);
    }
  }
}

TEST(GeometryModel, DescriptorAndIndexAgreeWithThePack) {
  const EngineModel& model = geometry_model();
  std::set<std::string> pack_keys;
  for (const Capability& c : model.procedures) pack_keys.insert(c.key);

  // The descriptor's "caps" keys must equal the pack's keys exactly. "explain" may cover only a
  // subset (73 of the 76 keys, per the count test), so it is only checked for keys the pack lacks.
  const JsonValue descriptor = json_parse(geometry_descriptor_text()).release_value();
  EXPECT_EQ(descriptor.get("id")->as_string(), "geometry");
  std::set<std::string> page_keys;
  for (const auto& [key, page] : descriptor.get("caps")->as_object()) page_keys.insert(key);
  EXPECT_EQ(page_keys, pack_keys);
  for (const auto& [key, explain] : descriptor.get("explain")->as_object()) EXPECT_TRUE(pack_keys.contains(key));

  const JsonValue index = json_parse(model_index_text()).release_value();
  ASSERT_EQ(index.as_array().size(), 1u);
  const JsonValue& entry = index.as_array()[0];
  EXPECT_EQ(entry.get("id")->as_string(), "geometry");
  std::set<std::string> index_keys;
  std::string previous_topic;
  for (const JsonValue& topic : entry.get("topics")->as_array()) {
    const std::string& name = topic.get("name")->as_string();
    // Topic names must strictly increase. The first comparison is against the empty string, which
    // passes for any non-empty name.
    EXPECT_LT(previous_topic, name);
    previous_topic = name;
    std::string previous_title;
    for (const JsonValue& cap : topic.get("caps")->as_array()) {
      const auto& triple = cap.as_array();
      ASSERT_EQ(triple.size(), 3u);
      // Each cap row is a triple [key, title, kind]. A key may appear only once across all topics,
      // and its title must equal the descriptor's "name" for that key.
      EXPECT_TRUE(index_keys.insert(triple[0].as_string()).second);
      // Titles only need to be non-decreasing, so equal titles may sit side by side.
      // previous_title is reset per topic, so order is checked only within a topic.
      EXPECT_LE(previous_title, triple[1].as_string());
      previous_title = triple[1].as_string();
      EXPECT_EQ(descriptor.get("caps")->get(triple[0].as_string())->get("name")->as_string(), triple[1].as_string());
      EXPECT_EQ(triple[2].as_string(), "procedure");
    }
  }
  // Together with page_keys above, this makes the pack, the descriptor and the index name the same
  // set of capabilities.
  EXPECT_EQ(index_keys, pack_keys);
}

TEST(GeometryModel, RequestsReachTheModel) {
  const EngineModel& model = geometry_model();
  // An unknown key is answered by solve with this message, before any table lookup.
  EXPECT_EQ(solve(model, "no_such_capability", {}, std::nullopt).message, "unknown capability 'no_such_capability'");
  // A procedure whose code is not in this build computes nothing.
  for (const Capability& c : model.procedures) {
    const CapabilityEntry* entry = find_capability_entry(c.key);
    // Keys missing from the table are skipped here; the earlier test already fails on them.
    if (entry == nullptr || entry->built()) continue;
    std::vector<RequestInput> inputs;
    // Every input gets the text "1", so no missing-input refusal can happen before the entry is
    // reached. An entry without built code must then give InternalError.
    for (const InputSpec& spec : c.inputs) inputs.push_back({spec.symbol, InputValue{std::string("1")}});
    EXPECT_EQ(solve(model, c.key, inputs, std::nullopt).outcome, Outcome::InternalError) << c.key;
  }
}


TEST(GeometryModel, TheBundledDataIsComplete) {
  // The whole model: every capability with its inputs, documented questions,
  // page and explanations.
  const EngineModel& model = geometry_model();
  EXPECT_EQ(model.procedures.size(), 76u);
  std::map<std::string, int> types;
  int inputs = 0;
  int required = 0;
  for (const Capability& c : model.procedures) {
    for (const InputSpec& spec : c.inputs) {
      ++inputs;
      required += spec.required ? 1 : 0;
      ++types[std::string(input_type_text(spec))];
    }
  }
  EXPECT_EQ(inputs, 208);
  // The input types add up to the same total: 1 + 3 + 167 + 37 = 208.
  EXPECT_EQ(required, 200);
  EXPECT_EQ(types, (std::map<std::string, int>{{"choice", 1}, {"integer", 3}, {"number", 167}, {"vector", 37}}));
  std::map<std::string, int> outcomes;
  for (const JsonValue& form : model.forms) ++outcomes[form.get("outcome")->as_string()];
  EXPECT_EQ(model.forms.size(), 228u);
  // The outcome counts sum to the 228 forms: 38 + 21 + 3 + 166. The 166 SOLVED forms are the count
  // the last test must reach.
  EXPECT_EQ(outcomes, (std::map<std::string, int>{
                          {"INVALID_INPUT", 38}, {"NEEDS_INPUT", 21}, {"OUT_OF_SCOPE", 3}, {"SOLVED", 166}}));

  const JsonValue descriptor = json_parse(geometry_descriptor_text()).release_value();
  const JsonObject& caps = descriptor.get("caps")->as_object();
  EXPECT_EQ(caps.size(), 76u);
  EXPECT_EQ(descriptor.get("explain")->as_object().size(), 73u);
  std::map<std::string, int> runs;
  int conditions = 0, cond_math_records = 0, cond_math_entries = 0, cond_math_null = 0, outputs = 0, examples = 0;
  for (const auto& [key, page] : caps) {
    // Runs in each page's "eq" are tallied by the number text of their second element. The three
    // tallies total 573.
    for (const JsonValue& run : page.get("eq")->as_array()) ++runs[run.as_array()[1].number_text()];
    conditions += static_cast<int>(page.get("conditions")->as_array().size());
    // "cond_math" is optional: only 32 pages carry it. A null entry inside it is still counted as
    // an entry.
    if (const JsonValue* cm = page.get("cond_math")) {
      ++cond_math_records;
      for (const JsonValue& entry : cm->as_array()) {
        ++cond_math_entries;
        cond_math_null += entry.is_null() ? 1 : 0;
      }
    }
    outputs += static_cast<int>(page.get("outputs")->as_array().size());
    examples += static_cast<int>(page.get("example")->as_object().size());
    EXPECT_FALSE(page.get("question")->as_string().empty()) << key;
    EXPECT_EQ(page.get("math")->as_array()[0].as_string(), "g") << key;
  }
  EXPECT_EQ(runs, (std::map<std::string, int>{{"0", 313}, {"1", 109}, {"2", 151}}));
  EXPECT_EQ(conditions, 139);
  EXPECT_EQ(cond_math_records, 32);
  EXPECT_EQ(cond_math_entries, 57);
  EXPECT_EQ(cond_math_null, 17);
  EXPECT_EQ(outputs, 220);
  EXPECT_EQ(examples, 202);

  const JsonValue index = json_parse(model_index_text()).release_value();
  std::map<std::string, int> topics;
  for (const JsonValue& topic : index.as_array()[0].get("topics")->as_array()) {
    topics[topic.get("name")->as_string()] = static_cast<int>(topic.get("caps")->as_array().size());
  }
  EXPECT_EQ(topics, (std::map<std::string, int>{{"Computational geometry", 12},
                                                {"Conic sections", 2},
                                                {"Coordinate geometry", 11},
                                                {"Curves", 4},
                                                {"Plane figures", 10},
                                                {"Polygons", 7},
                                                {"Polyhedra", 1},
                                                {"Solid coordinate geometry", 8},
                                                {"Solid geometry", 2},
                                                {"Solids", 10},
                                                {"Spherical geometry", 3},
                                                {"Surfaces", 2},
                                                {"Transformations", 4}}));
}

TEST(GeometryModel, EveryWorkedExampleIsSolved) {
  // The descriptor's worked example of every capability, as the form sends it.
  const EngineModel& model = geometry_model();
  const JsonValue descriptor = json_parse(geometry_descriptor_text()).release_value();
  for (const auto& [key, page] : descriptor.get("caps")->as_object()) {
    std::vector<RequestInput> inputs;
    for (const auto& [name, value] : page.get("example")->as_object()) {
      // Each example value is an array whose first element is the input's text, as the form sends
      // it.
      inputs.push_back({name, InputValue{value.as_array()[0].as_string()}});
    }
    const Answer answer = solve(model, key, inputs, std::nullopt);
    EXPECT_EQ(answer.outcome, Outcome::Solved) << key << ": " << answer.message;
  }
}

TEST(GeometryModel, EverySolvedFormIsSolved) {
  // Each documented question that the pack records as answered, with the
  // inputs it reads. (Its checks are rewordings that the question reader must
  // read to their values; some of those values are refused, by design.)
  const EngineModel& model = geometry_model();
  int solved = 0;
  for (const JsonValue& form : model.forms) {
    // Comparing with outcome_text keeps this filter on the same text that the outcome counts above
    // were made from.
    if (form.get("outcome")->as_string() != outcome_text(Outcome::Solved)) continue;
    const std::string& key = form.get("key")->as_string();
    // This holds a single pointer: each form is read once, with its "inputs" object.
    const std::vector<const JsonValue*> readings{form.get("inputs")};
    for (const JsonValue* reading : readings) {
      std::vector<RequestInput> inputs;
      for (const auto& [name, value] : reading->as_object()) {
        // A list input travels as the text of its numbers, as the form sends it.
        if (value.is_array()) {
          std::string text;
          for (const JsonValue& x : value.as_array()) text += (text.empty() ? "" : " ") + json_write(x);
          inputs.push_back({name, InputValue{text}});
        } else {
          inputs.push_back({name, input_from_json(value)});
        }
      }
      // A form with no inputs is skipped and counted as neither solved nor failed. The total of
      // 166 therefore also requires every recorded solved form to have inputs.
      if (inputs.empty()) continue;
      const Answer answer = solve(model, key, inputs, std::nullopt);
      if (answer.outcome == Outcome::Solved) ++solved;
      else ADD_FAILURE() << key << " " << json_write(*reading) << ": " << outcome_text(answer.outcome) << " " << answer.message;
    }
  }
  EXPECT_EQ(solved, 166);
}

}  // namespace
}  // namespace merido
