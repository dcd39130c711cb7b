// A test driver: the replies to the same requests with and without a fault
// planted in the shown values' formulas (solve-json --plant-formula), side by
// side. A SOLVED planted reply may show a shifted value only where the
// capability's own check let it pass (its float test or its relation on the
// exact values, which solve-json --audit --plant-formula writes after the
// reply as " passed check" or " passed relation"): then the shift lies within
// the check's own tolerance. Anything else that let it pass (" passed
// override", " passed none") is a finding: a value no check accepted. A
// difference within rel_diff's own bound (a value near 0, under its absolute
// floor of 1e-9) is no shift; an output listed as one no check reads is
// skipped. Every worked example must be refused with the fault, unless every
// output of its capability is listed or the fault shifts none of them (its
// formulas give no value: a label, a count).
//
//   plant-compare UNCHECKED REQUESTS PLAIN PLANTED [EXAMPLES]
//
// UNCHECKED holds lines "capability output" (# starts a comment); REQUESTS,
// PLAIN and PLANTED hold one request or reply a line, in the same order
// (replies as solve-json --audit writes them). EXAMPLES holds the worked
// examples' requests. Prints each finding (at most 20), the shifted values
// each capability's check accepted within its tolerance, and a summary line;
// exits 1 on a finding, 2 on unreadable input.
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/json.hpp"

namespace {

using merido::JsonValue;

std::optional<std::vector<std::string>> read_lines(const char* path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The JSON object at the start of a reply line (solve-json --audit writes
// " work N residual R" after it).
std::optional<JsonValue> reply_object(const std::string& line) {
  const std::size_t end = line.rfind(" work ");
  auto parsed = merido::json_parse(end == std::string::npos ? line : line.substr(0, end));
  if (parsed.is_error()) return std::nullopt;
  JsonValue v = parsed.release_value();
  if (!v.is_object()) return std::nullopt;
  return v;
}

bool solved(const JsonValue& reply) {
  const JsonValue* o = reply.get("outcome");
  return o && o->is_string() && o->as_string() == "SOLVED";
}

// The reply's outputs by name.
std::map<std::string, const JsonValue*> outputs_of(const JsonValue& reply) {
  std::map<std::string, const JsonValue*> out;
  const JsonValue* values = reply.get("values");
  if (!values || !values->is_array()) return out;
  for (const JsonValue& v : values->as_array()) {
    if (!v.is_array() || v.as_array().size() < 2 || !v.as_array()[0].is_string()) continue;
    out[v.as_array()[0].as_string()] = &v.as_array()[1];
  }
  return out;
}

// Whether two shown values agree up to rel_diff's bound: the same structure,
// each pair of numbers within 1e-9 max(1, |a|, |b|).
bool agree(const JsonValue& a, const JsonValue& b) {
  if (a.is_number() && b.is_number()) {
    const double x = a.number_as_f64().value_or(NAN), y = b.number_as_f64().value_or(NAN);
    if (x == y) return true;
    return std::fabs(x - y) <= 1e-9 * std::fmax(1.0, std::fmax(std::fabs(x), std::fabs(y)));
  }
  if (a.is_array() && b.is_array()) {
    if (a.as_array().size() != b.as_array().size()) return false;
    for (std::size_t i = 0; i < a.as_array().size(); ++i) {
      if (!agree(a.as_array()[i], b.as_array()[i])) return false;
    }
    return true;
  }
  return a == b;
}

std::string key_of(const std::string& request) {
  auto parsed = merido::json_parse(request);
  if (parsed.is_error()) return {};
  const JsonValue v = parsed.release_value();
  const JsonValue* k = v.get("key");
  return k && k->is_string() ? k->as_string() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::cerr << "usage: plant-compare UNCHECKED REQUESTS PLAIN PLANTED [EXAMPLES]\n";
    return 2;
  }
  const auto unchecked_lines = read_lines(argv[1]);
  const auto requests = read_lines(argv[2]);
  const auto plain = read_lines(argv[3]);
  const auto planted = read_lines(argv[4]);
  if (!unchecked_lines || !requests || !plain || !planted || requests->size() != plain->size() ||
      requests->size() != planted->size()) {
    std::cerr << "plant-compare: unreadable or unequal inputs\n";
    return 2;
  }
  std::set<std::pair<std::string, std::string>> unchecked;
  std::map<std::string, std::size_t> listed;
  for (const std::string& line : *unchecked_lines) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string capability, output;
    if (!(words >> capability >> output)) {
      std::cerr << "plant-compare: bad line in the unchecked list: " << line << "\n";
      return 2;
    }
    if (unchecked.emplace(capability, output).second) ++listed[capability];
  }

  std::size_t findings = 0, shifted_shown = 0, refused = 0;
  std::map<std::string, std::size_t> within_tolerance;
  const auto report = [&](const std::string& what, const std::string& request) {
    if (++findings <= 20) std::cout << "  " << what << "\n    request: " << request << "\n";
  };
  for (std::size_t i = 0; i < requests->size(); ++i) {
    const std::optional<JsonValue> p = reply_object((*plain)[i]);
    const std::optional<JsonValue> q = reply_object((*planted)[i]);
    if (!p || !q) {
      report("unreadable reply", (*requests)[i]);
      continue;
    }
    if (!solved(*q)) {
      if (solved(*p)) ++refused;
      continue;
    }
    const std::string key = key_of((*requests)[i]);
    const std::string& line = (*planted)[i];
    const bool by_check = line.ends_with(" passed check") || line.ends_with(" passed relation");
    const auto plain_outputs = outputs_of(*p);
    const auto planted_outputs = outputs_of(*q);
    for (const auto& [name, value] : planted_outputs) {
      const auto it = plain_outputs.find(name);
      const bool same = solved(*p) && it != plain_outputs.end() && agree(*it->second, *value);
      if (same) continue;
      ++shifted_shown;
      if (unchecked.count({key, name}) != 0) continue;
      if (by_check) {
        ++within_tolerance[key + " " + name];
        continue;
      }
      report(key + " " + name + ": a shifted value is shown as SOLVED, passed by no check" +
                 (solved(*p) ? std::string() : std::string(" (refused without the fault)")),
             (*requests)[i]);
    }
  }

  std::size_t examples = 0;
  if (argc == 6) {
    const auto example_requests = read_lines(argv[5]);
    if (!example_requests) {
      std::cerr << "plant-compare: unreadable examples\n";
      return 2;
    }
    // Each worked example's reply with the fault planted, found among the
    // compared requests.
    std::map<std::string, std::size_t> at;
    for (std::size_t i = 0; i < requests->size(); ++i) at.emplace((*requests)[i], i);
    for (const std::string& example : *example_requests) {
      if (example.empty()) continue;
      ++examples;
      const auto it = at.find(example);
      if (it == at.end()) {
        report("a worked example is not among the requests", example);
        continue;
      }
      const std::optional<JsonValue> q = reply_object((*planted)[it->second]);
      if (!q || !solved(*q)) continue;
      const std::string key = key_of(example);
      if (listed[key] == outputs_of(*q).size()) continue;
      // A capability whose formulas give no value (a label, a count) has
      // nothing to shift: its reply is the plain one.
      const std::optional<JsonValue> p = reply_object((*plain)[it->second]);
      if (p && solved(*p)) {
        const auto plain_outputs = outputs_of(*p);
        bool alike = plain_outputs.size() == outputs_of(*q).size();
        for (const auto& [name, value] : outputs_of(*q)) {
          const auto o = plain_outputs.find(name);
          alike = alike && o != plain_outputs.end() && agree(*o->second, *value);
        }
        if (alike) continue;
      }
      report(key + ": the worked example is SOLVED with the fault planted", example);
    }
  }
  for (const auto& [output, count] : within_tolerance)
    std::cout << "  within the check's tolerance: " << output << " " << count << "\n";
  std::cout << "plant-compare: " << requests->size() << " requests, " << examples << " worked examples, "
            << refused << " refused with the fault, " << shifted_shown << " shifted values shown, " << findings
            << " findings\n";
  return findings == 0 ? 0 : 1;
}
