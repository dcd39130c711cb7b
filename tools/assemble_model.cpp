// Assembles the model data at build time.
//
//   assemble-model MODEL_JSON OUT_DIR CAPABILITY_JSON...
//
// Reads the model's top-level fields and one file per capability and writes
// into OUT_DIR the model pack, the descriptor and the index of models as
// compact JSON (geometry_pack.json, geometry_descriptor.json, model_index.json)
// and model_data.cpp, which compiles the three texts into the program.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/json.hpp"

namespace {

using merido::JsonObject;
using merido::JsonValue;

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "assemble-model: " << message << "\n";
  std::exit(1);
}

JsonValue read_json(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  auto parsed = merido::json_parse(text.str());
  if (parsed.is_error()) fail(path.string() + ": " + parsed.error().text);
  return parsed.release_value();
}

const JsonValue& member(const JsonValue& object, std::string_view name, const std::string& where) {
  const JsonValue* found = object.is_object() ? object.get(name) : nullptr;
  if (found == nullptr) fail(where + ": no member \"" + std::string(name) + "\"");
  return *found;
}

const std::string& text_member(const JsonValue& object, std::string_view name, const std::string& where) {
  const JsonValue& v = member(object, name, where);
  if (!v.is_string()) fail(where + ": \"" + std::string(name) + "\" is not a string");
  return v.as_string();
}

struct CapabilityFile {
  std::string key;
  std::string topic;
  std::string title;
  JsonValue procedure;
  std::vector<JsonValue> forms;
  JsonValue page;
  std::optional<JsonValue> explain;
};

CapabilityFile read_capability(const std::filesystem::path& path, const std::set<std::string>& topics) {
  const std::string where = path.filename().string();
  const JsonValue file = read_json(path);
  CapabilityFile cap;
  cap.key = text_member(file, "key", where);
  if (path.stem().string() != cap.key) fail(where + ": the key is \"" + cap.key + "\"");
  cap.topic = text_member(file, "topic", where);
  if (!topics.contains(cap.topic)) fail(where + ": unknown topic \"" + cap.topic + "\"");
  cap.procedure = member(file, "procedure", where);
  if (text_member(cap.procedure, "key", where + " procedure") != cap.key) fail(where + ": procedure key differs");
  const JsonValue& forms = member(file, "forms", where);
  if (!forms.is_array()) fail(where + ": \"forms\" is not a list");
  cap.forms = forms.as_array();
  cap.page = member(file, "page", where);
  cap.title = text_member(cap.page, "name", where + " page");
  if (const JsonValue* explain = file.get("explain")) cap.explain = *explain;
  return cap;
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) fail("cannot write " + path.string());
}

std::string cpp_literal(const std::string& text, const std::string& name) {
  const std::string delimiter = "merido_data";
  if (text.find(")" + delimiter + "\"") != std::string::npos) fail(name + " holds the literal's delimiter");
  // Raw literals are cut into pieces well below any compiler's limit on one
  // string literal; adjacent literals are concatenated.
  std::string out;
  constexpr std::size_t kPiece = 16000;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.size(), at + kPiece);
    // Never split a UTF-8 sequence.
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    out += "    R\"" + delimiter + "(" + text.substr(at, end - at) + ")" + delimiter + "\"\n";
    at = end;
  }
  if (text.empty()) out += "    \"\"\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) fail("usage: assemble-model MODEL_JSON OUT_DIR CAPABILITY_JSON...");
  const JsonValue model = read_json(argv[1]);
  const std::filesystem::path out_dir = argv[2];

  std::vector<std::string> topic_order;
  for (const JsonValue& t : member(model, "topics", "model.json").as_array()) topic_order.push_back(t.as_string());
  const std::set<std::string> topics(topic_order.begin(), topic_order.end());

  std::vector<CapabilityFile> caps;
  for (int i = 3; i < argc; ++i) caps.push_back(read_capability(argv[i], topics));
  std::sort(caps.begin(), caps.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  for (std::size_t i = 1; i < caps.size(); ++i) {
    if (caps[i].key == caps[i - 1].key) fail("two files for " + caps[i].key);
  }

  // The model pack: its top-level fields with the procedures and forms in key order.
  JsonObject pack;
  const JsonValue& pack_fields = member(model, "pack", "model.json");
  std::vector<JsonValue> procedures;
  std::vector<JsonValue> forms;
  for (const CapabilityFile& cap : caps) {
    procedures.push_back(cap.procedure);
    forms.insert(forms.end(), cap.forms.begin(), cap.forms.end());
  }
  for (const char* name : {"distribution", "forms", "kinds", "labels", "model", "procedures", "relations", "skipped",
                           "terms", "version"}) {
    if (std::string_view(name) == "forms") {
      pack.insert(name, JsonValue::array(forms));
    } else if (std::string_view(name) == "procedures") {
      pack.insert(name, JsonValue::array(procedures));
    } else {
      pack.insert(name, member(pack_fields, name, "model.json pack"));
    }
  }
  const std::string pack_text = merido::json_write(JsonValue::object(std::move(pack)));

  // Topics in their order, each with its capabilities by title.
  const JsonValue& index_fields = member(model, "index", "model.json");
  std::vector<JsonValue> descriptor_topics;
  std::vector<JsonValue> index_topics;
  JsonObject descriptor_caps;
  for (const std::string& topic : topic_order) {
    std::vector<const CapabilityFile*> members;
    for (const CapabilityFile& cap : caps) {
      if (cap.topic == topic) members.push_back(&cap);
    }
    if (members.empty()) continue;
    std::stable_sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->title < b->title; });
    std::vector<JsonValue> keys;
    std::vector<JsonValue> entries;
    for (const CapabilityFile* cap : members) {
      keys.push_back(JsonValue::string(cap->key));
      entries.push_back(JsonValue::array(
          {JsonValue::string(cap->key), JsonValue::string(cap->title), JsonValue::string("procedure")}));
      descriptor_caps.insert(cap->key, cap->page);
    }
    JsonObject d;
    d.insert("name", JsonValue::string(topic));
    d.insert("caps", JsonValue::array(std::move(keys)));
    descriptor_topics.push_back(JsonValue::object(std::move(d)));
    JsonObject t;
    t.insert("name", JsonValue::string(topic));
    t.insert("caps", JsonValue::array(std::move(entries)));
    index_topics.push_back(JsonValue::object(std::move(t)));
  }

  // The descriptor: explanations by key.
  const JsonValue& descriptor_fields = member(model, "descriptor", "model.json");
  JsonObject descriptor;
  descriptor.insert("id", member(descriptor_fields, "id", "model.json descriptor"));
  descriptor.insert("dist", member(descriptor_fields, "dist", "model.json descriptor"));
  descriptor.insert("display", member(descriptor_fields, "display", "model.json descriptor"));
  descriptor.insert("field", member(index_fields, "field", "model.json index"));
  descriptor.insert("summary", member(index_fields, "summary", "model.json index"));
  descriptor.insert("version", member(descriptor_fields, "version", "model.json descriptor"));
  descriptor.insert("topics", JsonValue::array(descriptor_topics));
  descriptor.insert("caps", JsonValue::object(std::move(descriptor_caps)));
  JsonObject explain;
  for (const CapabilityFile& cap : caps) {
    if (cap.explain) explain.insert(cap.key, *cap.explain);
  }
  descriptor.insert("explain", JsonValue::object(std::move(explain)));
  const std::string descriptor_text = merido::json_write(JsonValue::object(std::move(descriptor)));

  // The index of models: the served model's entry, topics by name.
  std::sort(index_topics.begin(), index_topics.end(), [](const JsonValue& a, const JsonValue& b) {
    return a.get("name")->as_string() < b.get("name")->as_string();
  });
  JsonObject entry;
  for (const char* name : {"id", "display", "field", "summary", "version"}) {
    entry.insert(name, member(index_fields, name, "model.json index"));
  }
  entry.insert("topics", JsonValue::array(std::move(index_topics)));
  const std::string index_text = merido::json_write(JsonValue::array({JsonValue::object(std::move(entry))}));

  std::filesystem::create_directories(out_dir);
  write_text(out_dir / "geometry_pack.json", pack_text);
  write_text(out_dir / "geometry_descriptor.json", descriptor_text);
  write_text(out_dir / "model_index.json", index_text);
  std::string cpp = "// Generated by assemble-model from assets/; do not edit.\n#include \"assets/model_data.hpp\"\n\n";
  cpp += "namespace merido {\n\nnamespace {\n\n";
  cpp += "constexpr char kPack[] =\n" + cpp_literal(pack_text, "the pack") + ";\n\n";
  cpp += "constexpr char kDescriptor[] =\n" + cpp_literal(descriptor_text, "the descriptor") + ";\n\n";
  cpp += "constexpr char kIndex[] =\n" + cpp_literal(index_text, "the index") + ";\n\n";
  cpp += "}  // namespace\n\n";
  cpp += "std::string_view geometry_pack_text() { return {kPack, sizeof kPack - 1}; }\n";
  cpp += "std::string_view geometry_descriptor_text() { return {kDescriptor, sizeof kDescriptor - 1}; }\n";
  cpp += "std::string_view model_index_text() { return {kIndex, sizeof kIndex - 1}; }\n\n";
  cpp += "}  // namespace merido\n";
  write_text(out_dir / "model_data.cpp", cpp);
  return 0;
}
