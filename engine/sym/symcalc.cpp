#include "engine/sym/symcalc.hpp"

#include "engine/sym/sympow.hpp"

namespace merido {

SymExpr sym_expand(SymExpr e) { return e; }

SymExpr sym_substitute(SymExpr e, const std::vector<std::pair<std::string, SymExpr>>& replacements) {
  switch (e.kind()) {
    case SymKind::Symbol:
      for (const auto& [name, value] : replacements) {
        if (name == e.symbol_name()) return value;
      }
      return e;
    case SymKind::Add:
    case SymKind::Mul: {
      std::vector<SymExpr> items;
      for (const SymExpr& item : e.items()) items.push_back(sym_substitute(item, replacements));
      return e.kind() == SymKind::Add ? sym_sum(std::move(items)) : sym_product(std::move(items));
    }
    case SymKind::Pow:
      return sym_pow(sym_substitute(e.base(), replacements), sym_substitute(e.exponent(), replacements));
    case SymKind::Function:
      return SymExpr::function_node(e.function(), sym_substitute(e.argument(), replacements));
    default:
      return e;
  }
}

}  // namespace merido
