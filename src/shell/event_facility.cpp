#include "lib/args.hpp"
#include "shell/application.hpp"
#include "shell/core_facilities.hpp"

#include <algorithm>
#include <cctype>

namespace vantor::shell {

namespace {

class EventFacility : public Facility {
 public:
  explicit EventFacility(App& app) : app_(app) {}
  std::string_view name() const override { return "event"; }

  void handle(FacilityCall call) override { answer(*call.responder, run(call)); }

 private:
  Result<Reply> run(FacilityCall& call) {
    const std::string& command = call.name;
    if (call.command == "listen") {
      auto event = VTRY(event_name(call.args, command));
      auto channel = VTRY(arg<std::uint64_t>(call.args, command, "handler"));
      return Reply(app_.delivery().listen(std::move(event), channel));
    }
    if (call.command == "unlisten") {
      auto event = VTRY(event_name(call.args, command));
      auto id = VTRY(arg<std::uint32_t>(call.args, command, "eventId"));
      app_.delivery().unlisten(event, id);
      return Reply(nullptr);
    }
    if (call.command == "emit" || call.command == "emit_to") {
      // One web view: emitting to a target reaches the same listeners as emitting to all.
      auto event = VTRY(event_name(call.args, command));
      Reply payload = call.args.contains("payload") ? to_reply(call.args["payload"]) : Reply(nullptr);
      app_.events().emit(event, std::move(payload));
      return Reply(nullptr);
    }
    return error("Command {} not found", command);
  }

  static Result<std::string> event_name(const json& args, const std::string& command) {
    auto event = VTRY(arg<std::string>(args, command, "event"));
    if (!valid_event_name(event)) {
      return error("invalid args `event` for command `{}`: Event name must include only alphanumeric characters, "
                   "`-`, `/`, `:` and `_`.",
                   command);
    }
    return event;
  }

  App& app_;
};

}  // namespace

bool valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

std::unique_ptr<Facility> make_event_facility(App& app) { return std::make_unique<EventFacility>(app); }

}  // namespace vantor::shell
