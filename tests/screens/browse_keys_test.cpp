// Browse by keys in the real program: the shortcut puts the focus on the screen's heading, as on
// the other screens, so Tab goes on from there; and the disabled "Install & Play" of a server
// without an address is described by the note under it, so a screen reader reads the reason with
// the button.

#include "screens/screen_world.hpp"

#include <gtest/gtest.h>

namespace vantor::screens {
namespace {

// The focused element as "tag|text".
constexpr const char* kFocused = R"JS(
  const el = document.activeElement;
  return el ? `${el.tagName.toLowerCase()}|${el.textContent.trim()}` : 'none';
)JS";

// The primary preview button, whether it is off, and the texts of what describes it.
constexpr const char* kDescribed = R"JS(
  const button = document.querySelector('.bd-actions .btn-primary');
  if (!button) return null;
  const ids = (button.getAttribute('aria-describedby') || '').split(/\s+/).filter(Boolean);
  return {
    text: button.textContent.trim(),
    disabled: button.disabled,
    description: ids.map((id) => document.getElementById(id)?.textContent ?? `(no element ${id})`),
  };
)JS";

TEST(BrowseByKeys, TheShortcutFocusesTheHeadingAndADisabledInstallSaysWhy) {
  auto& world = ScreenWorld::get();
  world.wipe();
  world.remember_sign_in();
  world.list_alpha_on_the_linked_server();
  auto& session = world.start();
  world.wait_for_screen("library");

  session.press(std::string(e2e::keys::kControl) + "2");
  world.wait_for_screen("browse");
  EXPECT_TRUE(test::eventually([&] { return session.run(kFocused) == "h1|Browse servers"; })) << session.run(kFocused).dump();
  keep_screenshots_at_player_sizes(world, "browse-by-keys-focus");
  // Tab goes on from the heading: into the screen, not back to the window's top.
  session.press(e2e::keys::kTab);
  EXPECT_EQ(session.run("return document.querySelector('.browse').contains(document.activeElement);"), true)
      << session.run(kFocused).dump();

  // Birch Hollow lists no address: its Install & Play is off, and the note says why.
  session.click("[data-server='birch']");
  world.wait_for_text(".bd-name", "Birch Hollow");
  session.wait_for("return document.querySelector('.bd-actions .btn-primary')?.disabled === true;");
  const std::string why =
      "This server lists no public address, so Vantor can't install it yet. Open the server page to join.";
  EXPECT_EQ(session.run(kDescribed),
            json({{"text", "Install & Play"}, {"disabled", true}, {"description", json::array({why})}}));
  EXPECT_EQ(world.text_of(".bd-note"), why);
  keep_screenshots_at_player_sizes(world, "browse-disabled-install-reason");
  world.stop();
}

}  // namespace
}  // namespace vantor::screens
