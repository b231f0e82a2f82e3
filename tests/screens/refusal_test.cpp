// A hostile manifest on the confirm screen in the real program: however many problems it holds
// inside the reader's bound, the refusal names the first few and counts the rest.

#include "screens/screen_world.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantor::screens {
namespace {

TEST(ConfirmRefusal, AManifestOfAHundredThousandBrokenModsIsRefusedInOneShortParagraph) {
  auto& world = ScreenWorld::get();
  world.wipe();
  world.remember_sign_in();

  // A server on this machine whose manifest lists 100,000 mods without a file (3.2 MiB).
  test::Services hostile({"fetch_probe:0:http"});
  const std::string origin = hostile.url("fetch_probe:http");
  auto& session = world.start({.args = {"vantor://play/many-mods?host=" + origin}});
  world.wait_for_screen("confirm");
  world.wait_for_text(".cf-failed .cf-heading", "Could not load this loadout");
  world.wait_for_text(".cf-failed .cf-text",
                      "Untrusted or invalid loadout manifest: \"m0\" is missing resolved file metadata.; "
                      "\"m1\" is missing resolved file metadata.; \"m2\" is missing resolved file metadata.; "
                      "and 99997 more");
  // A few lines of the card, not a paragraph taller than any window.
  const double height = session.run("return document.querySelector('.cf-failed .cf-text').getBoundingClientRect().height;");
  EXPECT_LT(height, 200) << "the refusal is " << height << " px tall";
  world.keep_screenshot("confirm-refusal-many-mods");

  session.click_button("Cancel");
  world.wait_for_screen("library");
}

}  // namespace
}  // namespace vantor::screens
