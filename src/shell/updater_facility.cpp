#include "shell/updater_facility.hpp"

namespace vantor::shell {

namespace {

// Placeholder until the updater is built: every call is refused.
class UnbuiltUpdaterFacility : public Facility {
 public:
  std::string_view name() const override { return "updater"; }
  void handle(FacilityCall call) override { call.responder->reject("updates are not available"); }
};

}  // namespace

std::unique_ptr<Facility> make_updater_facility() { return std::make_unique<UnbuiltUpdaterFacility>(); }

}  // namespace vantor::shell
