// The library and browse screens in the real program: browse lists the directory stand-in's
// servers, the globe draws the one picked, its preview asks the server what to play; the library
// shows what an earlier session installed and opens a server's page through xdg-open.

#include "screens/screen_world.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace vantor::screens {
namespace {

// What the centre of the browse globe shows: "white" when it holds the core of the highlighted
// server (where the camera turns to), else "none". The web view's read-back of the canvas
// sometimes comes back empty; such a read is no answer and the poll reads again.
constexpr const char* kGlobeCentre = R"JS(
  const canvas = document.querySelector('.bg-panel canvas');
  if (!canvas || canvas.width === 0) return null;
  const ctx = canvas.getContext('2d');
  const x = Math.floor(canvas.width / 2), y = Math.floor(canvas.height / 2);
  // The ocean is opaque all round the centre on every drawn frame.
  if (ctx.getImageData(x, y + 40, 1, 1).data[3] === 0) return null;
  const pixels = ctx.getImageData(x - 4, y - 4, 9, 9).data;
  for (let i = 0; i < pixels.length; i += 4) {
    if (pixels[i] > 235 && pixels[i + 1] > 235 && pixels[i + 2] > 235 && pixels[i + 3] > 200) return 'white';
  }
  return arguments[0] === 'white' ? null : 'none';
)JS";

constexpr const char* kRowNames =
    "return [...document.querySelectorAll('.br-result .br-name')].map((name) => name.textContent);";

TEST(LibraryScreens, BrowseListsTheDirectoryTheGlobeDrawsThePickedServerAndItsPreviewLeadsToConfirm) {
  auto& world = ScreenWorld::get();
  world.wipe();
  world.remember_sign_in();
  world.list_alpha_on_the_linked_server();
  auto& session = world.start();
  world.wait_for_screen("library");

  session.click_button("Browse");
  world.wait_for_screen("browse");
  session.wait_for("return document.querySelectorAll('.br-result').length === 4;");
  EXPECT_EQ(session.run(kRowNames), json::array({"Alpha Server", "Birch Hollow", "Dune Reach", "Cedar Peaks"}));
  // The globe turns to a picked server: nothing white at its centre before, the highlighted
  // marker's core after.
  EXPECT_EQ(session.wait_for(kGlobeCentre, std::chrono::milliseconds(50), json::array({"any"})), "none");
  session.click("[data-server='dune']");
  EXPECT_EQ(session.text(".bd-name"), "Dune Reach");
  EXPECT_EQ(session.wait_for(kGlobeCentre, std::chrono::milliseconds(50), json::array({"white"})), "white");
  world.keep_screenshot("browse-globe");

  session.click_button("‹ All servers");
  session.click("[data-server='birch']");
  EXPECT_EQ(session.text(".bd-name"), "Birch Hollow");
  // No public address, so no lookup is possible; its release version still gives a vanilla
  // loadout, which cannot be installed without an address: the line under the button says so.
  session.wait_for("return document.querySelector('.bd-note')?.textContent === arguments[0];", std::chrono::milliseconds(50),
                   json::array({"This server lists no public address, so Vantor can't install it yet. Open the server page to join."}));
  EXPECT_EQ(session.run("return document.querySelector('.bd-actions button').disabled;"), true);
  EXPECT_EQ(session.text(".bd-ingest"), "INGEST · YYZ Toronto");
  world.keep_screenshot("browse-preview");

  session.click_button("‹ All servers");
  session.click("[data-server='alpha']");
  // The linked server answers its play lookup with a launchable loadout.
  session.wait_for("return document.querySelector('.bd-note')?.textContent === \"Vantor syncs this server's loadout before joining.\";");
  bool asked = false;
  for (const auto& request : world.requests("linked")) {
    if (request.value("url", "") == "/api/play") asked = true;
  }
  EXPECT_TRUE(asked) << world.requests("linked").dump();

  session.click_button("Install & Play");
  world.wait_for_screen("confirm");
}

TEST(LibraryScreens, TheLibraryShowsWhatAnEarlierSessionInstalledAndOpensTheServerPage) {
  auto& world = ScreenWorld::get();
  world.wipe();
  world.remember_sign_in();
  world.list_alpha_on_the_linked_server();

  // What an earlier session left: two library entries, one of them with files on disk.
  const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const json library = json::array({
      {{"loadoutId", "alpha-pack"},
       {"vantorOrigin", world.linked_origin()},
       {"name", "Alpha Server"},
       {"summary", "Friendly survival with a shared Fabric loadout"},
       {"loader", "fabric"},
       {"mcVersion", "1.20.1"},
       {"lastPlayedAt", now_ms - 2 * 3600 * 1000}},
      {{"loadoutId", "birch-vanilla"},
       {"vantorOrigin", "https://birch.example"},
       {"name", "Birch Hollow"},
       {"summary", nullptr},
       {"loader", ""},
       {"mcVersion", "1.20.4"},
       {"lastPlayedAt", now_ms - 3 * 24 * 3600 * 1000LL}},
  });
  fs::create_directories(world.data_dir());
  test::write_file(world.data_dir() / "library.json", library.dump(2));
  const fs::path instance = world.instance_dir("alpha-pack");
  fs::create_directories(instance / "mods");
  test::write_file(instance / "client.jar", std::string(3 * 1024 * 1024, 'c'));
  test::write_file(instance / "mods" / "fabric-api.jar", std::string(1024 * 1024, 'm'));

  auto& session = world.start();
  world.wait_for_screen("library");
  session.wait_for("return document.querySelectorAll('.lc').length === 2;");
  EXPECT_EQ(session.text(".gh-title"), "Alpha Server");
  session.wait_for("return [...document.querySelectorAll('.lc .cache-state')].map((state) => state.textContent)"
                   ".join('|') === 'Installed · 4.0 MB|Not installed';");
  EXPECT_EQ(session.text(".lib-disk"), "4.0 MB on disk");
  EXPECT_EQ(session.text(".gh-meta .online"), "12 / 40 online");
  world.keep_screenshot("library");

  // The hero's server page is the listed server's page on the maker's service.
  session.click_button("Server page");
  const auto calls = [&] { return world.xdg_open_calls(); };
  test::eventually([&] { return !calls().empty(); }, std::chrono::seconds(10));
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0], std::vector<std::string>({world.url("maker") + "/b/alpha"}));

  session.click_button("Birch Hollow");
  world.wait_for_screen("server");
}

}  // namespace
}  // namespace vantor::screens
