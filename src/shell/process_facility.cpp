#include "lib/args.hpp"
#include "shell/core_facilities.hpp"

#include <climits>

namespace vantor::shell {

namespace {

class ProcessFacility : public Facility {
 public:
  std::string_view name() const override { return "process"; }

  Status setup(FacilityHost& host) override {
    host_ = &host;
    return {};
  }

  void handle(FacilityCall call) override {
    if (call.command == "exit") {
      int code = 0;
      if (call.args.is_object() && call.args.contains("code")) {
        auto value = arg<std::int64_t>(call.args, "plugin:process|exit", "code");
        if (!value.ok()) return call.responder->reject(std::move(value).error().text);
        if (*value < INT_MIN || *value > INT_MAX) return call.responder->reject("exit code out of range");
        code = static_cast<int>(*value);
      }
      host_->exit(code);
    }
    if (call.command == "restart") host_->restart();
    reject_unknown(call);
  }

 private:
  FacilityHost* host_ = nullptr;
};

}  // namespace

std::unique_ptr<Facility> make_process_facility() { return std::make_unique<ProcessFacility>(); }

}  // namespace vantor::shell
