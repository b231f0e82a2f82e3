#include "shell/updater_facility.hpp"

#include "lib/args.hpp"
#include "lib/http_client.hpp"
#include "lib/task_runtime.hpp"
#include "shell/main_thread.hpp"
#include "shell/minisign.hpp"
#include "shell/updater_install.hpp"
#include "shell/updater_manifest.hpp"
#include "vantor/build_settings.hpp"

#include <cstdlib>
#include <map>
#include <mutex>

namespace vantor::shell {

namespace {

// Updates offered by checks, by handle. Shared with the tasks that download them.
struct UpdateStore {
  struct Entry {
    UpdateOffer offer;
    std::shared_ptr<download::PendingFile> staged;  // downloaded and verified, not installed yet
    bool busy = false;                   // a download or install runs
  };
  std::mutex mutex;
  std::map<std::uint64_t, Entry> entries;
  std::uint64_t next_id = 1;
};

// Tasks answer on the main thread, like every other answer.
void answer_on_main(const std::shared_ptr<Responder>& responder, Result<Reply> result) {
  post_to_main([responder, result = std::move(result)]() mutable { answer(*responder, std::move(result)); });
}

Reply started_event(std::optional<std::uint64_t> length) {
  Reply data = Reply::object();
  data["contentLength"] = length ? Reply(*length) : Reply(nullptr);
  Reply event = Reply::object();
  event["event"] = "Started";
  event["data"] = std::move(data);
  return event;
}

Reply progress_event(std::uint64_t chunk) {
  Reply data = Reply::object();
  data["chunkLength"] = chunk;
  Reply event = Reply::object();
  event["event"] = "Progress";
  event["data"] = std::move(data);
  return event;
}

Reply finished_event() {
  Reply event = Reply::object();
  event["event"] = "Finished";
  return event;
}

class UpdaterFacility : public Facility {
 public:
  explicit UpdaterFacility(UpdaterOptions options) : options_(std::move(options)) {}

  std::string_view name() const override { return "updater"; }

  Status setup(FacilityHost& host) override {
    auto key = minisign::parse_public_key_base64(options_.public_key);
    if (!key.ok()) return error("updater public key: {}", key.error().text);
    key_ = std::make_shared<minisign::PublicKey>(*key);
    channels_ = &host.channels;
    return {};
  }

  void handle(FacilityCall call) override {
    if (!key_) return call.responder->reject("the updater is not set up");
    if (call.command == "check") return check(call);
    if (call.command == "download") return download(call, /*then_install=*/false);
    if (call.command == "download_and_install") return download(call, /*then_install=*/true);
    if (call.command == "install") return install(call);
    reject_unknown(call);
  }

  void on_exit() override {
    // A downloaded update that was never installed goes with the process.
    std::lock_guard lock(store_->mutex);
    for (auto& [id, entry] : store_->entries) {
      if (!entry.busy) entry.staged.reset();
    }
  }

 private:
  void check(const FacilityCall& call) {
    // Only an AppImage can be replaced: anything else never asks the manifest.
    if (std::getenv("APPIMAGE") == nullptr) return call.responder->resolve(nullptr);
    TaskRuntime::instance().spawn([store = store_, options = options_, responder = call.responder] {
      answer_on_main(responder, [&]() -> Result<Reply> {
        auto response = http::shared_http_client().send(
            {.url = options.endpoint, .https_only = true, .max_body = options.max_manifest_bytes});
        if (!response.ok()) return error("fetch update manifest: {}", response.error().text);
        if (!response->success()) return error("fetch update manifest: {}", http::status_text(response->status));
        auto offer = VTRY(read_update_manifest(response->body, options.current_version));
        if (!offer) return Reply(nullptr);

        std::uint64_t id = 0;
        {
          std::lock_guard lock(store->mutex);
          id = store->next_id++;
          store->entries[id] = UpdateStore::Entry{*offer, nullptr, false};
        }
        Reply reply = Reply::object();
        reply["rid"] = id;
        reply["version"] = offer->version;
        reply["currentVersion"] = options.current_version;
        reply["body"] = offer->notes ? Reply(*offer->notes) : Reply(nullptr);
        reply["date"] = offer->date ? Reply(*offer->date) : Reply(nullptr);
        return reply;
      }());
    });
  }

  // Marks the update busy; its offer, or the rejection.
  Result<UpdateOffer> claim(std::uint64_t id) {
    std::lock_guard lock(store_->mutex);
    auto it = store_->entries.find(id);
    if (it == store_->entries.end()) return error("unknown update {}", id);
    if (it->second.busy) return error_text("the update is already being downloaded or installed");
    it->second.busy = true;
    return it->second.offer;
  }

  void download(const FacilityCall& call, bool then_install) {
    auto id = arg<std::uint64_t>(call.args, call.command, "rid");
    if (!id.ok()) return call.responder->reject(id.error().text);
    auto channel = arg<std::uint64_t>(call.args, call.command, "onEvent");
    if (!channel.ok()) return call.responder->reject(channel.error().text);
    auto offer = claim(*id);
    if (!offer.ok()) return call.responder->reject(offer.error().text);

    (void)TaskRuntime::instance().spawn_blocking([store = store_, key = key_, channels = channels_, id = *id,
                                                  channel = *channel, offer = std::move(offer).value(), then_install,
                                                  max_bytes = options_.max_file_bytes, responder = call.responder] {
      DownloadEvents events{
          .started = [&](std::optional<std::uint64_t> length) { channels->send(channel, started_event(length)); },
          .progress = [&](std::uint64_t chunk) { channels->send(channel, progress_event(chunk)); },
          .finished = [&] { channels->send(channel, finished_event()); },
      };
      Result<Reply> outcome = [&]() -> Result<Reply> {
        auto appimage = VTRY(running_appimage());
        auto staged = std::make_shared<download::PendingFile>(VTRY(stage_update(appimage, offer.url, offer.signature, offer.version, *key, events, max_bytes)));
        if (then_install) {
          VCHECK(install_staged(*staged));
        } else {
          std::lock_guard lock(store->mutex);
          store->entries[id].staged = std::move(staged);
        }
        return Reply(nullptr);
      }();
      {
        std::lock_guard lock(store->mutex);
        store->entries[id].busy = false;
      }
      answer_on_main(responder, std::move(outcome));
    });
  }

  void install(const FacilityCall& call) {
    auto id = arg<std::uint64_t>(call.args, call.command, "rid");
    if (!id.ok()) return call.responder->reject(id.error().text);
    if (auto offer = claim(*id); !offer.ok()) return call.responder->reject(offer.error().text);
    std::shared_ptr<download::PendingFile> staged;
    {
      std::lock_guard lock(store_->mutex);
      auto& entry = store_->entries[*id];
      staged = std::exchange(entry.staged, nullptr);
      if (!staged) {
        entry.busy = false;
        return call.responder->reject("the update was not downloaded");
      }
    }
    (void)TaskRuntime::instance().spawn_blocking([store = store_, id = *id, staged, responder = call.responder] {
      Status installed = install_staged(*staged);
      {
        std::lock_guard lock(store->mutex);
        store->entries[id].busy = false;
      }
      answer_on_main(responder, installed.ok() ? Result<Reply>(Reply(nullptr)) : Result<Reply>(installed.error()));
    });
  }

  UpdaterOptions options_;
  std::shared_ptr<const minisign::PublicKey> key_;
  ChannelSink* channels_ = nullptr;
  std::shared_ptr<UpdateStore> store_ = std::make_shared<UpdateStore>();
};

}  // namespace

UpdaterOptions build_updater_options() {
  namespace s = vantor::settings;
  return {
      .endpoint = std::string(s::kServiceBaseUrl) + "/download/launcher/latest.json",
      .public_key = std::string(s::kUpdaterPublicKey),
      .current_version = std::string(s::kVersion),
  };
}

std::unique_ptr<Facility> make_updater_facility() { return make_updater_facility(build_updater_options()); }

std::unique_ptr<Facility> make_updater_facility(UpdaterOptions options) {
  return std::make_unique<UpdaterFacility>(std::move(options));
}

}  // namespace vantor::shell
