#include "shell/http_facility.hpp"

namespace vantor::shell {

namespace {

// Placeholder until the fetch facility is built: every call is refused.
class UnbuiltHttpFacility : public Facility {
 public:
  std::string_view name() const override { return "http"; }
  void handle(FacilityCall call) override { call.responder->reject("http fetch is not available"); }
};

}  // namespace

std::unique_ptr<Facility> make_http_facility() { return std::make_unique<UnbuiltHttpFacility>(); }

}  // namespace vantor::shell
