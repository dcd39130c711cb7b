// Prints the engine request of every worked example, one a line, in the
// model's procedure order: the capability's form filled with its example, as
// the window sends it. Its output feeds figures-json and solve-json when
// their replies for all the examples are compared between two runs.
#include <iostream>
#include <optional>

#include "desktop/compute/request_runner.hpp"
#include "desktop/data/forms.hpp"
#include "geometry/model/model.hpp"

int main() {
  using namespace merido;
  for (const Capability& capability : geometry_model().procedures) {
    const std::optional<CapabilityForm> form = capability_form(capability.key);
    if (!form) {
      std::cerr << "example-requests: no form for " << capability.key << "\n";
      return 1;
    }
    std::cout << engine_request_text(*form) << '\n';
  }
  return 0;
}
