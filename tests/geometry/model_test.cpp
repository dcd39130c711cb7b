/*
 * Tests the geometry model returned by geometry_model() against the dispatcher table and the
 * bundled JSON assets. Concurrent first calls must all get one shared object, whose identity
 * fields and dispatcher pointer are fixed. Every procedure in the pack must match its dispatcher
 * entry input by input. The descriptor and the model index must name the same capability keys as
 * the pack, and solve must reject unknown keys and fail procedures whose code is not built.
 */
#include "geometry/model.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "assets/model_data.hpp"
#include "engine/engine.hpp"
#include "geometry/dispatch.hpp"

namespace merido {
namespace {

TEST(GeometryModel, LoadsOnceWithTheDispatcher) {
  // Concurrent first callers all get the one model.
  std::vector<const EngineModel*> seen(4, nullptr);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot i of seen, so no two threads write the same element; the
  // joins finish before any slot is read.
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &geometry_model(); });
  for (std::thread& t : threads) t.join();
  // Comparing with a later call checks that every thread saw the same address.
  for (const EngineModel* m : seen) EXPECT_EQ(m, &geometry_model());

  const EngineModel& model = geometry_model();
  EXPECT_EQ(model.model, "geometry");
  EXPECT_EQ(model.distribution, "geometry-merido");
  EXPECT_EQ(model.version, "1.0.3");
  EXPECT_TRUE(model.relations.empty());
  ASSERT_EQ(model.kinds.size(), 1u);
  EXPECT_EQ(model.kinds.at("number").unit, "1");
  EXPECT_TRUE(model.labels.empty());
  EXPECT_EQ(model.dispatcher, &dispatch_capability);
}

TEST(GeometryModel, EveryProcedureHasItsEntry) {
  // The pack and the dispatcher's table name the same inputs in the same
  // order, and an input is optional exactly when the binder has a default.
  const EngineModel& model = geometry_model();
  std::set<std::string> keys;
  for (const Capability& c : model.procedures) {
    SCOPED_TRACE(c.key);
    // insert().second is false for a key already present, so procedure keys must be unique.
    EXPECT_TRUE(keys.insert(c.key).second);
    EXPECT_TRUE(c.native);
    const CapabilityEntry* entry = find_capability_entry(c.key);
    // ASSERT returns from the whole test body, so a missing entry ends the test rather than just
    // this iteration.
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->params().size(), c.inputs.size());
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
      EXPECT_EQ(entry->params()[i].name, c.inputs[i].symbol);
      EXPECT_EQ(entry->params()[i].default_value.has_value(), !c.inputs[i].required);
    }
  }
}

TEST(GeometryModel, DescriptorAndIndexAgreeWithThePack) {
  const EngineModel& model = geometry_model();
  std::set<std::string> pack_keys;
  for (const Capability& c : model.procedures) pack_keys.insert(c.key);

  const JsonValue descriptor = json_parse(geometry_descriptor_text()).release_value();
  EXPECT_EQ(descriptor.get("id")->as_string(), "geometry");
  std::set<std::string> page_keys;
  for (const auto& [key, page] : descriptor.get("caps")->as_object()) page_keys.insert(key);
  EXPECT_EQ(page_keys, pack_keys);
  // Explain keys need only be a subset of the pack keys, while caps must match them exactly.
  for (const auto& [key, explain] : descriptor.get("explain")->as_object()) EXPECT_TRUE(pack_keys.contains(key));

  const JsonValue index = json_parse(model_index_text()).release_value();
  ASSERT_EQ(index.as_array().size(), 1u);
  const JsonValue& entry = index.as_array()[0];
  EXPECT_EQ(entry.get("id")->as_string(), "geometry");
  std::set<std::string> index_keys;
  std::string previous_topic;
  for (const JsonValue& topic : entry.get("topics")->as_array()) {
    const std::string& name = topic.get("name")->as_string();
    // Starting from the empty string, topic names must be nonempty and strictly ascending, and
    // therefore unique.
    EXPECT_LT(previous_topic, name);
    previous_topic = name;
    std::string previous_title;
    for (const JsonValue& cap : topic.get("caps")->as_array()) {
      // Each cap is a [key, title, kind] triple, and its title must equal the descriptor's name
      // for that key.
      const auto& triple = cap.as_array();
      ASSERT_EQ(triple.size(), 3u);
      EXPECT_TRUE(index_keys.insert(triple[0].as_string()).second);
      // Titles restart for each topic and need only be non-decreasing, so equal titles pass.
      EXPECT_LE(previous_title, triple[1].as_string());
      previous_title = triple[1].as_string();
      EXPECT_EQ(descriptor.get("caps")->get(triple[0].as_string())->get("name")->as_string(), triple[1].as_string());
      EXPECT_EQ(triple[2].as_string(), "procedure");
    }
  }
  // Together with the unique inserts, this puts each pack key in exactly one topic.
  EXPECT_EQ(index_keys, pack_keys);
}

TEST(GeometryModel, RequestsReachTheModel) {
  const EngineModel& model = geometry_model();
  EXPECT_EQ(solve(model, "no_such_capability", {}, std::nullopt).message, "unknown capability 'no_such_capability'");
  // A procedure whose code is not in this build computes nothing.
  for (const Capability& c : model.procedures) {
    const CapabilityEntry* entry = find_capability_entry(c.key);
    if (entry == nullptr || entry->built()) continue;
    std::vector<RequestInput> inputs;
    // Every input, required or optional, gets the string "1", so the request names all inputs.
    for (const InputSpec& spec : c.inputs) inputs.push_back({spec.symbol, InputValue{std::string("1")}});
    EXPECT_EQ(solve(model, c.key, inputs, std::nullopt).outcome, kOutcomeInternalError) << c.key;
  }
}

}  // namespace
}  // namespace merido
