#include "java/java_ensure.hpp"

#include "java/adoptium.hpp"
#include "java/find_java.hpp"
#include "java/java_probe.hpp"
#include "java/runtime_archive.hpp"
#include "lib/app_dirs.hpp"
#include "lib/download.hpp"
#include "lib/task_runtime.hpp"
#include "lib/text.hpp"

#include <glib.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

namespace vantor::java {

namespace fs = std::filesystem;

namespace {

// One install of a major at a time: a second call waits and then finds the first one's runtime,
// instead of unpacking into the same temporary directory.
std::mutex& runtime_lock(std::uint32_t major) {
  static std::mutex guard;
  // Never destroyed: a task may still hold a lock while the process exits.
  static auto* locks = new std::map<std::uint32_t, std::unique_ptr<std::mutex>>();
  std::lock_guard lock(guard);
  auto& slot = (*locks)[major];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

// The runtime's java when it is there and reports the major; otherwise why it cannot serve.
Result<std::string> installed_runtime(const fs::path& runtime_dir, std::uint32_t major, const ProbeBounds& bounds) {
  auto java = find_java_binary(runtime_dir);
  if (!java) return error_text("no java binary in the downloaded runtime");
  auto reports = java_reports_major(java->string(), major, bounds);
  if (!reports) return error("downloaded Java is unusable: {}", reports.error().text);
  if (!*reports) return error("downloaded Java is not version {}", major);
  return path_display(*java);
}

}  // namespace

Result<std::string> system_java(std::uint32_t major, const ProbeBounds& bounds) {
  std::vector<std::string> candidates;
  if (const char* home = std::getenv("JAVA_HOME"); home != nullptr && g_utf8_validate(home, -1, nullptr)) {
    candidates.push_back(path_display(fs::path(home) / "bin" / "java"));
  }
  candidates.emplace_back("java");
  // A Java that hangs or floods does not qualify; the player learns which one it was.
  std::string unusable;
  for (const auto& candidate : candidates) {
    auto reports = java_reports_major(candidate, major, bounds);
    if (reports.ok() && *reports) return candidate;
    if (!reports.ok()) unusable += fmt::format(" {}.", reports.error().text);
  }
  return error(
      "No Java {0} found on this system. Switch the Java runtime to \u201cBundled\u201d in Settings to download one "
      "automatically, or install a JDK {0} (e.g. Eclipse Temurin) / set JAVA_HOME.{1}",
      major, unusable);
}

Result<std::string> bundled_java(std::uint32_t major, const ProbeBounds& bounds) {
  auto data = VTRY(app_data_dir());
  fs::path runtimes = data / "runtimes";
  fs::path runtime_dir = runtimes / std::to_string(major);
  std::lock_guard lock(runtime_lock(major));

  if (auto reused = installed_runtime(runtime_dir, major, bounds); reused.ok()) return reused;

  download::Spec query{.url = adoptium_query_url(major), .require_success = false};
  auto answer = download::fetch_bytes(query);
  if (!answer.ok()) {
    const auto& failure = answer.error();
    if (failure.kind == download::Failure::Kind::send) return error("query Adoptium: {}", failure.cause);
    return error("read Adoptium response: {}", failure.cause);
  }
  auto packages = parse_adoptium_assets(answer.value().bytes);
  if (!packages) return error("parse Adoptium response: {}", packages.error().text);
  if (packages->empty()) return error("no Adoptium JRE {} for this platform", major);
  const AdoptiumPackage& package = packages->front();

  // The archive streams into a temporary file and is digested on the way; it is unpacked only
  // once the digest matched, and never kept.
  download::Spec spec{.url = package.link, .require_success = false};
  if (package.checksum) spec.expected.push_back({download::Digest::sha256, *package.checksum});
  // It waits in the data directory until the digest has matched: a refused download makes no
  // runtimes directory.
  std::error_code made;
  fs::create_directories(data, made);
  if (made) return error("create runtimes dir: {}", os_error_text(made));
  auto data_root = ContainedDir::open(data);
  if (!data_root) return error("create runtimes dir: {}", data_root.error().text);
  auto archive = download::fetch_file(
      spec, download::Placement{std::move(data_root).value(), {"runtimes", fmt::format("{}.archive", major)}});
  if (!archive.ok()) {
    const auto& failure = archive.error();
    switch (failure.kind) {
      case download::Failure::Kind::send:
        return error("download Java: {}", failure.cause);
      case download::Failure::Kind::digest:
        return error_text("downloaded Java failed checksum verification");
      case download::Failure::Kind::directory:
        return error("create runtimes dir: {}", failure.cause);
      case download::Failure::Kind::unsafe:
        return error("create runtimes dir: {}", unsafe_path("runtimes").text);
      case download::Failure::Kind::file:
        return error("download Java: write {}: {}", path_display(failure.path), failure.cause);
      default:
        return error("read Java download: {}", failure.cause);
    }
  }
  if (!package.checksum) return error_text("downloaded Java failed checksum verification");

  bool zip = package.name.size() >= 4 && package.name.compare(package.name.size() - 4, 4, ".zip") == 0;
  fs::path temp_dir = runtimes / fmt::format("{}.tmp", major);
  fs::path archive_path = archive.value().temp_path();
  auto task = TaskRuntime::instance().spawn_blocking(
      [temp_dir, archive_path, zip] { return extract_runtime_archive(temp_dir, archive_path, zip); });
  auto unpacked = join_blocking(task);
  if (!unpacked) return error("extract task: {}", unpacked.error().text);
  VCHECK(unpacked.value());

  remove_runtime_dir(runtime_dir);
  std::error_code ec;
  fs::create_directories(runtimes, ec);
  if (!ec) fs::rename(temp_dir, runtime_dir, ec);
  if (ec) {
    // The unpacked runtime never became the runtime: it is not kept either.
    remove_runtime_dir(temp_dir);
    if (!fs::is_directory(runtimes)) return error("create runtimes dir: {}", os_error_text(ec));
    return error("install runtime: {}", os_error_text(ec));
  }

  return installed_runtime(runtime_dir, major, bounds);
}

}  // namespace vantor::java
