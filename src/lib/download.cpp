#include "lib/download.hpp"

#include "lib/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <stdexcept>
#include <system_error>

namespace vantor::download {

namespace fs = std::filesystem;

Digester::Digester(Digest kind) : context_(EVP_MD_CTX_new()) {
  const EVP_MD* md = kind == Digest::sha1 ? EVP_sha1() : EVP_sha256();
  if (!context_ || EVP_DigestInit_ex(context_.get(), md, nullptr) != 1) throw std::runtime_error("digest init failed");
}

void Digester::update(std::string_view bytes) { EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()); }

std::string Digester::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_.get(), digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0F]);
  }
  return out;
}

std::string digest_hex(Digest kind, std::string_view bytes) {
  Digester digester(kind);
  digester.update(bytes);
  return digester.hex();
}

bool same_hex(std::string_view a, std::string_view b) { return iequals(a, b); }

bool is_sha1_hex(std::string_view text) {
  if (text.size() != 40) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

namespace {

std::vector<std::string> parent_components(const std::vector<std::string>& components) {
  return {components.begin(), components.end() - 1};
}

Failure resolve_failure(const ResolveFailure& failure, const fs::path& dir) {
  if (failure.escapes) return Failure{.kind = Failure::Kind::unsafe, .path = dir};
  return Failure{.kind = Failure::Kind::directory, .cause = os_error_text(failure.errnum), .path = dir};
}

}  // namespace

PendingFile::PendingFile(Placement placement, UniqueFd temp_dir, std::vector<std::string> temp_dir_components,
                         AtomicFile file, Fetched fetched)
    : placement_(std::move(placement)),
      target_(placement_.root.path_of(placement_.components)),
      temp_dir_(std::move(temp_dir)),
      temp_dir_components_(std::move(temp_dir_components)),
      file_(std::move(file)),
      fetched_(std::move(fetched)) {}

fs::path PendingFile::temp_path() const { return placement_.root.path_of(temp_dir_components_) / file_.temp_path(); }

Result<UniqueFd> PendingFile::open_for_reading() const {
  UniqueFd fd(::openat(temp_dir_.get(), file_.temp_path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return error_text(os_error_text(errno));
  return fd;
}

Result<void, Failure> PendingFile::commit(bool sync, bool replace) {
  auto parent = parent_components(placement_.components);
  auto dir = placement_.root.directory(parent, true);
  if (!dir) return resolve_failure(dir.error(), placement_.root.path_of(parent));
  struct stat temp_st {};
  struct stat dir_st {};
  if (::fstat(temp_dir_.get(), &temp_st) == 0 && ::fstat(dir->get(), &dir_st) == 0 && temp_st.st_dev != dir_st.st_dev) {
    // Another file system is mounted on the way (the player's choice): no rename reaches it, so the
    // file is copied beside the target first and renamed there.
    auto copied = copy_beside(dir->get());
    if (!copied) return Failure{.kind = Failure::Kind::file, .cause = copied.error().text, .path = target_};
    auto committed = copied->commit(sync, replace);
    if (!committed) return Failure{.kind = Failure::Kind::file, .cause = committed.error().text, .path = target_};
    return {};
  }
  auto committed = file_.commit_into(dir->get(), placement_.components.back(), sync, replace);
  if (!committed) return Failure{.kind = Failure::Kind::file, .cause = committed.error().text, .path = target_};
  return {};
}

Result<AtomicFile> PendingFile::copy_beside(int dir_fd) const { return file_.copy_beside(dir_fd, placement_.components.back()); }

std::optional<std::uint64_t> content_length(const http::ResponseHead& head) {
  // A transfer-encoded body has no byte count that progress could compare with.
  if (head.header("content-encoding")) return std::nullopt;
  auto text = head.header("content-length");
  if (!text) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

namespace {

using Step = Result<void, Failure>;

// Where the body goes: opened once the response is known to be taken, then fed every chunk.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual Step open() = 0;
  virtual Step write(std::string_view chunk) = 0;
};

Step run(const Spec& spec, Sink& sink, Fetched& fetched) {
  std::vector<Digester> digesters;
  digesters.reserve(spec.expected.size());
  for (const auto& expected : spec.expected) digesters.emplace_back(expected.kind);

  http::Request request{
      .method = "GET", .url = spec.url, .headers = spec.headers, .https_only = spec.https_only, .max_body = spec.max_bytes};
  bool started = false;
  Step stopped;
  std::optional<std::uint64_t> total;
  auto begin = [&](const http::ResponseHead& head) -> Step {
    started = true;
    if (spec.require_success && !head.success()) return Failure{.kind = Failure::Kind::status, .status = head.status};
    total = content_length(head);
    return sink.open();
  };

  auto head = http::shared_http_client().stream(request, [&](const http::ResponseHead& response, std::string_view chunk) {
    if (!started) {
      stopped = begin(response);
      if (!stopped) return false;
    }
    for (auto& digester : digesters) digester.update(chunk);
    stopped = sink.write(chunk);
    if (!stopped) return false;
    fetched.size += chunk.size();
    if (spec.progress) spec.progress(fetched.size, total);
    return true;
  });
  if (!stopped) return stopped;
  if (!head.ok()) {
    return Failure{.kind = started ? Failure::Kind::read : Failure::Kind::send, .cause = head.error().text};
  }
  fetched.head = std::move(head).value();
  if (!started) VCHECK(begin(fetched.head));
  for (std::size_t i = 0; i < digesters.size(); ++i) {
    auto actual = digesters[i].hex();
    const auto& expected = spec.expected[i];
    bool matched = same_hex(actual, expected.hex);
    for (const auto& other : expected.or_any_of) matched = matched || same_hex(actual, other);
    if (!matched) {
      return Failure{.kind = Failure::Kind::digest, .digest = spec.expected[i].kind, .actual = std::move(actual)};
    }
  }
  return {};
}

class FileSink : public Sink {
 public:
  FileSink(const Placement& placement, UniqueFd dir, mode_t mode)
      : placement_(placement), target_(placement.root.path_of(placement.components)), dir_(std::move(dir)), mode_(mode) {}

  Step open() override {
    auto file = AtomicFile::create_at(dir_.get(), placement_.components.back(), mode_);
    if (!file) return Failure{.kind = Failure::Kind::file, .cause = file.error().text, .path = target_};
    file_.emplace(std::move(file).value());
    return {};
  }

  Step write(std::string_view chunk) override {
    auto written = file_->write(chunk);
    if (!written) return Failure{.kind = Failure::Kind::file, .cause = written.error().text, .path = target_};
    return {};
  }

  std::optional<AtomicFile>& file() { return file_; }
  UniqueFd& dir() { return dir_; }

 private:
  const Placement& placement_;
  fs::path target_;
  UniqueFd dir_;  // before file_: the temporary file is removed through it
  mode_t mode_;
  std::optional<AtomicFile> file_;
};

class MemorySink : public Sink {
 public:
  explicit MemorySink(std::optional<std::size_t> limit) : limit_(limit) {}
  Step open() override { return {}; }
  Step write(std::string_view chunk) override {
    if (limit_ && bytes_.size() + chunk.size() > *limit_) {
      return Failure{.kind = Failure::Kind::too_large, .cause = fmt::format("body larger than {} bytes", *limit_)};
    }
    bytes_.append(chunk);
    return {};
  }
  std::string& bytes() { return bytes_; }

 private:
  std::optional<std::size_t> limit_;
  std::string bytes_;
};

}  // namespace

Result<PendingFile, Failure> fetch_file(const Spec& spec, Placement placement, mode_t mode) {
  if (placement.components.empty()) {
    return Failure{.kind = Failure::Kind::file, .cause = os_error_text(EISDIR), .path = placement.root.path()};
  }
  auto parent = parent_components(placement.components);
  // The way to the target is checked before anything is sent, even when the file waits elsewhere.
  auto existing = placement.root.deepest_directory(parent);
  if (!existing) return resolve_failure(existing.error(), placement.root.path_of(parent));
  UniqueFd temp_dir = std::move(existing->dir);
  std::vector<std::string> temp_components(parent.begin(), parent.begin() + static_cast<std::ptrdiff_t>(existing->depth));
  if (!placement.temp_folder.empty()) {
    auto folder = placement.root.directory(placement.temp_folder, true);
    if (!folder) return resolve_failure(folder.error(), placement.root.path_of(placement.temp_folder));
    temp_dir = std::move(folder).value();
    temp_components = placement.temp_folder;
  }
  FileSink sink(placement, std::move(temp_dir), mode);
  Fetched fetched;
  VCHECK(run(spec, sink, fetched));
  UniqueFd dir = std::move(sink.dir());
  AtomicFile file = std::move(*sink.file());
  return PendingFile(std::move(placement), std::move(dir), std::move(temp_components), std::move(file), std::move(fetched));
}

Result<PendingFile, Failure> fetch_file(const Spec& spec, const fs::path& target, mode_t mode) {
  // The deepest directory on the way that exists becomes the root; the rest is made at commit.
  std::vector<std::string> components{target.filename().string()};
  fs::path dir = target.parent_path();
  for (;;) {
    fs::path at = dir.empty() ? fs::path(".") : dir;
    struct stat st {};
    bool missing = ::stat(at.c_str(), &st) != 0 && errno == ENOENT;
    if (!missing || !dir.has_relative_path()) {
      auto root = ContainedDir::open(at);
      if (!root) return Failure{.kind = Failure::Kind::directory, .cause = root.error().text, .path = dir};
      return fetch_file(spec, Placement{std::move(root).value(), std::move(components)}, mode);
    }
    components.insert(components.begin(), dir.filename().string());
    dir = dir.parent_path();
  }
}

Result<Fetched, Failure> download_file(const Spec& spec, const fs::path& target, mode_t mode) {
  auto pending = VTRY(fetch_file(spec, target, mode));
  VCHECK(pending.commit());
  return pending.fetched();
}

Result<Body, Failure> fetch_bytes(const Spec& spec, std::optional<std::size_t> max_bytes) {
  MemorySink sink(max_bytes);
  Fetched fetched;
  VCHECK(run(spec, sink, fetched));
  return Body{std::move(fetched), std::move(sink.bytes())};
}

}  // namespace vantor::download
