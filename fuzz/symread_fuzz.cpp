// Any bytes through the formula text reader and the expression parser: an
// expression or a message, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/sym/symparse.hpp"
#include "engine/sym/symread.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto e = merido::parse_sym_expr(text);
  // A message is never empty, and what is read holds no zoo or nan.
  if (e.is_error() ? e.error().empty() : merido::sym_contains_undefined(e.value())) {
    std::fputs("the reader gave an empty message or an undefined expression\n", stderr);
    std::abort();
  }
  if (auto tokens = merido::tokenize_expression(text)) {
    auto tree = merido::parse_py_expr(*tokens);
    if (tree) (void)merido::syntax_node_count(**tree);
  }
  return 0;
}
