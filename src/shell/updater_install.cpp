#include "shell/updater_install.hpp"

#include "lib/download.hpp"
#include "lib/http_client.hpp"
#include "lib/text.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace vantor::shell {

namespace fs = std::filesystem;

namespace {

// A read-only view of a whole file.
class MappedFile {
 public:
  static Result<MappedFile> open(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return error_text(os_error_text(errno));
    MappedFile file;
    file.fd_ = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return error_text(os_error_text(errno));
    file.size_ = static_cast<std::size_t>(info.st_size);
    if (file.size_ > 0) {
      void* data = ::mmap(nullptr, file.size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (data == MAP_FAILED) return error_text(os_error_text(errno));
      file.data_ = data;
    }
    return file;
  }
  MappedFile(MappedFile&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), data_(std::exchange(other.data_, nullptr)), size_(other.size_) {}
  ~MappedFile() {
    if (data_ != nullptr) ::munmap(data_, size_);
    if (fd_ >= 0) ::close(fd_);
  }
  std::string_view bytes() const {
    return data_ == nullptr ? std::string_view() : std::string_view(static_cast<const char*>(data_), size_);
  }

 private:
  MappedFile() = default;
  int fd_ = -1;
  void* data_ = nullptr;
  std::size_t size_ = 0;
};


}  // namespace

Result<fs::path> running_appimage() {
  const char* value = std::getenv("APPIMAGE");
  if (value == nullptr || value[0] == '\0') return error_text("the launcher does not run as an AppImage");
  std::error_code ec;
  fs::path path = fs::canonical(value, ec);
  if (ec) return error("the AppImage {}: {}", value, os_error_text(ec));
  return path;
}

Status check_release_signature(const minisign::Signature& signature, const minisign::PublicKey& key,
                               std::string_view version) {
  if (!signature.prehashed) return error_text("the signature is of the legacy kind; only prehashed signatures are accepted");
  VCHECK(minisign::verify_trusted_comment(key, signature));
  auto versions = minisign::trusted_fields(signature, "version");
  if (versions.empty()) return error("the signature names no version; the update offers {}", version);
  if (versions.size() > 1) return error("the signature names more than one version; the update offers {}", version);
  if (versions.front() != version) {
    return error("the signature is for version {}, not for the offered {}", versions.front(), version);
  }
  return {};
}

Result<download::PendingFile> stage_update(const fs::path& appimage, const std::string& url,
                                           const std::string& signature, const std::string& version,
                                           const minisign::PublicKey& key, const DownloadEvents& events,
                                           std::uint64_t max_bytes) {
  // Read before anything is downloaded: a malformed signature, or one that is not this release's,
  // fails at once.
  auto parsed_signature = minisign::parse_signature_base64(signature);
  if (!parsed_signature.ok()) return error("verify update: {}", parsed_signature.error().text);
  if (auto bound = check_release_signature(*parsed_signature, key, version); !bound.ok()) {
    return error("verify update: {}", bound.error().text);
  }

  struct stat info {};
  if (::stat(appimage.c_str(), &info) != 0) return error("write update: {}", os_error_text(errno));

  // The shared verified download: https only, streamed into a hidden file beside the AppImage,
  // removed again unless it is installed. The signature is the check, after the download.
  bool started = false;
  std::uint64_t reported = 0;
  download::Spec spec{.url = url, .max_bytes = max_bytes};
  spec.progress = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
    if (!started) {
      started = true;
      events.started(total);
    }
    events.progress(received - reported);
    reported = received;
  };
  auto fetched = download::fetch_file(spec, appimage, 0700);
  if (!fetched.ok()) {
    const auto& failure = fetched.error();
    switch (failure.kind) {
      case download::Failure::Kind::status:
        return error("download update: {}", http::status_text(failure.status));
      case download::Failure::Kind::directory:
      case download::Failure::Kind::file:
        return error("write update: {}", failure.cause);
      default:
        return error("download update: {}", failure.cause);
    }
  }
  download::PendingFile file = std::move(fetched.value());
  if (!started) events.started(download::content_length(file.fetched().head));  // an empty body: no chunk ever came
  events.finished();

  // The new program keeps the old one's permission bits, whatever the umask.
  if (::chmod(file.temp_path().c_str(), info.st_mode & 07777) != 0) {
    return error("write update: {}", os_error_text(errno));
  }
  auto mapped = MappedFile::open(file.temp_path());
  if (!mapped.ok()) return error("verify update: {}", mapped.error().text);
  if (auto verified = minisign::verify(key, *parsed_signature, mapped->bytes()); !verified.ok()) {
    return error("verify update: {}", verified.error().text);
  }
  return file;
}

Status install_staged(download::PendingFile& staged) {
  auto committed = staged.commit(/*sync=*/true, /*replace=*/true);
  if (!committed) return error("install update: {}", committed.error().cause);
  return {};
}

}  // namespace vantor::shell
