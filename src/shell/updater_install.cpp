#include "shell/updater_install.hpp"

#include "lib/app_dirs.hpp"
#include "lib/http_client.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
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

std::optional<std::uint64_t> content_length(const http::ResponseHead& head) {
  auto text = head.header("content-length");
  if (!text) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

}  // namespace

Result<fs::path> running_appimage() {
  const char* value = std::getenv("APPIMAGE");
  if (value == nullptr || value[0] == '\0') return error_text("the launcher does not run as an AppImage");
  std::error_code ec;
  fs::path path = fs::canonical(value, ec);
  if (ec) return error("the AppImage {}: {}", value, os_error_text(ec));
  return path;
}

Result<AtomicFile> stage_update(const fs::path& appimage, const std::string& url, const std::string& signature,
                                const minisign::PublicKey& key, const DownloadEvents& events) {
  // Read before anything is downloaded: a malformed signature fails at once.
  auto parsed_signature = minisign::parse_signature_base64(signature);
  if (!parsed_signature.ok()) return error("verify update: {}", parsed_signature.error().text);

  struct stat info {};
  if (::stat(appimage.c_str(), &info) != 0) return error("write update: {}", os_error_text(errno));
  auto staged = AtomicFile::create(appimage, 0700);
  if (!staged.ok()) return error("write update: {}", staged.error().text);
  AtomicFile file = std::move(staged).value();
  // The new program keeps the old one's permission bits, whatever the umask.
  if (::fchmod(file.fd(), info.st_mode & 07777) != 0) return error("write update: {}", os_error_text(errno));

  bool started = false;
  std::optional<long> refused_status;
  std::optional<std::string> write_failure;
  http::Request request{.url = url, .https_only = true};
  auto head = http::shared_http_client().stream(request, [&](const http::ResponseHead& response, std::string_view chunk) {
    if (!started) {
      if (!response.success()) {
        refused_status = response.status;
        return false;
      }
      started = true;
      events.started(content_length(response));
    }
    if (auto written = file.write(chunk); !written.ok()) {
      write_failure = written.error().text;
      return false;
    }
    events.progress(chunk.size());
    return true;
  });
  if (refused_status) return error("download update: {}", http::status_text(*refused_status));
  if (write_failure) return error("write update: {}", *write_failure);
  if (!head.ok()) return error("download update: {}", head.error().text);
  if (!head->success()) return error("download update: {}", http::status_text(head->status));
  if (!started) events.started(content_length(*head));  // an empty body: no chunk ever came
  events.finished();

  auto mapped = MappedFile::open(file.temp_path());
  if (!mapped.ok()) return error("verify update: {}", mapped.error().text);
  if (auto verified = minisign::verify(key, *parsed_signature, mapped->bytes()); !verified.ok()) {
    return error("verify update: {}", verified.error().text);
  }
  return file;
}

Status install_staged(AtomicFile& staged) {
  if (auto committed = staged.commit(/*sync=*/true, /*replace=*/true); !committed.ok()) {
    return error("install update: {}", committed.error().text);
  }
  return {};
}

}  // namespace vantor::shell
