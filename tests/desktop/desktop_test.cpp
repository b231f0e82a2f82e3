// The program as the desktop sees it once installed. `cmake --install` lays it out under a
// temporary prefix and the Debian package is built, each once for the suite; the desktop's own
// tools (desktop-file-validate, xdg-mime, xdg-open, xprop, dpkg-deb, lintian, appstreamcli,
// readelf) read what came out, and a vantor link opened through xdg-open starts a second program
// that hands it to the running one.

#include "e2e/webdriver_client.hpp"
#include "shell/window_icon.hpp"
#include "support/test_support.hpp"
#include "vantor/build_settings.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace vantor::desktop {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

const std::string kAppId{settings::kAppId};
const std::string kEntryName = kAppId + ".desktop";
const std::string kMetainfoName = kAppId + ".metainfo.xml";

std::string env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set (run the suite through ctest)");
  return value;
}

// A command that must succeed; answers its standard output.
std::string run_ok(const std::vector<std::string>& argv) {
  auto [status, output] = test::run_process(argv);
  if (status != 0) throw std::runtime_error(argv[0] + " failed with status " + std::to_string(status) + ":\n" + output);
  return output;
}

// The program installed into a temporary prefix, once for the suite.
struct Installed {
  test::TempDir root;
  fs::path prefix = root.path() / "prefix";
  Installed() { run_ok({env("VANTOR_CMAKE"), "--install", test::build_dir().string(), "--prefix", prefix.string()}); }
  fs::path data_dir() const { return prefix / "share"; }
};

Installed& installed() {
  static Installed once;
  return once;
}

// The Debian package, built once for the suite.
struct Package {
  test::TempDir dir;
  fs::path deb;
  Package() {
    run_ok({env("VANTOR_CPACK"), "--config", (test::build_dir() / "CPackConfig.cmake").string(), "-B",
            dir.path().string()});
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().extension() == ".deb") deb = entry.path();
    }
    if (deb.empty()) throw std::runtime_error("cpack made no .deb in " + dir.path().string());
  }
};

Package& package() {
  static Package once;
  return once;
}

// The package's name: the application identifier's last part.
std::string package_name() { return kAppId.substr(kAppId.rfind('.') + 1); }

// The desktop's environment for the scope: applications and icons only from `data_dir`, no
// associations of the user or the system, the generic desktop (xdg-utils read the entries
// themselves instead of asking a desktop session's tools, even when the tests run inside one), the
// installed programs first on PATH, and no web browser to fall back on, so a link that no entry
// claims fails instead of going elsewhere.
class DesktopEnv {
 public:
  DesktopEnv(const fs::path& data_dir, const fs::path& bin_dir)
      : data_home_("XDG_DATA_HOME", made(dirs_.path() / "data-home")),
        data_dirs_("XDG_DATA_DIRS", data_dir.string()),
        config_home_("XDG_CONFIG_HOME", made(dirs_.path() / "config-home")),
        config_dirs_("XDG_CONFIG_DIRS", made(dirs_.path() / "config-dirs")),
        desktop_("XDG_CURRENT_DESKTOP", "X-Generic"),
        session_("DESKTOP_SESSION", std::nullopt),
        browser_("BROWSER", "false"),
        path_("PATH", bin_dir.string() + ":" + env("PATH")) {}

 private:
  static std::string made(const fs::path& dir) {
    fs::create_directories(dir);
    return dir.string();
  }
  test::TempDir dirs_;
  test::ScopedEnv data_home_, data_dirs_, config_home_, config_dirs_, desktop_, session_, browser_, path_;
};

// The value of `key` in the entry's [Desktop Entry] group ("" when it has none).
std::string entry_value(const fs::path& entry, const std::string& key) {
  std::istringstream lines(test::read_file(entry));
  std::string line;
  bool in_group = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("[")) in_group = line == "[Desktop Entry]";
    if (in_group && line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return "";
}

// How many pixels of `image` differ from the window icon scaled up to the image's size.
int pixels_unlike_the_window_icon(GdkPixbuf* image) {
  const auto& icon = shell::window_icon_rgba();
  int size = gdk_pixbuf_get_width(image);
  int stride = gdk_pixbuf_get_rowstride(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  int unlike = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const guchar* got = pixels + y * stride + x * 4;
      const std::uint8_t* want =
          &icon[((y * shell::kWindowIconSize / size) * shell::kWindowIconSize + x * shell::kWindowIconSize / size) * 4];
      bool same = got[3] == want[3] && (want[3] == 0 || std::equal(got, got + 3, want));
      if (!same) ++unlike;
    }
  }
  return unlike;
}

// The sizes of the images in the window's _NET_WM_ICON (what the window manager and the task bar
// draw), as "WxH"; each image is its width, its height and then that many pixels.
std::vector<std::string> window_icon_sizes(const std::string& title) {
  std::string values = run_ok({"xprop", "-name", title, "-notype", "-f", "_NET_WM_ICON", "32c", " $0+", "_NET_WM_ICON"});
  std::vector<unsigned long> numbers;
  std::regex number("[0-9]+");
  for (auto it = std::sregex_iterator(values.begin(), values.end(), number); it != std::sregex_iterator(); ++it) {
    numbers.push_back(std::stoul(it->str()));
  }
  std::vector<std::string> sizes;
  for (std::size_t at = 0; at + 1 < numbers.size(); at += 2 + numbers[at] * numbers[at + 1]) {
    sizes.push_back(std::to_string(numbers[at]) + "x" + std::to_string(numbers[at + 1]));
  }
  return sizes;
}

TEST(Installed, TheEntryIsValidAndTheDesktopNamesItAsTheVantorSchemesHandler) {
  auto& install = installed();
  fs::path entry = install.data_dir() / "applications" / kEntryName;
  ASSERT_TRUE(fs::exists(entry));
  // Silent: no error, no warning, no hint.
  EXPECT_EQ(run_ok({"desktop-file-validate", entry.string()}), "");

  DesktopEnv desktop(install.data_dir(), install.prefix / "bin");
  EXPECT_EQ(run_ok({"xdg-mime", "query", "default", "x-scheme-handler/vantor"}), kEntryName + "\n");
}

TEST(Installed, TheIconIsTheWindowIconsEmblemAtEverySize) {
  auto& install = installed();
  std::string icon = entry_value(install.data_dir() / "applications" / kEntryName, "Icon");
  ASSERT_EQ(icon, kAppId);
  fs::path theme = install.data_dir() / "icons" / "hicolor";
  std::vector<std::pair<fs::path, int>> images = {{theme / "scalable/apps" / (icon + ".svg"), 32}};
  for (int size : {32, 64, 128, 256, 512}) {
    std::string dir = std::to_string(size) + "x" + std::to_string(size);
    images.emplace_back(theme / dir / "apps" / (icon + ".png"), size);
  }
  for (const auto& [path, size] : images) {
    SCOPED_TRACE(path.string());
    GError* error = nullptr;
    // The SVG is drawn at 32 pixels, where each of its cells is two pixels square.
    GdkPixbuf* image = gdk_pixbuf_new_from_file_at_size(path.c_str(), size, size, &error);
    ASSERT_NE(image, nullptr) << (error != nullptr ? error->message : "");
    EXPECT_EQ(gdk_pixbuf_get_width(image), size);
    EXPECT_EQ(gdk_pixbuf_get_height(image), size);
    EXPECT_EQ(gdk_pixbuf_get_n_channels(image), 4);
    EXPECT_EQ(pixels_unlike_the_window_icon(image), 0);
    g_object_unref(image);
  }
}

TEST(Installed, AVantorLinkOpenedWithXdgOpenReachesTheRunningProgram) {
  auto& install = installed();
  fs::path entry = install.data_dir() / "applications" / kEntryName;
  test::TempDir home;
  auto env = test::own_home_env(home.path());
  // The icons as a desktop finds them: the installed ones, in the system's hicolor theme.
  env["XDG_DATA_DIRS"] = install.data_dir().string() + ":/usr/share";
  auto first = e2e::LauncherSession::start({.binary = (install.prefix / "bin" / "vantor-launcher").string(), .env = env});

  // The desktop ties the window to its entry by the window's class (its instance name under X).
  std::string wm_class = run_ok({"xprop", "-name", "Vantor", "WM_CLASS"});
  std::smatch match;
  ASSERT_TRUE(std::regex_search(wm_class, match, std::regex("= \"([^\"]*)\""))) << wm_class;
  EXPECT_EQ(match[1].str(), entry_value(entry, "StartupWMClass")) << wm_class;
  // Its icon is the installed one, by the entry's icon name: every size of the theme, not only
  // the compiled-in 32 x 32 image.
  auto sizes = window_icon_sizes("Vantor");
  EXPECT_THAT(sizes, testing::IsSupersetOf({"32x32", "128x128", "256x256"})) << testing::PrintToString(sizes);

  first->run(
      "window.__newUrls = [];"
      "const id = window.__VANTOR_SHELL__.channel((m) => window.__newUrls.push(m));"
      "return window.__VANTOR_SHELL__.invoke('plugin:event|listen', { event: 'deep-link://new-url', handler: id });");
  // As a web page's link reaches the browser: an encoded loadout id, and a query of two keys.
  const std::string link = "vantor://play/north%20isle?host=https%3A%2F%2Fmc.example.org%3A25565&ref=web";
  {
    DesktopEnv desktop(install.data_dir(), install.prefix / "bin");
    auto [status, output] = test::run_process({"xdg-open", link});
    ASSERT_EQ(status, 0) << output;
  }
  first->wait_for("return window.__newUrls.length > 0;");
  first->invoke("launcher_platform");  // a round trip, so that a second event would be in as well
  EXPECT_EQ(first->run("return window.__newUrls;"), json::array({json::array({link})}));
}

TEST(Installed, TheWindowsClassIsTheEntrysWhateverNameTheProgramIsStartedBy) {
  auto& install = installed();
  fs::path entry = install.data_dir() / "applications" / kEntryName;
  test::TempDir dir;
  // As a link in a folder of the player's own, or a wrapper script's exec -a, would start it.
  fs::path other_name = dir.path() / "play-minecraft";
  fs::create_symlink(install.prefix / "bin" / "vantor-launcher", other_name);
  test::TempDir home;
  auto session = e2e::LauncherSession::start({.binary = other_name.string(), .env = test::own_home_env(home.path())});
  std::string wm_class = run_ok({"xprop", "-name", "Vantor", "WM_CLASS"});
  EXPECT_THAT(wm_class, testing::HasSubstr("= \"" + entry_value(entry, "StartupWMClass") + "\", ")) << wm_class;
}

TEST(Installed, TheMetainfoIsValidAndLaunchesTheEntry) {
  auto& install = installed();
  fs::path metainfo = install.data_dir() / "metainfo" / kMetainfoName;
  ASSERT_TRUE(fs::exists(metainfo));
  auto [status, output] = test::run_process({"appstreamcli", "validate", "--no-net", metainfo.string()});
  EXPECT_EQ(status, 0) << output;
  std::string xml = test::read_file(metainfo);
  EXPECT_THAT(xml, HasSubstr("<id>" + kAppId + "</id>"));
  EXPECT_THAT(xml, HasSubstr("<launchable type=\"desktop-id\">" + kEntryName + "</launchable>"));
  EXPECT_TRUE(fs::exists(install.data_dir() / "applications" / kEntryName));
  EXPECT_THAT(xml, testing::ContainsRegex("<content_rating type=\"oars-1\\.[01]\""));
  EXPECT_THAT(xml, HasSubstr("<release version=\"" + std::string(settings::kVersion) + "\""));
}

// The files of a package listing (`dpkg-deb --contents`), directories left out.
std::set<std::string> packaged_files(const std::string& listing) {
  std::set<std::string> files;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("-")) files.insert(line.substr(line.rfind(' ') + 1));
  }
  return files;
}

TEST(Package, HoldsTheProgramTheEntryAndTheIconsWithDependenciesOfItsLibraries) {
  auto& deb = package().deb;
  std::string info = run_ok({"dpkg-deb", "--info", deb.string()});
  EXPECT_THAT(info, HasSubstr("\n Package: " + package_name() + "\n"));
  EXPECT_THAT(info, testing::ContainsRegex("\n Depends: [^\n]*libgtk-3-0[^\n]*libwebkit2gtk-4\\.1-0"));
  // The program it starts to open links and folders, which no library names.
  EXPECT_THAT(info, testing::ContainsRegex("\n Depends: ([^\n]*, )?xdg-utils(,|\n)"));
  EXPECT_THAT(info, testing::ContainsRegex("\\* +postinst "));
  EXPECT_THAT(info, testing::ContainsRegex("\\* +postrm "));

  const std::string doc = "./usr/share/doc/" + package_name() + "/";
  std::set<std::string> expected = {"./usr/bin/vantor-launcher",
                                    "./usr/share/applications/" + kEntryName,
                                    "./usr/share/icons/hicolor/scalable/apps/" + kAppId + ".svg",
                                    "./usr/share/metainfo/" + kMetainfoName,
                                    "./usr/share/man/man1/vantor-launcher.1.gz",
                                    doc + "copyright",
                                    doc + "changelog.gz"};
  for (int size : {32, 64, 128, 256, 512}) {
    std::string dir = std::to_string(size) + "x" + std::to_string(size);
    expected.insert("./usr/share/icons/hicolor/" + dir + "/apps/" + kAppId + ".png");
  }
  std::string listing = run_ok({"dpkg-deb", "--contents", deb.string()});
  EXPECT_EQ(packaged_files(listing), expected) << listing;
  EXPECT_THAT(listing, testing::ContainsRegex("-rwxr-xr-x root/root +[0-9]+ [^\n]* \\./usr/bin/vantor-launcher\n"));
}

TEST(Package, ItsPostInstallStepMakesTheEntryTheVantorSchemesHandler) {
  auto& deb = package().deb;
  test::TempDir root;
  run_ok({"dpkg-deb", "--extract", deb.string(), root.path().string()});
  run_ok({"dpkg-deb", "--control", deb.string(), (root.path() / "control").string()});
  fs::path hicolor = root.path() / "usr/share/icons/hicolor";
  // A theme with its index, as the system's hicolor theme has one.
  test::write_file(hicolor / "index.theme", "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n\n"
                                            "[32x32/apps]\nSize=32\nType=Fixed\n");

  {
    // dpkg runs the script with the root of the installation it acts on in DPKG_ROOT.
    test::ScopedEnv dpkg_root("DPKG_ROOT", root.path().string());
    run_ok({"sh", (root.path() / "control" / "postinst").string(), "configure"});
  }
  EXPECT_TRUE(fs::exists(hicolor / "icon-theme.cache"));
  DesktopEnv desktop(root.path() / "usr/share", root.path() / "usr/bin");
  EXPECT_EQ(run_ok({"xdg-mime", "query", "default", "x-scheme-handler/vantor"}), kEntryName + "\n");
}

// The package as it is unpacked on a machine, once for the suite.
struct Unpacked {
  test::TempDir root;
  Unpacked() { run_ok({"dpkg-deb", "--extract", package().deb.string(), root.path().string()}); }
  fs::path operator/(const std::string& relative) const { return root.path() / relative; }
};

Unpacked& unpacked() {
  static Unpacked once;
  return once;
}

TEST(Package, LintianFindsNoErrorsAndNoWarnings) {
  auto [status, output] = test::run_process({"lintian", "--fail-on", "error,warning", package().deb.string()});
  EXPECT_EQ(status, 0) << output;
  EXPECT_THAT(output, testing::Not(testing::ContainsRegex("(^|\n)[EW]: "))) << output;
}

struct HardeningCase {
  const char* name;
  std::vector<std::string> readelf;  // readelf's options
  const char* pattern;               // what its output shows for a hardened program
};

class PackagedProgram : public testing::TestWithParam<HardeningCase> {};

TEST_P(PackagedProgram, IsHardened) {
  std::vector<std::string> argv = {"readelf", "-W"};
  argv.insert(argv.end(), GetParam().readelf.begin(), GetParam().readelf.end());
  argv.push_back((unpacked() / "usr/bin/vantor-launcher").string());
  EXPECT_THAT(run_ok(argv), testing::ContainsRegex(GetParam().pattern));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PackagedProgram,
    testing::Values(
        // A position-independent executable is a shared object to the loader, marked PIE.
        HardeningCase{"pie", {"--file-header"}, "Type: +DYN "},
        HardeningCase{"pie_flag", {"--dynamic"}, "\\(FLAGS_1\\) +Flags: [^\n]*PIE"},
        HardeningCase{"relro", {"--program-headers"}, "GNU_RELRO"},
        HardeningCase{"bind_now", {"--dynamic"}, "\\(FLAGS_1\\) +Flags: [^\n]*NOW"},
        // _FORTIFY_SOURCE: the checked forms of the C library's string and memory functions.
        HardeningCase{"fortified", {"--dyn-syms"}, " __[a-z0-9_]+_chk(@|\n)"},
        HardeningCase{"stack_protector", {"--dyn-syms"}, " __stack_chk_fail(@|\n)"}),
    [](const auto& info) { return info.param.name; });

TEST(Package, TheChangelogsEntryIsThisVersionOfThisPackage) {
  fs::path changelog = unpacked() / ("usr/share/doc/" + package_name() + "/changelog.gz");
  std::string text = run_ok({"gzip", "-dc", changelog.string()});
  test::TempDir dir;
  test::write_file(dir.path() / "changelog", text);
  std::string fields = run_ok({"dpkg-parsechangelog", "-l", (dir.path() / "changelog").string()});
  EXPECT_THAT(fields, HasSubstr("\nVersion: " + std::string(settings::kVersion) + "\n"));
  EXPECT_THAT(fields, testing::StartsWith("Source: " + package_name() + "\n"));
}

// The npm packages the page names as its own, each with the licence its package gives.
TEST(Package, TheCopyrightFileNamesEveryPackageOfThePageWithItsLicence) {
  std::string copyright = test::read_file(unpacked() / ("usr/share/doc/" + package_name() + "/copyright"));
  EXPECT_THAT(copyright, testing::StartsWith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
  EXPECT_THAT(copyright, HasSubstr("\nFiles: *\nCopyright: the Vantor Launcher authors\nLicense: MIT\n"));
  json page = json::parse(test::read_file(test::source_dir() / "ui/package.json"));
  ASSERT_FALSE(page["dependencies"].empty());
  for (const auto& [name, range] : page["dependencies"].items()) {
    SCOPED_TRACE(name);
    json manifest = json::parse(test::read_file(test::source_dir() / "ui/node_modules" / name / "package.json"));
    std::string licence = manifest["license"].get<std::string>();
    std::regex paragraph("\nFiles: ui/node_modules/" + std::regex_replace(name, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                         "/\\*\nCopyright: [^\n]+\n( [^\n]+\n)*License: ([^\n]+)\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(copyright, match, paragraph));
    EXPECT_THAT(match[2].str(), testing::StartsWith(licence));
    EXPECT_THAT(copyright, HasSubstr("\nLicense: " + licence + "\n "));  // the licence's text
  }
  EXPECT_THAT(copyright, testing::ContainsRegex("Files: ui/node_modules/@fontsource/space-mono/\\*\n[^\n]+\nLicense: OFL-1\\.1\n"));
}

}  // namespace
}  // namespace vantor::desktop
