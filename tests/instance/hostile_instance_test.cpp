// An instance directory is the player's, the game's and the installers' to change: links planted
// in it (by a mod, a tool or a clumsy hand) must never make a command read, write, empty, create
// or remove anything outside it. Each row plants links, runs one command and checks that a
// sentinel folder outside the instance is exactly as it was.

#include "app/command_table.hpp"
#include "launch/game_log_file.hpp"
#include "lib/download.hpp"
#include "loader_installer/installer_run.hpp"

#include "instance/archive_fixtures.hpp"
#include "instance/served_files.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>

namespace vantor::instance {
namespace {

namespace fs = std::filesystem;
using download::Digest;
using download::digest_hex;

using test::served;

// Every entry beneath `root`, links not followed: its kind, content or link text, and time.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  // Keyed by the path relative to root, so snapshots of the same folder taken at two moments can
  // be compared directly.
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st {};
    ::lstat(it->path().c_str(), &st);
    // Each value starts with the mtime as seconds.nanoseconds, as in "1000.0 file untouched". A
    // directory's mtime changes when an entry is added to it or removed, so creating or deleting
    // anything in the sentinel shows up here.
    std::string state = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " ";
    // The link test comes first because is_directory follows links and would report a link to a
    // folder as a folder.
    if (it->is_symlink()) {
      state += "link " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      state += "dir";
    } else {
      state += "file " + test::read_file(it->path());
    }
    out[fs::relative(it->path(), root).string()] = state;
  }
  return out;
}

// Declared ahead because HostileCase's functions take a Hostile&, while Hostile itself is
// parameterized on HostileCase.
class Hostile;

// plant runs before the outside snapshot is taken, so the links it creates do not count as
// changes; act is the one command under test.
struct HostileCase {
  const char* name;
  std::function<void(Hostile&)> plant;
  std::function<Result<Reply>(Hostile&)> act;
  const char* rejection;                     // nullptr: the command succeeds
  // An empty function means there is nothing to check inside; the test calls it only when it is
  // set.
  std::function<void(Hostile&)> inside = {};  // what it did inside the instance
};

// gtest calls this to print a parameter in failure output; the std::function members cannot be
// printed, so only the name is shown.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class Hostile : public testing::TestWithParam<HostileCase> {
 public:
  // Builds the sentinel: a file, a folder with a file in it, and an options.txt whose far-future
  // mtime would make it the newest candidate if any options sync ever read it.
  Hostile() {
    fs::create_directories(instance());
    test::write_file(outside() / "victim", "untouched");
    test::write_file(outside() / "options.txt", "outside options");
    struct timespec times[2] = {{0, UTIME_OMIT}, {4000000000, 0}};  // newer than anything else
    ::utimensat(AT_FDCWD, (outside() / "options.txt").c_str(), times, 0);
    test::write_file(outside() / "dir" / "inner", "untouched");
  }

  // The instance is instances/pack under the data home. own is a second temporary folder that the
  // relocation cases use as the instance's real place.
  fs::path instance() const { return home_.data_dir() / "instances" / "pack"; }
  fs::path data() const { return home_.data_dir(); }
  const fs::path& outside() const { return sentinel_.path(); }
  const fs::path& own() const { return own_.path(); }

  // A link at `at` (relative to the instance) with the text `to`.
  void link(const std::string& at, const fs::path& to) {
    fs::create_directories((instance() / at).parent_path());
    // The link text is used verbatim, so relative text such as "libraries" resolves against the
    // folder that holds the link.
    fs::create_symlink(to, instance() / at);
  }

  Result<Reply> call(const char* command, json payload) {
    // This overwrites any loadoutId in the payload, so every command targets "pack".
    payload["loadoutId"] = "pack";
    return run_command(command, payload, t_.ctx);
  }

  // The served file name is a hash of path and bytes, so separate fetches do not overwrite each
  // other's files. The sha1 matches the bytes, so the download's own check passes and only the
  // path decides the outcome.
  Result<Reply> fetch(const std::string& path, const std::string& bytes, const std::string& kind = "mod") {
    std::string name = std::to_string(std::hash<std::string>{}(path + bytes)) + ".jar";
    test::write_file(served().root.path() / name, bytes);
    json artifact = {{"kind", kind}, {"path", path}, {"url", served().services.url("files") + "/files/" + name},
                     {"sha1", digest_hex(Digest::sha1, bytes)}};
    return call("instance_fetch", {{"artifact", artifact}});
  }

  // /bin/true exits with success whatever it is given, so the run succeeds and what is checked is
  // where the launcher itself writes around the run.
  Result<Reply> run_installer() {
    auto dir = ContainedDir::open(instance());
    if (!dir) return dir.error();
    loader_installer::InstallerRun run{std::move(dir).value(), "/bin/true", instance() / "installer.jar", "forge"};
    if (auto ran = loader_installer::run_loader_installer(run); !ran) return ran.error();
    return Reply(nullptr);
  }

  // symlink_status does not follow links, so a link to a regular file counts as not regular.
  static bool is_regular(const fs::path& path) { return fs::is_regular_file(fs::symlink_status(path)); }

 private:
  test::ScopedDataHome home_;
  test::TestContext t_;
  test::TempDir sentinel_;
  test::TempDir own_;
};

TEST_P(Hostile, NothingOutsideTheInstanceChanges) {
  const auto& c = GetParam();
  c.plant(*this);
  // Taken after plant and before act, so only what act does is compared.
  auto before = snapshot(outside());
  auto answer = c.act(*this);
  if (c.rejection == nullptr) {
    EXPECT_TRUE(answer.ok()) << answer.error().text;
  } else {
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().text, c.rejection);
  }
  // The whole sentinel must be identical whether the command succeeded or was refused.
  EXPECT_EQ(snapshot(outside()), before);
  if (c.inside) c.inside(*this);
}

// A zip with a single libfoo.so entry, so extracting natives writes natives/libfoo.so.
const std::string kNatives = test::make_zip({test::file_entry("libfoo.so", "native code")});

INSTANTIATE_TEST_SUITE_P(
    Table, Hostile,
    testing::Values(
        HostileCase{"remove_through_a_folder_link", [](Hostile& h) { h.link("mods", h.outside()); },
                    [](Hostile& h) { return h.call("instance_remove", {{"path", "mods/victim"}}); }, "unsafe path: mods/victim"},
        HostileCase{"remove_takes_the_link_not_its_target", [](Hostile& h) { h.link("mods/x.jar", h.outside() / "victim"); },
                    [](Hostile& h) { return h.call("instance_remove", {{"path", "mods/x.jar"}}); }, nullptr,
                    [](Hostile& h) { EXPECT_FALSE(fs::exists(fs::symlink_status(h.instance() / "mods/x.jar"))); }},
        HostileCase{"remove_follows_a_link_that_stays_inside",
                    [](Hostile& h) {
                      // The real file sits in the instance's libraries folder.
                      test::write_file(h.instance() / "libraries/a.jar", "a");
                      // Relative text makes mods lead to the instance's own libraries folder.
                      // Because the link stays inside, removing mods/a.jar deletes
                      // libraries/a.jar.
                      h.link("mods", "libraries");
                    },
                    [](Hostile& h) { return h.call("instance_remove", {{"path", "mods/a.jar"}}); }, nullptr,
                    [](Hostile& h) { EXPECT_FALSE(fs::exists(h.instance() / "libraries/a.jar")); }},
        HostileCase{"fetch_through_a_folder_link", [](Hostile& h) { h.link("mods", h.outside()); },
                    [](Hostile& h) { return h.fetch("mods/new/deeper.jar", "code"); }, "unsafe path: mods/new/deeper.jar"},
        HostileCase{"fetch_replaces_a_file_link", [](Hostile& h) { h.link("mods/a.jar", h.outside() / "victim"); },
                    [](Hostile& h) { return h.fetch("mods/a.jar", "code"); }, nullptr,
                    [](Hostile& h) {
                      // The link at mods/a.jar is replaced by a regular file holding the fetched
                      // bytes, while the outside victim keeps "untouched".
                      EXPECT_TRUE(Hostile::is_regular(h.instance() / "mods/a.jar"));
                      EXPECT_EQ(test::read_file(h.instance() / "mods/a.jar"), "code");
                    }},
        HostileCase{"natives_through_a_folder_link", [](Hostile& h) { h.link("natives", h.outside() / "dir"); },
                    [](Hostile& h) { return h.fetch("libraries/n.jar", kNatives, "natives"); },
                    "unsafe path: natives/libfoo.so",
                    [](Hostile& h) { EXPECT_FALSE(fs::exists(h.instance() / "libraries/n.jar")); }},
        HostileCase{"options_sync_never_reads_an_outside_file",
                    [](Hostile& h) { h.link("options.txt", h.outside() / "options.txt"); },
                    [](Hostile& h) { return h.call("game_options_sync", json::object()); }, nullptr,
                    [](Hostile& h) { EXPECT_FALSE(fs::exists(h.data() / "game-options.txt")); }},
        HostileCase{"options_sync_writes_over_a_link_not_through_it",
                    [](Hostile& h) {
                      // The shared copy exists, so the sync has something to write into the
                      // instance.
                      test::write_file(h.data() / "game-options.txt", "shared");
                      // The instance's options.txt is a link to an outside file; the write must
                      // replace the link itself, not the file it points to.
                      h.link("options.txt", h.outside() / "victim");
                    },
                    [](Hostile& h) { return h.call("game_options_sync", json::object()); }, nullptr,
                    [](Hostile& h) {
                      // Since the shared text arrived, the sync wrote a regular file in the link's
                      // place.
                      EXPECT_TRUE(Hostile::is_regular(h.instance() / "options.txt"));
                      EXPECT_EQ(test::read_file(h.instance() / "options.txt"), "shared");
                    }},
        HostileCase{"server_list_leaves_a_link_alone", [](Hostile& h) { h.link("servers.dat", h.outside() / "servers.dat"); },
                    [](Hostile& h) { return h.call("server_list_seed", {{"name", "A"}, {"address", "b"}}); }, nullptr},
        HostileCase{"clear_cache_removes_links_not_targets",
                    [](Hostile& h) {
                      // Three links of different kinds: a folder link, a link nested inside a
                      // managed folder, and a file link.
                      h.link("mods", h.outside());
                      h.link("libraries/org", h.outside() / "dir");
                      h.link("client.jar", h.outside() / "victim");
                    },
                    [](Hostile& h) { return h.call("instance_clear_cache", json::object()); }, nullptr,
                    [](Hostile& h) {
                      // libraries goes as well, even though what it held was a link to an outside
                      // folder.
                      for (const char* name : {"mods", "libraries", "client.jar"}) {
                        EXPECT_FALSE(fs::exists(fs::symlink_status(h.instance() / name))) << name;
                      }
                    }},
        HostileCase{"delete_removes_links_not_targets",
                    [](Hostile& h) {
                      h.link("saves", h.outside());
                      // The outside options.txt has the far-future time, so saving options before
                      // the delete would pick it up if the link were read.
                      h.link("options.txt", h.outside() / "options.txt");
                    },
                    [](Hostile& h) { return h.call("instance_delete", json::object()); }, nullptr,
                    [](Hostile& h) {
                      EXPECT_FALSE(fs::exists(h.instance()));
                      EXPECT_FALSE(fs::exists(h.data() / "game-options.txt")) << "the outside options are not saved";
                    }},
        HostileCase{"installer_log_and_profiles_never_through_a_link",
                    [](Hostile& h) {
                      // A file link where the installer log goes, and another where the profiles
                      // file goes.
                      h.link("logs/forge-installer.log", h.outside() / "victim");
                      h.link("launcher_profiles.json", h.outside() / "dir" / "inner");
                    },
                    [](Hostile& h) { return h.run_installer(); }, nullptr,
                    [](Hostile& h) {
                      // Both places end up as regular files inside the instance.
                      EXPECT_TRUE(Hostile::is_regular(h.instance() / "logs/forge-installer.log"));
                      EXPECT_TRUE(Hostile::is_regular(h.instance() / "launcher_profiles.json"));
                    }},
        HostileCase{"installer_logs_folder_link", [](Hostile& h) { h.link("logs", h.outside()); },
                    [](Hostile& h) { return h.run_installer(); }, "unsafe path: logs"},
        HostileCase{"game_log_never_through_a_link", [](Hostile& h) { h.link("logs/vantor-launcher.log", h.outside() / "victim"); },
                    [](Hostile& h) -> Result<Reply> {
                      // open takes the instance as a ContainedDir. write_lines ends each line with
                      // a newline, which gives "a line\n".
                      auto log = launch::GameLogFile::open(ContainedDir::open(h.instance()).value());
                      if (!log) return error_text("no log");
                      log->write_lines({"a line"});
                      return Reply(nullptr);
                    },
                    nullptr,
                    [](Hostile& h) {
                      EXPECT_TRUE(Hostile::is_regular(h.instance() / "logs/vantor-launcher.log"));
                      EXPECT_EQ(test::read_file(h.instance() / "logs/vantor-launcher.log"), "a line\n");
                    }},
        HostileCase{"game_logs_folder_link", [](Hostile& h) { h.link("logs", h.outside()); },
                    [](Hostile& h) -> Result<Reply> {
                      // With logs linked outside, open must fail; a log that opens would lie
                      // outside, so this case turns it into an error.
                      if (launch::GameLogFile::open(ContainedDir::open(h.instance()).value())) return error_text("a log outside");
                      return Reply(nullptr);
                    },
                    nullptr},
        // The player may put the instance elsewhere: it is used where it leads, and links inside it
        // are held to it.
        HostileCase{"instance_as_a_link_is_used_where_it_leads",
                    [](Hostile& h) {
                      // The instance itself becomes a link to own, and inside own a mods link
                      // leads to the sentinel.
                      fs::remove(h.instance());
                      fs::create_directory_symlink(h.own(), h.instance());
                      fs::create_directory_symlink(h.outside(), h.own() / "mods");
                    },
                    [](Hostile& h) -> Result<Reply> {
                      // The mods link must be refused with this exact text before the second fetch
                      // is tried.
                      auto refused = h.fetch("mods/x.jar", "code");
                      if (refused.ok() || refused.error().text != "unsafe path: mods/x.jar") return error_text("mods followed");
                      // A plain path still works, and the file lands in own, where the instance
                      // link leads.
                      return h.fetch("client.jar", "client");
                    },
                    nullptr, [](Hostile& h) { EXPECT_EQ(test::read_file(h.own() / "client.jar"), "client"); }},
        HostileCase{"instance_as_a_link_is_deleted_as_a_link",
                    [](Hostile& h) {
                      // The instance is again a link to own, and own holds a save.
                      fs::remove(h.instance());
                      fs::create_directory_symlink(h.own(), h.instance());
                      test::write_file(h.own() / "saves/world", "the player's world");
                    },
                    [](Hostile& h) { return h.call("instance_delete", json::object()); }, nullptr,
                    [](Hostile& h) {
                      // Only the link is gone; own and the save inside it remain.
                      EXPECT_FALSE(fs::exists(fs::symlink_status(h.instance())));
                      EXPECT_EQ(test::read_file(h.own() / "saves/world"), "the player's world");
                    }}),
    [](const auto& info) { return info.param.name; });

// A manifest names a mod's file as it likes: a name that ends at a folder, or names one of the
// instance's own folders (through a link inside it, too), is refused, so no file ever takes a
// folder's place and the next mods still install.
class HostilePath : public testing::TestWithParam<const char*> {
 protected:
  fs::path instance() const { return home_.data_dir() / "instances" / "pack"; }
  Result<Reply> call(const char* command, json payload) {
    payload["loadoutId"] = "pack";
    return run_command(command, payload, t_.ctx);
  }
  Result<Reply> fetch(const std::string& path) {
    // The "m" prefix and a hash of the path give each fetch its own served name.
    std::string name = "m" + std::to_string(std::hash<std::string>{}(path)) + ".jar";
    test::write_file(served().root.path() / name, "mod code");
    json artifact = {{"kind", "mod"}, {"path", path}, {"url", served().services.url("files") + "/files/" + name},
                     {"sha1", digest_hex(Digest::sha1, "mod code")}};
    return call("instance_fetch", {{"artifact", artifact}});
  }

  test::ScopedDataHome home_;
  test::TestContext t_;
};

TEST_P(HostilePath, IsRefusedAndTheInstanceStaysUsable) {
  fs::create_directories(instance());
  // "here" points at the instance itself, so here/mods names the instance's own mods folder by
  // another route.
  fs::create_directory_symlink(".", instance() / "here");
  auto refused = fetch(GetParam());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, std::string("unsafe path: ") + GetParam());
  // After a refusal, each managed folder is either absent or a directory, never a file.
  for (const char* folder : {"mods", "config", "saves", "versions", "libraries", "assets", "natives", ".vantor-tmp"}) {
    // exists on symlink_status is true even for a dangling link, and is_directory follows links,
    // so only a non-directory entry fails.
    EXPECT_FALSE(fs::exists(fs::symlink_status(instance() / folder)) && !fs::is_directory(instance() / folder)) << folder;
  }
  // A later mod must still install into mods, and clearing the cache must still succeed.
  auto next = fetch("mods/next.jar");
  ASSERT_TRUE(next.ok()) << next.error().text;
  EXPECT_EQ(test::read_file(instance() / "mods/next.jar"), "mod code");
  EXPECT_TRUE(call("instance_clear_cache", json::object()).ok());
}

INSTANTIATE_TEST_SUITE_P(Table, HostilePath,
                         testing::Values("mods/.", "mods/", "mods//", "mods/./", "mods", "config", "saves/.", "versions",
                                         "libraries/", "assets", "natives", ".vantor-tmp", ".vantor-tmp/x.jar",
                                         "here/mods", "here/./saves", "mods/x.jar/"),
                         [](const auto& info) {
                           std::string name;
                           // gtest allows only letters, digits and underscores in test names, so
                           // every other character becomes '_'. The cast keeps isalnum from seeing
                           // a negative char.
                           for (char c : std::string(info.param)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           // The index keeps names unique: "mods/." and "mods//" both turn into
                           // "mods__".
                           return name + "_" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace vantor::instance
