// The page's identity chain, server linking, loadout manifests and the directory, run by the
// page's real modules through the shell's real HTTP fetch (its allow list and its credential
// rules) against the loopback stand-ins, with the refresh token in the real keyring.

#include "page_it/page_session.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantor::page_it {
namespace {

const json kXboxUserAuthBody = json::parse(R"({
  "Properties": {"AuthMethod": "RPS", "SiteName": "127.0.0.1", "RpsTicket": "d=ms-at"},
  "RelyingParty": "http://auth.xboxlive.com", "TokenType": "JWT"})");
const json kXstsBody = json::parse(R"({
  "Properties": {"SandboxId": "RETAIL", "UserTokens": ["xbl-user"]},
  "RelyingParty": "rp://api.minecraftservices.com/", "TokenType": "JWT"})");
const json kLoginBody = json::parse(R"({"identityToken": "XBL3.0 x=uhs-1;xsts-1"})");
const json kAssertBody =
    json::parse(R"({"client_id": "srv-client", "nonce": "nonce-1", "microsoft_access_token": "ms-at"})");
const json kSessionBody =
    json::parse(R"({"assertion": "assert-1", "attempt": "attempt-1", "label": "Vantor Launcher on Linux"})");

json token_answer(const std::string& access, const std::string& refresh) {
  return {{"status", 200},
          {"json",
           {{"token_type", "bearer"},
            {"scope", "XboxLive.signin offline_access"},
            {"expires_in", 3600},
            {"access_token", access},
            {"refresh_token", refresh}}}};
}

// Every refresh from now on answers the Microsoft token the Xbox and broker stand-ins know.
void script_refreshes() {
  stand_in_call("identity", "DELETE", "/__script");
  json refreshes = json::array();
  for (int i = 0; i < 20; ++i) refreshes.push_back(token_answer("ms-at", "refresh-it-2"));
  stand_in_call("identity", "POST", "/__script", {{"refresh_token", refreshes}});
}

// The page's device-code sign-in over the native commands; the refresh token lands in the keyring.
json sign_in(PageRun& run) {
  stand_in_call("identity", "DELETE", "/__script");
  stand_in_call("identity", "POST", "/__script",
                {{"devicecode",
                  {{{"status", 200},
                    {"json",
                     {{"device_code", "device-it"},
                      {"user_code", "IT-CODE"},
                      {"verification_uri", "https://www.microsoft.com/link"},
                      {"expires_in", 900},
                      {"interval", 1},
                      {"message", "Open the page and enter IT-CODE."}}}}}},
                 {"device_code", {token_answer("ms-device-at", "refresh-it-1")}}});
  json answer = run.page(R"JS(
    const prompts = [];
    const result = await h.identity.signInWithDeviceCode((prompt) => prompts.push(prompt));
    const stored = await h.bridge.invoke("auth_has_token");
    return { result, prompts, stored, clientId: h.identity.microsoftClientId, scope: h.identity.microsoftScope };
  )JS");
  script_refreshes();
  return answer;
}

void ensure_signed_in(PageRun& run) {
  auto stored = run.session().invoke("auth_has_token");
  if (stored.ok && stored.value == true) {
    script_refreshes();
    return;
  }
  json answer = sign_in(run);
  ASSERT_EQ(answer["result"], json::parse(R"({"ok": true})")) << answer.dump();
}

// Drops what the page and the keyring know of a server's session.
void forget_session(PageRun& run, const std::string& origin) {
  run.page("h.servers.clearSessionTokenCache(); await h.servers.clearSessionToken(arguments[0]); return null;",
           json::array({origin}));
}

std::string dumped(const std::vector<json>& requests) {
  std::string out;
  for (const auto& r : requests) out += r.dump() + "\n";
  return out;
}

TEST(PageIdentity, DeviceCodeSignInThenTheWholeChainThroughTheRealFetch) {
  auto& run = PageRun::get();
  LogsOnFailure logs({"identity", "xboxlive", "xsts", "minecraft"});
  for (const char* service : {"identity", "xboxlive", "xsts", "minecraft"}) clear_requests(service);
  for (const char* service : {"xboxlive", "xsts", "minecraft"}) reset(service);

  json signed_in = sign_in(run);
  ASSERT_EQ(signed_in["result"], json::parse(R"({"ok": true})")) << signed_in.dump();
  ASSERT_EQ(signed_in["prompts"].size(), 1u) << signed_in.dump();
  EXPECT_EQ(signed_in["prompts"][0]["userCode"], "IT-CODE");
  EXPECT_EQ(signed_in["stored"], true);
  const std::string client_id = signed_in["clientId"].get<std::string>();

  json identity = run.page("return await h.identity.acquireMinecraftIdentity();");
  EXPECT_EQ(identity, json::parse(R"({"uuid": "069a79f4-44e9-4726-a5be-fca90e38aaf5", "username": "Tester",
                                      "accessToken": "mc-at"})"));

  // The Microsoft side: the device flow, then one refresh with the token the keyring kept.
  auto microsoft = requests("identity");
  auto device = requests_to(microsoft, "POST", "/consumers/oauth2/v2.0/devicecode");
  ASSERT_EQ(device.size(), 1u) << dumped(device);
  EXPECT_EQ(form_of(device[0]), json({{"client_id", client_id}, {"scope", "XboxLive.signin offline_access"}}));
  auto tokens = requests_to(microsoft, "POST", "/consumers/oauth2/v2.0/token");
  ASSERT_EQ(tokens.size(), 2u) << dumped(tokens);
  EXPECT_EQ(form_of(tokens[0]), json({{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                      {"client_id", client_id},
                                      {"device_code", "device-it"}}));
  EXPECT_EQ(form_of(tokens[1]), json({{"grant_type", "refresh_token"},
                                      {"client_id", client_id},
                                      {"refresh_token", "refresh-it-1"},
                                      {"scope", "XboxLive.signin offline_access"}}));

  // Xbox Live, XSTS and Minecraft services: exact bodies, JSON headers, no credentials header.
  struct Step {
    const char* service;
    const char* path;
    const json& body;
  };
  for (const Step& step : {Step{"xboxlive", "/user/authenticate", kXboxUserAuthBody},
                           Step{"xsts", "/xsts/authorize", kXstsBody},
                           Step{"minecraft", "/authentication/login_with_xbox", kLoginBody}}) {
    auto posts = requests_to(requests(step.service), "POST", step.path);
    ASSERT_EQ(posts.size(), 1u) << step.service << "\n" << dumped(posts);
    EXPECT_EQ(body_json(posts[0]), step.body) << step.service;
    EXPECT_EQ(header(posts[0], "content-type"), "application/json") << step.service;
    EXPECT_EQ(header(posts[0], "accept"), "application/json") << step.service;
    EXPECT_FALSE(has_header(posts[0], "authorization")) << step.service;
    EXPECT_FALSE(has_header(posts[0], "cookie")) << step.service;
  }
  auto profile = requests_to(requests("minecraft"), "GET", "/minecraft/profile");
  ASSERT_EQ(profile.size(), 1u) << dumped(profile);
  EXPECT_EQ(header(profile[0], "authorization"), "Bearer mc-at");

  // An account without an Xbox profile: XSTS's refusal body is read through the real fetch.
  json refused = run.page("return await outcome(h.identity.runIdentityChain('ms-at-2'));");
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["name"], "MinecraftAuthError");
  EXPECT_EQ(refused["code"], "xsts-no-xbox-account");
  EXPECT_EQ(refused["message"],
            "This Microsoft account has no Xbox profile. Sign in once on the Minecraft website to create one, then try "
            "again.");
}

TEST(PageLinking, LinksThroughTheBrokerAndFetchesManifestsWithTheSessionToken) {
  auto& run = PageRun::get();
  const std::string origin = run.url("linked-server");
  LogsOnFailure logs({"linked-server", "maker", "identity", "xboxlive", "xsts", "minecraft"});
  ensure_signed_in(run);
  forget_session(run, origin);
  for (const char* service : {"linked-server", "maker", "xboxlive", "xsts", "minecraft"}) reset(service);
  for (const char* service : {"linked-server", "maker", "identity", "xboxlive", "xsts", "minecraft"}) {
    clear_requests(service);
  }

  // Linking: the server's start, the broker's assertion, the server's session.
  json linked = run.page(R"JS(
    const origin = arguments[0];
    const first = await outcome(h.servers.ensureSessionToken(origin));
    const again = await outcome(h.servers.ensureSessionToken(origin));
    const stored = await h.bridge.invoke("vantor_session_get", { origin });
    return { first, again, stored };
  )JS",
                         json::array({origin}));
  EXPECT_EQ(linked["first"], json::parse(R"({"ok": true, "value": "srv-1"})")) << linked.dump();
  EXPECT_EQ(linked["again"], json::parse(R"({"ok": true, "value": "srv-1"})")) << linked.dump();
  EXPECT_EQ(linked["stored"], "srv-1") << "the session token is in the keyring";
  {
    auto server = requests("linked-server");
    EXPECT_EQ(requests_to(server, "GET", "/auth/launcher/start").size(), 1u) << dumped(server);
    auto sessions = requests_to(server, "POST", "/auth/launcher/session");
    ASSERT_EQ(sessions.size(), 1u) << dumped(server);
    EXPECT_EQ(body_json(sessions[0]), kSessionBody);
    EXPECT_EQ(header(sessions[0], "content-type"), "application/json");
    auto asserts = requests_to(requests("maker"), "POST", "/api/auth/vantor/launcher/assert");
    ASSERT_EQ(asserts.size(), 1u) << dumped(asserts);
    EXPECT_EQ(body_json(asserts[0]), kAssertBody);
    EXPECT_EQ(header(asserts[0], "content-type"), "application/json");
    EXPECT_FALSE(has_header(asserts[0], "authorization"));
  }

  // The manifest with the Bearer token, to the loadout's own origin.
  clear_requests("linked-server");
  json pack = run.page(
      "return await outcome(h.manifests.fetchLoadoutManifest({ vantorOrigin: arguments[0], loadoutId: 'pack' }));",
      json::array({origin}));
  ASSERT_EQ(pack["ok"], true) << pack.dump();
  EXPECT_EQ(pack["value"]["name"], "Alpha pack");
  EXPECT_EQ(pack["value"]["loader"], "fabric");
  EXPECT_EQ(pack["value"]["serverAddress"], "127.0.0.1") << "normalised: the default port is implied";
  EXPECT_EQ(pack["value"]["mods"].size(), 2u);
  {
    auto gets = requests_to(requests("linked-server"), "GET", "/i/pack/manifest.json");
    ASSERT_EQ(gets.size(), 1u) << dumped(gets);
    EXPECT_EQ(header(gets[0], "authorization"), "Bearer srv-1");
  }

  // A stale token: refused once, linked again once, asked again with the new token.
  run.page("await h.servers.setSessionToken(arguments[0], 'srv-stale'); return null;", json::array({origin}));
  clear_requests("linked-server");
  clear_requests("maker");
  json relinked = run.page(R"JS(
    const origin = arguments[0];
    const manifest = await outcome(h.manifests.fetchLoadoutManifest({ vantorOrigin: origin, loadoutId: 'pack' }));
    const stored = await h.bridge.invoke("vantor_session_get", { origin });
    return { manifest, stored };
  )JS",
                           json::array({origin}));
  EXPECT_EQ(relinked["manifest"]["ok"], true) << relinked.dump();
  EXPECT_EQ(relinked["stored"], "srv-2");
  {
    auto server = requests("linked-server");
    std::vector<std::string> seen;
    for (const auto& r : server) {
      seen.push_back(r["method"].get<std::string>() + " " + path_of(r) +
                     (has_header(r, "authorization") ? " " + header(r, "authorization") : ""));
    }
    EXPECT_THAT(seen, testing::ElementsAre("GET /i/pack/manifest.json Bearer srv-stale", "GET /auth/launcher/start",
                                           "POST /auth/launcher/session", "GET /i/pack/manifest.json Bearer srv-2"));
    EXPECT_EQ(requests_to(requests("maker"), "POST", "/api/auth/vantor/launcher/assert").size(), 1u);
  }

  // A redirect to another origin: followed, without the token.
  clear_requests("maker");
  json redirected = run.page(
      "return await outcome(h.manifests.fetchLoadoutManifest({ vantorOrigin: arguments[0], loadoutId: 'redirect' }));",
      json::array({origin}));
  EXPECT_EQ(redirected["ok"], true) << redirected.dump();
  EXPECT_EQ(redirected["value"]["name"], "Redirected loadout");
  {
    auto targets = requests_to(requests("maker"), "GET", "/i/x/manifest.json");
    ASSERT_EQ(targets.size(), 1u) << dumped(targets);
    EXPECT_FALSE(has_header(targets[0], "authorization")) << targets[0].dump();
    EXPECT_EQ(stand_in_call("maker", "GET", "/__scenario")["authorizationForwarded"], 0);
  }

  // The play lookup of the same server.
  json play = run.page("return await h.manifests.lookupPlay(arguments[0]);", json::array({origin}));
  EXPECT_EQ(play, json::parse(R"({"loadoutId": "pack", "name": "Alpha pack", "loader": "fabric",
      "summary": "Sodium and Fabric API on Fabric 1.20.1", "mcVersion": "1.20.1", "launchable": true,
      "shared": true})"));

  // With sessions in the page's hands, the identity chain once more: no session token ever
  // reaches the Microsoft, Xbox Live or Minecraft services stand-ins (nor the broker).
  json identity = run.page("return (await h.identity.acquireMinecraftIdentity()).username;");
  EXPECT_EQ(identity, "Tester");
  for (const char* service : {"identity", "xboxlive", "xsts", "minecraft", "maker"}) {
    auto log = requests(service);
    if (std::string(service) == "xboxlive") {
      EXPECT_FALSE(log.empty()) << "the chain ran";
    }
    EXPECT_EQ(log.dump().find("srv-"), std::string::npos) << service << " got a session token:\n" << log.dump(2);
  }
}

struct RefusedBroker {
  const char* scenario;
  const char* code;
  const char* message;
  bool microsoft_token_asked;  // the broker was trusted, so the player's token was fetched
};

TEST(PageLinking, RefusedBrokersGetNoRequest) {
  const RefusedBroker cases[] = {
      {"untrusted-broker", "untrusted-broker", "This server uses a sign-in broker the launcher doesn\u2019t trust.",
       false},
      // Trusted as loopback in a test build, but not on the shell's allow list: the shell refuses
      // the request before anything is sent.
      {"loopback-broker", "failed", "Couldn\u2019t reach the sign-in broker.", true},
  };
  auto& run = PageRun::get();
  const std::string origin = run.url("linked-server");
  LogsOnFailure logs({"linked-server", "maker", "identity"});
  ensure_signed_in(run);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    forget_session(run, origin);
    reset("linked-server");
    reset("maker");
    for (const char* service : {"linked-server", "maker", "identity"}) clear_requests(service);
    scenario("linked-server", c.scenario);

    json refused = run.page("return await outcome(h.servers.linkServer(arguments[0]));", json::array({origin}));
    EXPECT_EQ(refused["ok"], false) << refused.dump();
    EXPECT_EQ(refused["name"], "VantorLinkError");
    EXPECT_EQ(refused["code"], std::string(c.code));
    EXPECT_EQ(refused["message"], std::string(c.message));

    auto server = requests("linked-server");
    EXPECT_EQ(server.size(), 1u) << dumped(server);
    EXPECT_EQ(requests_to(server, "GET", "/auth/launcher/start").size(), 1u) << dumped(server);
    EXPECT_TRUE(requests_to(requests("maker"), "POST", "/api/").empty());
    EXPECT_EQ(requests_to(requests("identity"), "POST", "/consumers/").size(), c.microsoft_token_asked ? 1u : 0u);
    EXPECT_EQ(run.session().invoke("vantor_session_get", {{"origin", origin}}).value, nullptr);
  }
  reset("linked-server");
}

TEST(PageDirectory, ListsServersWithoutCredentialsAndDropsTheMalformedEntry) {
  auto& run = PageRun::get();
  LogsOnFailure logs({"maker"});
  reset("maker");
  clear_requests("maker");
  json listing = run.page(R"JS(
    const listing = await h.directory.fetchDirectory();
    const ids = listing.vantors.map((v) => v.id);
    return { ids, nodes: listing.nodes.map((n) => n.code), first: listing.vantors[0] };
  )JS");
  EXPECT_EQ(listing["ids"], json::parse(R"(["alpha", "birch", "cedar"])")) << listing.dump();
  EXPECT_EQ(listing["nodes"], json::parse(R"(["fra", "yyz"])"));
  EXPECT_EQ(listing["first"]["name"], "Alpha Server");
  EXPECT_EQ(listing["first"]["serverLocation"]["region"], "eu");
  auto gets = requests_to(requests("maker"), "GET", "/api/directory");
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_FALSE(has_header(gets[0], "authorization"));
  EXPECT_FALSE(has_header(gets[0], "cookie"));
}

}  // namespace
}  // namespace vantor::page_it
