// The symbolic driver's request, read from one line and answered as one
// compact JSON line. Shared by the driver (tools/sym-json) and its fuzz target.
//
// A request names a value, then optionally an operation on it:
//   {"expr": TEXT}             driver text: integers are ints, floats floats,
//                              pi and E the constants, zoo (and oo, the same
//                              unsigned infinity) and nan the module's complex
//                              infinity and undefined value, as they print;
//                              other names symbols,
//                              f(...) the symbolic module's f, + - * / ** and
//                              unary minus the runtime's operators
//   {"text": TEXT}             the formula reader on a str, as S gives it
//   {"call": NAME, "args": [...]}   the symbolic module's function NAME
//   ... "op": OP, "args": [...]     a method name, an operator "+" "-" "*" "/"
//                              "**" (the value on the left), "float" or "json";
//                              after "call" its "args" are the call's and the
//                              operation takes none (driver text reaches every
//                              function as well: {"expr": "Poly(x, x)", ...})
// An argument is driver text (a JSON string), a list (an array), {"str": T},
// {"float": T} (float of the str T) or {"dict": [[KEY, VALUE], ...]}.
// The reply: {"type": ..., "repr": ...} (type "json" for op json), a runtime
// error {"error": KIND, "message": ...}, or for a line that is no such
// request {"error": "request", "message": ...}.
#pragma once

#include <string>

namespace merido {

// The reply to one request line (any text: a line that is no request gets a
// request error).
std::string answer_sym_request(const std::string& line);

}  // namespace merido
