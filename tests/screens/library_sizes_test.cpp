// The library's install states in the real program: each card's size is read from its instance
// one loadout at a time, and the next read goes out as soon as the last one has answered. The
// page's frame callbacks are held once the first card has its state; every other card still gets
// its own, so no read waits for a painted frame.

#include "screens/screen_world.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace vantor::screens {
namespace {

constexpr int kLoadouts = 24;

std::string loadout_id(int index) { return "shelf-" + std::to_string(index); }

// Once the first card has its install state, frame callbacks are queued and none runs until
// `window.__frames.release()`.
constexpr const char* kHoldFramesAfterTheFirstState = R"JS(
  const native = window.requestAnimationFrame.bind(window);
  const frames = { held: [], ran: 0, armed: false };
  window.__frames = frames;
  frames.release = () => {
    frames.armed = false;
    window.requestAnimationFrame = native;
    for (const callback of frames.held.splice(0)) native(callback);
  };
  const stated = () => [...document.querySelectorAll('.lc .cache-state')].some((state) => state.textContent !== 'Checking…');
  new MutationObserver((_, observer) => {
    if (!stated()) return;
    observer.disconnect();
    frames.armed = true;
    window.requestAnimationFrame = (callback) => {
      frames.held.push(callback);
      return 0;
    };
  }).observe(document.body, { subtree: true, childList: true, characterData: true });
)JS";

constexpr const char* kStates = R"JS(
  return Object.fromEntries([...document.querySelectorAll('.lc')].map((card) => [card.dataset.loadout, card.querySelector('.cache-state')?.textContent ?? null]));
)JS";

TEST(LibrarySizes, EveryCardGetsItsStateWithNoFramePaintedBetweenReads) {
  auto& world = ScreenWorld::get();
  world.wipe();
  world.remember_sign_in();
  json library = json::array();
  for (int i = 0; i < kLoadouts; ++i) {
    library.push_back({{"loadoutId", loadout_id(i)}, {"vantorOrigin", world.url("linked")}, {"name", "Shelf " + std::to_string(i)},
                       {"summary", nullptr}, {"loader", "fabric"}, {"mcVersion", "1.20.1"}, {"lastPlayedAt", 1000 + i}});
    // Every third loadout was emptied; the others hold 3 MiB in two files.
    if (i % 3 == 0) continue;
    const fs::path instance = world.instance_dir(loadout_id(i));
    fs::create_directories(instance / "mods");
    test::write_file(instance / "client.jar", "");
    fs::resize_file(instance / "client.jar", 2 << 20);
    test::write_file(instance / "mods" / "a.jar", "");
    fs::resize_file(instance / "mods" / "a.jar", 1 << 20);
  }
  test::write_file(world.data_dir() / "library.json", library.dump());

  auto& session = world.start();
  world.wait_for_screen("library");
  // Back to the library from settings with the frames watched: a fresh library screen reads
  // every size again.
  session.click_button("Settings");
  world.wait_for_screen("settings");
  session.run(kHoldFramesAfterTheFirstState);
  session.click_button("Servers");
  world.wait_for_screen("library");
  session.wait_for(
      "const states = [...document.querySelectorAll('.lc .cache-state')].map((state) => state.textContent);"
      "return window.__frames.armed && states.length === arguments[0] && !states.includes('Checking…');",
      std::chrono::milliseconds(50), json::array({kLoadouts}));
  json states = session.run(kStates);
  EXPECT_EQ(session.run("return window.__frames.armed;"), true) << "frame callbacks ran before every card had its state";
  for (int i = 0; i < kLoadouts; ++i) {
    SCOPED_TRACE(loadout_id(i));
    EXPECT_EQ(states.value(loadout_id(i), json()), i % 3 == 0 ? "Not installed" : "Installed · 3.0 MB");
  }
  EXPECT_EQ(world.text_of(".lib-disk"), "48 MB on disk");
  session.run("window.__frames.release();");
  world.keep_screenshot("library-sizes-read");
  world.stop();
}

}  // namespace
}  // namespace vantor::screens
