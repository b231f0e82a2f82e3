// The globe's node labels in the real program, on the library's hero and on browse, at the window
// sizes players use: every label drawn lies inside the panel that shows the globe, and no two are
// drawn over each other. The boxes are the ones the globe's last frame drew, read from its canvas.

#include "screens/screen_world.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace vantor::screens {
namespace {

// The labels the globe in `panel` drew last, in the window's CSS pixels, with the panel's box (its
// inside, within the borders); null until it has drawn a label.
constexpr const char* kLabels = R"JS(
  const panel = document.querySelector(arguments[0]);
  const canvas = panel?.querySelector('.globe-canvas');
  const labels = canvas?.drawnLabels;
  if (!labels || labels.length === 0) return null;
  const at = canvas.getBoundingClientRect();
  const box = panel.getBoundingClientRect();
  const left = box.left + panel.clientLeft;
  const top = box.top + panel.clientTop;
  return {
    panel: { left, top, right: left + panel.clientWidth, bottom: top + panel.clientHeight },
    labels: labels.map((label) => ({ text: label.text, left: at.left + label.x, top: at.top + label.y,
                                     right: at.left + label.x + label.width, bottom: at.top + label.y + label.height })),
  };
)JS";

void expect_apart_and_inside(const json& drawn) {
  ASSERT_TRUE(drawn.is_object()) << "no label drawn";
  const json& panel = drawn.at("panel");
  const json& labels = drawn.at("labels");
  for (const auto& label : labels) {
    SCOPED_TRACE(label.dump());
    EXPECT_GE(label.at("left").get<double>(), panel.at("left").get<double>());
    EXPECT_GE(label.at("top").get<double>(), panel.at("top").get<double>());
    EXPECT_LE(label.at("right").get<double>(), panel.at("right").get<double>());
    EXPECT_LE(label.at("bottom").get<double>(), panel.at("bottom").get<double>());
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    for (std::size_t j = i + 1; j < labels.size(); ++j) {
      const json& a = labels[i];
      const json& b = labels[j];
      const bool apart = a.at("right").get<double>() <= b.at("left").get<double>() ||
                         b.at("right").get<double>() <= a.at("left").get<double>() ||
                         a.at("bottom").get<double>() <= b.at("top").get<double>() ||
                         b.at("bottom").get<double>() <= a.at("top").get<double>();
      EXPECT_TRUE(apart) << a.dump() << " and " << b.dump() << " are drawn over each other";
    }
  }
}

json labels_in(ScreenWorld& world, const std::string& panel) {
  return world.session().wait_for(kLabels, std::chrono::milliseconds(50), json::array({panel}));
}

TEST(GlobeLabels, StayApartAndInsideTheirPanelAtEverySize) {
  auto& world = ScreenWorld::get();
  world.wipe();
  world.remember_sign_in();
  auto& session = world.start();
  world.wait_for_screen("library");

  for (const auto& [width, height] : {std::pair{880, 600}, {1040, 720}, {1920, 1080}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(size);
    session.set_window_size(width, height);
    session.wait_for("return innerWidth === arguments[0] && innerHeight === arguments[1];", std::chrono::milliseconds(50),
                     json::array({width, height}));

    session.click_button("Servers");
    world.wait_for_screen("library");
    {
      SCOPED_TRACE("the library's hero");
      expect_apart_and_inside(labels_in(world, ".globe-hero"));
    }
    world.keep_screenshot("globe-labels-library-" + size);

    session.click_button("Browse");
    world.wait_for_screen("browse");
    {
      SCOPED_TRACE("browse");
      expect_apart_and_inside(labels_in(world, ".bg-panel"));
    }
    world.keep_screenshot("globe-labels-browse-" + size);
  }
  world.stop();
}

}  // namespace
}  // namespace vantor::screens
