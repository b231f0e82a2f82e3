#pragma once
// Deep links: the current link list (at most one URL here), read by the page with
// "plugin:deep-link|get_current", and the "deep-link://new-url" event. Only a sole argument after
// the program path that parses as a URL of a configured scheme counts.

#include "shell/facility.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantor::shell {

inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

class DeepLinkFacility : public Facility {
 public:
  DeepLinkFacility() = default;

  std::string_view name() const override { return "deep-link"; }
  Status setup(FacilityHost& host) override;
  void handle(FacilityCall call) override;

  // A start's arguments (program path first): when they hold exactly one URL of a configured
  // scheme it becomes the current link and the event is emitted; anything else changes nothing.
  // Answers whether a link was taken.
  bool handle_cli_arguments(const std::vector<std::string>& argv);

  std::vector<std::string> current() const;

  // The link a start's arguments carry, by the rule above.
  static std::optional<std::string> link_in(const std::vector<std::string>& argv,
                                            const std::vector<std::string>& schemes);

 private:
  std::vector<std::string> schemes_;
  EventSink* events_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<std::string> current_;
};

}  // namespace vantor::shell
