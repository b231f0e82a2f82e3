#include "auth/identity_stand_in.hpp"

#include "lib/http_client.hpp"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace vantor::test {

namespace {

std::vector<std::string> specs(int port) {
  return {port == 0 ? std::string("identity") : "identity:" + std::to_string(port)};
}

}  // namespace

IdentityStandIn::IdentityStandIn(int port) : services_(specs(port)) {}

json IdentityStandIn::call(const std::string& method, const std::string& path, const std::string& body) const {
  http::Request request;
  request.method = method;
  request.url = base_url() + path;
  if (!body.empty()) {
    request.body = body;
    request.headers.push_back({"Content-Type", "application/json"});
  }
  auto response = http::shared_http_client().send(request);
  if (!response || response->status != 200) throw std::runtime_error("identity stand-in control failed: " + path);
  return json::parse(response->body);
}

void IdentityStandIn::script(const json& queues) const { call("POST", "/__script", queues.dump()); }

void IdentityStandIn::reset() const {
  call("DELETE", "/__script");
  call("DELETE", "/__requests");
}

json IdentityStandIn::requests(std::string_view path) const {
  json out = json::array();
  for (const auto& request : call("GET", "/__requests")) {
    if (request["url"] == path) out.push_back(request);
  }
  return out;
}

void IdentityStandIn::wait_until_held(int count) const {
  // Bounded so a broken test fails instead of hanging; not a time measurement.
  for (int i = 0; i < 2000; ++i) {
    if (call("GET", "/__held")["held"].get<int>() >= count) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  throw std::runtime_error("no request reached the stand-in");
}

void IdentityStandIn::release() const { call("POST", "/__release"); }

}  // namespace vantor::test
