// Any bytes: the reader must return a value or an error without crashing, and
// whatever it reads must survive a write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/base/json.hpp"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s\nwritten text: %s\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto parsed = merido::json_parse(input);
  if (parsed.is_error()) return 0;
  const merido::JsonValue& value = parsed.value();

  const std::string written = merido::json_write(value);
  auto reparsed = merido::json_parse(written);
  if (reparsed.is_error()) fail(("written text does not parse: " + reparsed.error().text).c_str(), written);
  if (!(reparsed.value() == value)) fail("written text reads as another value", written);
  // Equality does not look at member order; the text does.
  if (merido::json_write(reparsed.value()) != written) fail("writing again changes the text", written);
  return 0;
}
