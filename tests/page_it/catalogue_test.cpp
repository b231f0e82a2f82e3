// The mod catalogues through the shell's real HTTP fetch: the page's Modrinth and CurseForge
// clients behind the provider registry, against the loopback catalogue stand-ins (request
// shapes, headers, mapping, retries, the allow list, and the CurseForge key kept out of errors).

#include "page_it/page_session.hpp"
#include "vantor/build_settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantor::page_it {
namespace {

const char* const kUserAgent = "VantorLauncher (https://127.0.0.1:27100)";

// Build-setting values of the test build for a registry of the test's own (so that its answer
// cache starts empty).
json registry_options() {
  return {{"curseforgeApiKey", std::string(settings::kCurseforgeApiKey)},
          {"serviceBaseUrl", std::string(settings::kServiceBaseUrl)},
          {"modrinthBaseUrl", std::string(settings::kModrinthBaseUrl)},
          {"curseforgeBaseUrl", std::string(settings::kCurseforgeBaseUrl)}};
}

std::string dumped(const json& log) {
  std::string out;
  for (const auto& r : log) out += r["method"].get<std::string>() + " " + r["url"].get<std::string>() + "\n";
  return out;
}

void expect_catalogue_headers(const json& request, bool with_key) {
  SCOPED_TRACE(request["method"].get<std::string>() + " " + request["url"].get<std::string>());
  EXPECT_EQ(header(request, "user-agent"), kUserAgent);
  EXPECT_EQ(header(request, "accept"), "application/json");
  EXPECT_FALSE(has_header(request, "authorization"));
  EXPECT_FALSE(has_header(request, "cookie"));
  if (with_key) {
    EXPECT_EQ(header(request, "x-api-key"), std::string(settings::kCurseforgeApiKey));
  } else {
    EXPECT_FALSE(has_header(request, "x-api-key"));
  }
}

TEST(PageCatalogues, ModrinthSearchVersionsAndInstallThroughTheRealFetch) {
  auto& run = PageRun::get();
  LogsOnFailure logs({"modrinth"});
  reset("modrinth");
  clear_requests("modrinth");
  // The page's own registry, made from the build settings.
  json answer = run.page(R"JS(
    const provider = h.catalogues.getModProvider("modrinth");
    const hits = await provider.search({ query: "sodium", loader: "fabric", mcVersion: "1.20.1" });
    const sodium = hits.find((hit) => hit.slug === "sodium");
    const mod = { provider: "modrinth", projectId: sodium.projectId, slug: sodium.slug, title: sodium.title,
      iconUrl: null, versionId: "", versionNumber: "", fileName: "", downloadUrl: "", sha1: "", sha512: "",
      fileSizeBytes: 0, required: true, reason: "" };
    const builds = await provider.listCompatibleVersions({ mod, loader: "fabric", mcVersion: "1.20.1" });
    const install = await provider.resolveForInstall({ project: sodium, loader: "fabric", mcVersion: "1.20.1" });
    // The rate window the client paces itself by, as the transport hands it over.
    const response = await h.catalogueHttp.catalogueFetch(`${arguments[0]}/v2/project/sodium`, {
      method: "GET",
      headers: { "User-Agent": "VantorLauncher (https://127.0.0.1:27100)", Accept: "application/json" },
      signal: new AbortController().signal,
    });
    await response.text();
    const rateWindow = Object.fromEntries(
      Object.entries(response.headers).filter(([name]) => name.startsWith("x-ratelimit")));
    return { hits, builds: builds.map((b) => b.entry.versionId), install, rateWindow };
  )JS",
                         json::array({std::string(settings::kModrinthBaseUrl)}));

  ASSERT_EQ(answer["hits"].size(), 1u) << answer.dump();
  const json& hit = answer["hits"][0];
  EXPECT_EQ(hit["provider"], "modrinth");
  EXPECT_EQ(hit["projectId"], "AANobbMI");
  EXPECT_EQ(hit["title"], "Sodium");
  EXPECT_EQ(hit["author"], "jellysquid3");
  EXPECT_EQ(hit["description"], "The fastest and most compatible rendering optimization mod for Minecraft");
  EXPECT_EQ(hit["downloads"], 58000123);
  EXPECT_EQ(hit["followers"], 24031);
  EXPECT_EQ(hit["clientSide"], "required");
  EXPECT_EQ(hit["serverSide"], "unsupported");
  EXPECT_EQ(hit["gameVersions"], json::parse(R"(["1.20.1"])"));
  EXPECT_EQ(hit["iconUrl"], nullptr);
  EXPECT_EQ(hit["updatedAt"], "2024-02-20T16:00:00.000000Z");

  // Newest build first; the older one, for Fabric and Quilt, still listed.
  EXPECT_EQ(answer["builds"], json::parse(R"(["b4hTi3mo", "OihdIimA"])"));

  const json& install = answer["install"];
  EXPECT_EQ(install["entry"]["versionId"], "b4hTi3mo") << install.dump();
  EXPECT_EQ(install["entry"]["fileName"], "sodium-fabric-mc1.20.1-0.5.8.jar");
  EXPECT_EQ(install["entry"]["reason"], "");
  ASSERT_EQ(install["dependencies"].size(), 1u) << install.dump();
  EXPECT_EQ(install["dependencies"][0]["projectId"], "P7dR8mSH");
  EXPECT_EQ(install["dependencies"][0]["slug"], "fabric-api");
  EXPECT_EQ(install["dependencies"][0]["versionId"], "YblXart4");
  EXPECT_EQ(install["dependencies"][0]["required"], true);
  EXPECT_EQ(install["dependencies"][0]["reason"], "Required by Sodium");

  EXPECT_EQ(answer["rateWindow"], json({{"x-ratelimit-limit", "300"}, {"x-ratelimit-remaining", "299"},
                                     {"x-ratelimit-reset", "60"}}));

  json log = requests("modrinth");
  ASSERT_FALSE(log.empty());
  for (const auto& request : log) {
    EXPECT_EQ(request["method"], "GET");
    expect_catalogue_headers(request, false);
  }
  auto searches = requests_to(log, "GET", "/v2/search");
  ASSERT_EQ(searches.size(), 1u) << dumped(log);
  EXPECT_THAT(searches[0]["url"].get<std::string>(), testing::StartsWith("/v2/search?query=sodium&limit=20&facets="));
  json query = query_of(searches[0]);
  EXPECT_EQ(json::parse(query["facets"].get<std::string>()), json::parse(R"([["project_type:mod"],
      ["categories:fabric"], ["versions:1.20.1"],
      ["server_side:optional", "server_side:unsupported", "server_side:unknown"],
      ["client_side:required", "client_side:optional"]])"));
  auto listings = requests_to(log, "GET", "/v2/project/AANobbMI/version");
  ASSERT_EQ(listings.size(), 1u) << dumped(log);
  EXPECT_EQ(query_of(listings[0]), json({{"loaders", R"(["fabric"])"}, {"game_versions", R"(["1.20.1"])"}}));
}

TEST(PageCatalogues, RetriesRateLimitsAndServerErrorsUntilTheCatalogueAnswers) {
  struct RetriedListing {
    const char* project;
    std::size_t attempts;
  };
  const RetriedListing cases[] = {{"limited", 2} /* 429 with Retry-After: 0, then 200 */,
                                  {"flaky", 3} /* 503, 503, then 200 */};
  auto& run = PageRun::get();
  LogsOnFailure logs({"modrinth"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.project);
    reset("modrinth");
    clear_requests("modrinth");
    json answer = run.page(R"JS(
      const [options, project] = arguments;
      const provider = h.catalogues.createProviderRegistry(options).getModProvider("modrinth");
      const mod = { provider: "modrinth", projectId: project, slug: project, title: project, iconUrl: null,
        versionId: "", versionNumber: "", fileName: "", downloadUrl: "", sha1: "", sha512: "", fileSizeBytes: 0,
        required: true, reason: "" };
      return await outcome(provider.listCompatibleVersions({ mod, loader: "fabric", mcVersion: "1.20.1" }));
    )JS",
                           json::array({registry_options(), c.project}));
    EXPECT_EQ(answer, json::parse(R"({"ok": true, "value": []})"));
    json log = requests("modrinth");
    EXPECT_EQ(requests_to(log, "GET", std::string("/v2/project/") + c.project + "/version").size(), c.attempts)
        << dumped(log);
    EXPECT_EQ(log.size(), c.attempts) << dumped(log);
  }
}

TEST(PageCatalogues, ABaseAddressOffTheAllowListIsRefusedByTheShell) {
  auto& run = PageRun::get();
  LogsOnFailure logs({"echo"});
  clear_requests("echo");
  json options = registry_options();
  const std::string off_list = run.url("echo");
  options["modrinthBaseUrl"] = off_list;
  json answer = run.page(R"JS(
    const calls = [];
    const fetcher = (url, init) => {
      calls.push(url);
      return h.catalogueHttp.catalogueFetch(url, init);
    };
    const provider = h.catalogues.createProviderRegistry({ ...arguments[0], fetcher }).getModProvider("modrinth");
    const result = await outcome(provider.search({ query: "sodium" }));
    return { result, calls };
  )JS",
                         json::array({options}));
  EXPECT_EQ(answer["result"]["ok"], false) << answer.dump();
  EXPECT_EQ(answer["result"]["message"], "url not allowed: " + off_list + "/v2/search") << answer.dump();
  EXPECT_EQ(answer["calls"].size(), 1u) << "a refusal of the shell is not retried: " << answer.dump();
  EXPECT_TRUE(requests("echo").empty()) << "nothing reached the address";
}

TEST(PageCatalogues, CurseForgeSendsTheKeyAndTheFileLookupAsJson) {
  auto& run = PageRun::get();
  LogsOnFailure logs({"curseforge"});
  reset("curseforge");
  clear_requests("curseforge");
  json answer = run.page(R"JS(
    const provider = h.catalogues.getModProvider("curseforge");
    const hits = await provider.search({ query: "jei", loader: "fabric", mcVersion: "1.20.1" });
    const jei = hits.find((hit) => hit.slug === "jei");
    const mod = { provider: "curseforge", projectId: jei.projectId, slug: jei.slug, title: jei.title, iconUrl: null,
      versionId: "", versionNumber: "", fileName: "", downloadUrl: "", sha1: "", sha512: "", fileSizeBytes: 0,
      required: true, reason: "" };
    const dependencies = await provider.resolveVersionDependencies({ mod, versionId: "4712866", loader: "fabric",
      mcVersion: "1.20.1" });
    return { hits: hits.map((hit) => ({ projectId: hit.projectId, title: hit.title, author: hit.author })),
      dependencies };
  )JS");
  EXPECT_EQ(answer["hits"], json::parse(R"J([{"projectId": "238222", "title": "Just Enough Items (JEI)",
      "author": "mezz"}])J")) << answer.dump();
  ASSERT_EQ(answer["dependencies"].size(), 1u) << answer.dump();
  EXPECT_EQ(answer["dependencies"][0]["projectId"], "306612");
  EXPECT_EQ(answer["dependencies"][0]["versionId"], "5383715");
  EXPECT_EQ(answer["dependencies"][0]["reason"], "Required by Just Enough Items (JEI)");

  json log = requests("curseforge");
  for (const auto& request : log) expect_catalogue_headers(request, true);
  auto searches = requests_to(log, "GET", "/v1/mods/search");
  ASSERT_FALSE(searches.empty()) << dumped(log);
  EXPECT_EQ(query_of(searches[0]), json({{"gameId", "432"},
                                         {"classId", "6"},
                                         {"searchFilter", "jei"},
                                         {"pageSize", "20"},
                                         {"sortField", "2"},
                                         {"sortOrder", "desc"},
                                         {"modLoaderType", "4"},
                                         {"gameVersion", "1.20.1"}}));
  auto lookups = requests_to(log, "POST", "/v1/mods/files");
  ASSERT_EQ(lookups.size(), 1u) << dumped(log);
  EXPECT_EQ(header(lookups[0], "content-type"), "application/json");
  EXPECT_EQ(lookups[0]["body"], R"({"fileIds":[4712866]})");
}

TEST(PageCatalogues, CurseForgeErrorsNeverCarryTheKey) {
  auto& run = PageRun::get();
  LogsOnFailure logs({"curseforge"});
  reset("curseforge");
  clear_requests("curseforge");
  scenario("curseforge", "server-error-echo-key");
  json answer = run.page(R"JS(
    const provider = h.catalogues.createProviderRegistry(arguments[0]).getModProvider("curseforge");
    const result = await outcome(provider.search({ query: "jei" }));
    return { result, text: String(result.message), detail: JSON.stringify(result.detail) };
  )JS",
                         json::array({registry_options()}));
  reset("curseforge");
  const std::string key = std::string(settings::kCurseforgeApiKey);
  EXPECT_EQ(answer["result"]["ok"], false) << answer.dump();
  EXPECT_EQ(answer["result"]["name"], "ModProviderError");
  EXPECT_THAT(answer["result"]["message"].get<std::string>(), testing::StartsWith("curseforge 500 at /mods/search?"));
  EXPECT_EQ(answer["result"]["detail"]["status"], 500);
  EXPECT_EQ(answer["result"]["detail"]["body"],
            "An error occurred while processing the request (x-api-key: [redacted]).");
  EXPECT_EQ(answer.dump().find(key), std::string::npos) << answer.dump();
  // The first attempt and the two retries of a server error, each with the key.
  json log = requests("curseforge");
  EXPECT_EQ(requests_to(log, "GET", "/v1/mods/search").size(), 3u) << dumped(log);
  for (const auto& request : log) EXPECT_EQ(header(request, "x-api-key"), key);
}

}  // namespace
}  // namespace vantor::page_it
