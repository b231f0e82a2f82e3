// A loadout id belongs to the server that first installed it: a deep link from a second server
// that publishes the same id is refused on the confirm screen, installs nothing, and leaves the
// first server's library entry as it was, whether the link comes with the first start or is
// handed over by a second one.

#include "screens/screen_world.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace vantor::screens {
namespace {

TEST(Ownership, ASecondServerCannotTakeOverALoadoutInTheLibrary) {
  auto& world = ScreenWorld::get();
  world.wipe();
  world.remember_sign_in();

  // A second linked server on a port of its own: another origin, publishing the same loadout ids.
  test::Services second({"linked-server:0:http"});
  const std::string intruder = without_trailing_slash(second.url("linked-server:http"));
  const std::string owner = world.linked_origin();
  ASSERT_NE(intruder, owner);

  // The first server's entry, with the player's own changes that a takeover would inherit.
  const json library = json::array({
      {{"loadoutId", "pack"},
       {"vantorOrigin", owner},
       {"name", "Alpha pack"},
       {"summary", nullptr},
       {"loader", "fabric"},
       {"mcVersion", "1.20.1"},
       {"lastPlayedAt", 1700000000000LL},
       {"disabledMods", {"zoomify"}},
       {"extraMods",
        {{{"provider", "modrinth"},
          {"projectId", "P-zoomify"},
          {"slug", "zoomify"},
          {"title", "Zoomify"},
          {"iconUrl", nullptr},
          {"versionId", "V-zoomify"},
          {"versionNumber", "2.11.0"},
          {"fileName", "zoomify-2.11.0.jar"},
          {"downloadUrl", "https://cdn.modrinth.com/data/zoomify/zoomify-2.11.0.jar"},
          {"sha1", std::string(40, '1')},
          {"sha512", std::string(128, '5')},
          {"fileSizeBytes", 2048},
          {"required", false},
          {"reason", ""}}}}},
  });
  fs::create_directories(world.data_dir());
  const std::string stored = library.dump(2);
  test::write_file(world.data_dir() / "library.json", stored);

  const std::string refusal = "This loadout belongs to " + host_of(owner) +
                              ". Remove it from your library to install it from " + host_of(intruder) + ".";
  const std::string link = "vantor://play/pack?host=" + intruder;
  const auto refused_on_confirm = [&](const std::string& shot) {
    world.wait_for_screen("confirm");
    world.wait_for_text(".cf-failed .cf-text", refusal);
    EXPECT_EQ(world.text_of(".cf-failed .cf-heading"), "This loadout is already in your library");
    EXPECT_EQ(world.session().run("return [...document.querySelectorAll('button')]"
                                  ".some((button) => button.textContent.includes('Install'));"),
              false);
    world.keep_screenshot(shot);
  };

  // The link given to the first start.
  auto& session = world.start({.args = {link}});
  refused_on_confirm("ownership-refused");
  session.click_button("Back to library");
  world.wait_for_screen("library");
  session.wait_for("return document.querySelectorAll('.lc').length === 1;");
  EXPECT_EQ(world.text_of(".lc .lc-host"), host_of(owner));

  // The same link handed over by a second start of the program.
  auto [status, output] = test::run_process({std::getenv("VANTOR_LAUNCHER"), link});
  EXPECT_EQ(status, 0) << output;
  refused_on_confirm("ownership-refused-second-start");
  world.stop();

  // Nothing was asked of the second server, nothing was installed, and the entry is the first
  // server's, byte for byte.
  EXPECT_EQ(second.requests("linked-server:http"), json::array());
  // (The library's size read may leave the entry's instance folder behind, empty.)
  const fs::path instance = world.instance_dir("pack");
  EXPECT_TRUE(!fs::exists(instance) || fs::recursive_directory_iterator(instance) == fs::recursive_directory_iterator());
  EXPECT_EQ(test::read_file(world.data_dir() / "library.json"), stored);
}

}  // namespace
}  // namespace vantor::screens
