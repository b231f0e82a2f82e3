// The program killed mid-download and started again: the next Play's downloads land whole, and
// nothing the interrupted ones had written stays in the instance or shows in its listing.

#include "e2e/webdriver_client.hpp"
#include "instance/blob.hpp"
#include "lib/download.hpp"
#include "vantor/build_settings.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <map>

namespace vantor::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSize = 2 << 20;

// Every regular file beneath `root`, hidden ones included, with its size.
std::map<std::string, std::uintmax_t> files_on_disk(const fs::path& root) {
  std::map<std::string, std::uintmax_t> out;
  if (!fs::exists(root)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) out[fs::relative(entry.path(), root).string()] = entry.file_size();
  }
  return out;
}

bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  auto state = line.find(") ");
  return state != std::string::npos && line[state + 2] == 'Z';
}

TEST(InterruptedDownloads, LeaveNothingBehindAfterAKill) {
  test::TempDir root;
  test::Services files({"files"});
  LauncherSession::Options options;
  options.env = test::own_home_env(root.path());
  options.script_timeout = std::chrono::seconds(120);
  const fs::path instance = root.path() / "data" / std::string(settings::kAppId) / "instances" / "pack";

  // Twelve files of one Play, most in folders that do not exist yet.
  json artifacts = json::array();
  std::map<std::string, std::uintmax_t> planned;
  for (int i = 0; i < 12; ++i) {
    std::string name = "file" + std::to_string(i) + ".jar";
    std::string path = i < 6   ? "libraries/org/example/lib" + std::to_string(i) + "/1.0/" + name
                       : i < 10 ? "mods/" + name
                                : "assets/objects/a" + std::to_string(i) + "/" + name;
    artifacts.push_back({{"kind", i < 6 ? "library" : i < 10 ? "mod" : "asset"},
                         {"path", path},
                         {"url", files.url("files") + "/blob/" + std::to_string(kSize) + "/" + name},
                         {"sha1", download::digest_hex(download::Digest::sha1, test::blob_bytes(kSize, name))}});
    planned[path] = kSize;
  }
  constexpr const char* kFetchAll = R"JS(
    const fetches = arguments[0].map((artifact) =>
      window.__VANTOR_SHELL__.invoke('instance_fetch', { loadoutId: 'pack', artifact }).then(() => 'ok', (e) => String(e)));
    if (!arguments[1]) return true;
    return Promise.all(fetches);
  )JS";

  {
    auto session = LauncherSession::start(options);
    files.call("files", "POST", "/__artifacts/hold?partial=1");
    session->run(kFetchAll, json::array({artifacts, false}));
    // Each download has half its bytes on disk when the program dies.
    bool half_written = test::eventually(
        [&] {
          auto on_disk = files_on_disk(instance);
          return std::count_if(on_disk.begin(), on_disk.end(), [](const auto& f) { return f.second >= kSize / 2; }) == 12;
        },
        std::chrono::seconds(60));
    pid_t pid = session->launcher_pid();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    files.call("files", "POST", "/__artifacts/release");
    ASSERT_TRUE(half_written) << files_on_disk(instance).size() << " files on disk";
    ASSERT_TRUE(test::eventually([&] { return ended(pid); }));
  }

  auto session = LauncherSession::start(options);
  auto listed = session->invoke("instance_list", {{"loadoutId", "pack"}});
  ASSERT_TRUE(listed.ok) << listed.error;
  EXPECT_EQ(listed.value, json::array()) << "nothing of the interrupted downloads is an instance file";

  json outcomes = session->run(kFetchAll, json::array({artifacts, true}));
  EXPECT_EQ(outcomes, json(std::vector<std::string>(12, "ok")));
  EXPECT_EQ(files_on_disk(instance), planned) << "every file verified in place, no temporary one left";
  auto relisted = session->invoke("instance_list", {{"loadoutId", "pack"}});
  ASSERT_TRUE(relisted.ok) << relisted.error;
  std::map<std::string, std::uintmax_t> listing;
  for (const auto& entry : relisted.value) listing[entry.at("path").get<std::string>()] = entry.at("sizeBytes").get<std::uintmax_t>();
  EXPECT_EQ(listing, planned);
}

}  // namespace
}  // namespace vantor::e2e
