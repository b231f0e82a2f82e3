#include "loader_installer/loader_install.hpp"

#include "instance/copy_if_newer.hpp"
#include "instance/instance_dir.hpp"
#include "instance/quoted_text.hpp"
#include "instance/safe_join.hpp"
#include "java/find_java.hpp"
#include "lib/download.hpp"
#include "lib/file_io.hpp"
#include "lib/handles.hpp"
#include "lib/launch_places.hpp"
#include "lib/task_runtime.hpp"
#include "lib/text.hpp"
#include "loader_installer/installer_coordinates.hpp"
#include "loader_installer/installer_run.hpp"
#include "loader_installer/loader_profile.hpp"
#include "loader_installer/own_profile_installer.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

namespace vantor::loader_installer {

namespace fs = std::filesystem;

namespace {

// The Java to start. The bare "java" that java_ensure answers for a system Java is found on the
// search path as the version probe found it; anything else is a path, taken from the launcher's
// working directory and made absolute so the installer's own working directory cannot change it.
Result<fs::path> installer_java(const std::string& java_path) {
  VCHECK(check_java_program(java_path));
  auto not_found = [&] { return error("java runtime not found: {}", java_path); };
  if (java_path == "java") {
    auto found = java::find_on_search_path(java_path);
    if (!found) return not_found();
    return fs::absolute(*found);
  }
  if (!instance::is_existing_file(java_path)) return not_found();
  std::error_code ec;
  fs::path absolute = fs::absolute(java_path, ec);
  if (ec) return not_found();
  return absolute;
}

}  // namespace

Status verify_installer_sha1(int jar_fd, const fs::path& shown, std::string_view expected) {
  download::Digester digester(download::Digest::sha1);
  if (int err = read_to_end(jar_fd, [&](std::string_view chunk) { digester.update(chunk); }); err != 0) {
    return error("read installer {}: {}", path_display(shown), os_error_text(err));
  }
  if (!download::same_hex(digester.hex(), expected)) return error_text("installer SHA-1 mismatch");
  return {};
}

namespace {

// One installer at a time per instance: two would write into the same folders at once.
class InstallerSlot {
 public:
  static std::optional<InstallerSlot> take(std::string_view loadout_id) {
    std::lock_guard lock(mutex());
    if (!running().insert(std::string(loadout_id)).second) return std::nullopt;
    return InstallerSlot(loadout_id);
  }
  InstallerSlot(InstallerSlot&& other) noexcept : id_(std::move(other.id_)) { other.id_.reset(); }
  InstallerSlot(const InstallerSlot&) = delete;
  InstallerSlot& operator=(const InstallerSlot&) = delete;
  InstallerSlot& operator=(InstallerSlot&&) = delete;
  ~InstallerSlot() {
    if (!id_) return;
    std::lock_guard lock(mutex());
    running().erase(*id_);
  }

 private:
  explicit InstallerSlot(std::string_view id) : id_(std::string(id)) {}
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::set<std::string>& running() {
    static std::set<std::string> ids;
    return ids;
  }
  std::optional<std::string> id_;
};

struct CheckedRequest {
  ExpectedInstaller expected;
  bool own_profile = false;
  std::string maven_version;  // of an installer of the older kind
};

// Everything that can be checked before the disk is touched.
Result<CheckedRequest> check_request(const LoaderInstallerSpecDto& spec) {
  InstallerRequest request{spec.loader, spec.minecraft_version, spec.loader_version};
  CheckedRequest checked{expected_installer(request)};
  auto& expected = checked.expected;
  // The versions become part of an address and of paths below: only plain version text passes.
  if (!is_plain_version(expected.minecraft_version)) {
    return error("invalid Minecraft version: {}", instance::quoted_text(spec.minecraft_version));
  }
  if (!is_plain_version(expected.core_version)) {
    return error("invalid loader version: {}", instance::quoted_text(spec.loader_version));
  }
  std::string url;
  if (expects_own_profile_installer(spec.loader, expected.minecraft_version, expected.core_version)) {
    // The older installers name their version id themselves: the request names none.
    checked.own_profile = true;
    auto published = own_profile_maven_version(spec.artifact.url, expected.minecraft_version, expected.core_version);
    expected.core_version = without_branch_suffix(expected.core_version);
    if (!spec.version_id.empty()) {
      return error("installer version id mismatch: expected none (the installer names it), got {}", spec.version_id);
    }
    if (!spec.profile_path.empty()) {
      return error("installer profile path mismatch: expected none (the installer names it), got {}", spec.profile_path);
    }
    if (!published) return error_text("installer URL did not match the official Maven coordinate");
    checked.maven_version = *published;
    url = spec.artifact.url;
  } else {
    if (spec.version_id != expected.version_id) {
      return error("installer version id mismatch: expected {}, got {}", expected.version_id, spec.version_id);
    }
    if (spec.profile_path != expected.profile_path) {
      return error("installer profile path mismatch: expected {}, got {}", expected.profile_path, spec.profile_path);
    }
    url = VTRY(official_installer_url(request, expected));
    if (spec.artifact.url != url) return error_text("installer URL did not match the official Maven coordinate");
  }
  std::string file_name = url.substr(url.rfind('/') + 1);
  if (file_name.empty()) return error("installer url has no file name: {}", url);
  std::string expected_path = fmt::format("installers/{}/{}", spec.loader, file_name);
  if (spec.artifact.path != expected_path) {
    return error("installer path mismatch: expected {}, got {}", expected_path, spec.artifact.path);
  }
  if (spec.artifact.kind != "installer") return error_text("installer artifact kind mismatch");
  if (!spec.artifact.sha1) return error_text("installer SHA-1 is required");
  if (!download::is_sha1_hex(*spec.artifact.sha1)) return error_text("installer SHA-1 is malformed");
  return checked;
}

}  // namespace

Result<json> install_loader(std::string_view loadout_id, const std::string& java_path, const LoaderInstallerSpecDto& spec) {
  auto checked = VTRY(check_request(spec));
  auto java = VTRY(installer_java(java_path));
  auto slot = InstallerSlot::take(loadout_id);
  if (!slot) return error_text("an installer is already running for this loadout");

  auto instance = VTRY(instance::open_loadout_instance_dir(loadout_id));
  auto components = VTRY(instance::relative_components(spec.artifact.path));
  fs::path installer = instance.path_of(components);
  auto jar = instance.open_at(components, O_RDONLY);
  if (!jar && jar.error().escapes) return unsafe_path(spec.artifact.path);
  struct stat st {};
  if (!jar || ::fstat(jar->get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return error("installer was not downloaded: {}", spec.artifact.path);
  }
  VCHECK(verify_installer_sha1(jar->get(), installer, *spec.artifact.sha1));

  // The kind the versions promise must be the kind the installer is.
  auto install_profile = VTRY(read_install_profile(jar->get(), installer));
  bool own_profile = is_own_profile_kind(install_profile);
  const auto& expected = checked.expected;
  if (checked.own_profile && !own_profile) {
    return error("Forge {} for Minecraft {} should come with an installer of the older kind (its own version profile), "
                 "but this installer is of another kind",
                 expected.core_version, expected.minecraft_version);
  }
  if (!checked.own_profile && own_profile) {
    return error("{} {} for Minecraft {} should come with an installer that installs the client itself, "
                 "but this installer is of the older kind",
                 spec.loader == "neoforge" ? "NeoForge" : "Forge", expected.core_version, expected.minecraft_version);
  }
  if (own_profile) {
    OwnProfileRequest request{expected.minecraft_version, expected.core_version, checked.maven_version};
    return install_own_profile(instance, jar->get(), installer, *install_profile, request);
  }

  auto installed = VTRY(installed_loader_profile(instance, spec));
  if (installed) return std::move(*installed);

  auto run_in = instance.duplicate();
  if (!run_in) return error("run {} installer: {}", spec.loader, run_in.error().text);
  InstallerRun run{std::move(run_in).value(), java, installer, spec.loader};
  auto task = TaskRuntime::instance().spawn_blocking([run = std::move(run)] { return run_loader_installer(run); });
  auto ran = join_blocking(task);
  if (!ran) return error("join loader installer task: {}", ran.error().text);
  VCHECK(ran.value());

  auto profile = VTRY(read_loader_profile(instance, spec.profile_path));
  if (!profile_matches_spec(profile, spec)) return error_text("generated loader profile did not match the requested loader");
  return profile;
}

}  // namespace vantor::loader_installer
