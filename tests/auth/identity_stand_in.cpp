#include "auth/identity_stand_in.hpp"

#include <stdexcept>

namespace vantor::test {

namespace {

std::vector<std::string> specs(int port) {
  return {port == 0 ? std::string("identity") : "identity:" + std::to_string(port)};
}

}  // namespace

IdentityStandIn::IdentityStandIn(int port) : services_(specs(port)) {}

void IdentityStandIn::script(const json& queues) const { services_.call("identity", "POST", "/__script", queues); }

void IdentityStandIn::reset() const {
  services_.call("identity", "DELETE", "/__script");
  services_.clear_requests("identity");
}

json IdentityStandIn::requests(std::string_view path) const {
  json out = json::array();
  for (const auto& request : services_.requests("identity")) {
    if (request["url"] == path) out.push_back(request);
  }
  return out;
}

void IdentityStandIn::wait_until_held(int count) const {
  if (!eventually([&] { return services_.call("identity", "GET", "/__held")["held"].get<int>() >= count; },
                  std::chrono::seconds(10))) {
    throw std::runtime_error("no request reached the stand-in");
  }
}

void IdentityStandIn::release() const { services_.call("identity", "POST", "/__release"); }

}  // namespace vantor::test
