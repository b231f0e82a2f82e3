#include "lib/keyring.hpp"

#include "lib/handles.hpp"
#include "vantor/build_settings.hpp"

#include <gio/gio.h>
// For secret_service_get_session_dbus_path (the D-Bus path calls, stable in practice since 0.7).
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

// A Secret Service proxy that refuses every prompt the service asks for. libsecret would otherwise
// run the prompt (an unlock or create-keyring dialog, which blocks for as long as nobody answers it);
// the launcher treats "needs a prompt" as a failure of the call instead.
struct VantorNoPromptService {
  SecretService parent;
};
struct VantorNoPromptServiceClass {
  SecretServiceClass parent_class;
};

G_DEFINE_TYPE(VantorNoPromptService, vantor_no_prompt_service, SECRET_TYPE_SERVICE)

constexpr const char* kPromptRefused = "the keyring asked to show a prompt, which the launcher never does";

GVariant* refuse_prompt_sync(SecretService*, SecretPrompt*, GCancellable*, const GVariantType*, GError** error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, kPromptRefused);
  return nullptr;
}

void refuse_prompt_async(SecretService* self, SecretPrompt*, const GVariantType*, GCancellable*,
                         GAsyncReadyCallback callback, gpointer user_data) {
  g_task_report_new_error(self, callback, user_data, reinterpret_cast<gpointer>(&refuse_prompt_async), G_IO_ERROR,
                          G_IO_ERROR_PERMISSION_DENIED, "%s", kPromptRefused);
}

GVariant* refuse_prompt_finish(SecretService*, GAsyncResult* result, GError** error) {
  return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

void vantor_no_prompt_service_class_init(VantorNoPromptServiceClass* klass) {
  klass->parent_class.prompt_sync = &refuse_prompt_sync;
  klass->parent_class.prompt_async = &refuse_prompt_async;
  klass->parent_class.prompt_finish = &refuse_prompt_finish;
}

void vantor_no_prompt_service_init(VantorNoPromptService*) {}

}  // namespace

namespace vantor::keyring {

namespace {

using SecretValuePtr = CHandle<SecretValue, &secret_value_unref>;
using ItemListPtr = GObjectListPtr;

// The launcher's items carry exactly these two attributes (besides libsecret's own schema name,
// which look-ups do not match on).
const SecretSchema kSchema = {
    "org.freedesktop.Secret.Generic",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
};

// Cancels the calls of one operation when the Secret Service has not answered in time. The calls
// are libsecret's blocking ones; GIO lets another thread cancel them.
class Deadline {
 public:
  Deadline() : cancellable_(g_cancellable_new()) {
    watchdog_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (!done_changed_.wait_for(lock, kOperationTimeout, [this] { return done_; })) {
        expired_ = true;
        g_cancellable_cancel(cancellable_.get());
      }
    });
  }
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_one();
    watchdog_.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  GCancellable* cancellable() const { return cancellable_.get(); }

  // The cause of a failed call.
  std::string describe(GError* failure) const {
    if (expired_) return "the Secret Service did not answer in time";
    if (failure == nullptr) return "unknown keyring error";
    GErrorPtr copy(g_error_copy(failure));
    // "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name …" → "The name …"
    g_dbus_error_strip_remote_error(copy.get());
    return copy->message != nullptr ? copy->message : "unknown keyring error";
  }

 private:
  GObjectPtr<GCancellable> cancellable_;
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::atomic<bool> expired_{false};
  std::thread watchdog_;
};

GHashTablePtr entry_attributes(const std::string& service, const std::string& account) {
  // Borrowed strings: the table never outlives the call it is built for.
  GHashTablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  return table;
}

const std::string& application_id() {
  static const std::string id(settings::kAppId);
  return id;
}

// The items of one account in `collection`, or the failure in the keychain's words.
Result<ItemListPtr> search_items(SecretCollection* collection, const std::string& account, SecretSearchFlags flags,
                                 Deadline& deadline) {
  auto attributes = entry_attributes(application_id(), account);
  GErrorPtr failure;
  ItemListPtr items(secret_collection_search_sync(collection, &kSchema, attributes.get(), flags,
                                                  deadline.cancellable(), out_ptr(failure)));
  if (failure) return error_text(deadline.describe(failure.get()));
  return items;
}

}  // namespace

struct Entry::Handles {
  GObjectPtr<SecretService> service;
  GObjectPtr<SecretCollection> collection;

  ~Handles() {
    // libsecret leaves its transfer session open on the service until the launcher disconnects;
    // one per operation would pile up there. Closing needs no answer.
    if (!service) return;
    const gchar* session = secret_service_get_session_dbus_path(service.get());
    if (session == nullptr) return;
    auto* proxy = G_DBUS_PROXY(service.get());
    g_dbus_connection_call(g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy), session,
                           "org.freedesktop.Secret.Session", "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           -1, nullptr, nullptr, nullptr);
  }
};

Entry::Entry(std::string account, std::unique_ptr<Handles> handles)
    : account_(std::move(account)), handles_(std::move(handles)) {}
Entry::Entry(Entry&&) noexcept = default;
Entry& Entry::operator=(Entry&&) noexcept = default;
Entry::~Entry() = default;

namespace {

// The service and its default collection, locked or not.
Result<std::unique_ptr<Entry::Handles>> connect() {
  Deadline deadline;
  GErrorPtr failure;
  auto handles = std::make_unique<Entry::Handles>();
  handles->service.reset(SECRET_SERVICE(secret_service_open_sync(vantor_no_prompt_service_get_type(), nullptr,
                                                                 SECRET_SERVICE_NONE, deadline.cancellable(),
                                                                 out_ptr(failure))));
  if (!handles->service) return error("keychain unavailable: {}", deadline.describe(failure.get()));

  handles->collection.reset(secret_collection_for_alias_sync(handles->service.get(), SECRET_COLLECTION_DEFAULT,
                                                             SECRET_COLLECTION_NONE, deadline.cancellable(),
                                                             out_ptr(failure)));
  if (failure) return error("keychain unavailable: {}", deadline.describe(failure.get()));
  // Storing without a default collection would make the service ask to create one (a prompt).
  if (!handles->collection) return error_text("keychain unavailable: there is no default keyring");
  return handles;
}

CommandError unavailable(std::string_view cause) { return error("keychain unavailable: {}", cause); }

// The main thread runs the default main context; a prompt there would hold the window.
bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

// One unlock prompt at a time: a second caller waits for the first answer, and then finds the
// collection unlocked (no prompt) or takes the refusal as its own.
std::mutex& unlock_turn() {
  static std::mutex turn;
  return turn;
}

// Prompts turned away or left unanswered so far; a caller that saw this change while it waited for
// its turn was answered too.
std::atomic<std::uint64_t>& refused_prompts() {
  static std::atomic<std::uint64_t> count{0};
  return count;
}

bool lists_path(GVariant* paths, const char* path) {
  GVariantIter iter;
  g_variant_iter_init(&iter, paths);
  const gchar* each = nullptr;
  while (g_variant_iter_next(&iter, "&o", &each)) {
    if (g_strcmp0(each, path) == 0) return true;
  }
  return false;
}

// The wait for a prompt's answer, on a main context of the waiting thread's own.
struct PromptWait {
  bool completed = false;
  bool dismissed = false;
  bool unlocked = false;
  bool vanished = false;
  bool expired = false;
  const char* collection = nullptr;
};

void on_prompt_completed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer data) {
  auto* wait = static_cast<PromptWait*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bv)"))) return;
  gboolean dismissed = FALSE;
  GVariant* result = nullptr;
  g_variant_get(parameters, "(bv)", &dismissed, &result);
  wait->completed = true;
  wait->dismissed = dismissed != FALSE;
  if (result != nullptr) {
    wait->unlocked = g_variant_is_of_type(result, G_VARIANT_TYPE("ao")) && lists_path(result, wait->collection);
    g_variant_unref(result);
  }
}

// The collection unlocked through the Secret Service's Unlock call and the prompt it hands back
// (Prompt.Prompt, then its Completed signal). The calls themselves are bounded like every other;
// the player's answer may take up to kPromptTimeout.
// `refused_before` is the count of refused prompts when the caller began.
Status unlock_with_prompt(Entry::Handles& handles, std::uint64_t refused_before, const PromptWatch& on_prompt) {
  std::lock_guard one_prompt(unlock_turn());
  if (refused_prompts().load() != refused_before) return unavailable(kUnlockDismissed);
  auto* service = G_DBUS_PROXY(handles.service.get());
  GDBusConnection* bus = g_dbus_proxy_get_connection(service);
  const gchar* name = g_dbus_proxy_get_name(service);
  // The signal is matched on the service's unique name: anyone may send one under a path.
  GCharPtr owner(g_dbus_proxy_get_name_owner(service));
  const gchar* collection = g_dbus_proxy_get_object_path(G_DBUS_PROXY(handles.collection.get()));
  if (!owner) return unavailable("the Secret Service went away");

  GVariantPtr answer;
  {
    Deadline deadline;
    GErrorPtr failure;
    answer.reset(g_dbus_connection_call_sync(bus, name, g_dbus_proxy_get_object_path(service),
                                             "org.freedesktop.Secret.Service", "Unlock",
                                             g_variant_new("(@ao)", g_variant_new_objv(&collection, 1)),
                                             G_VARIANT_TYPE("(aoo)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                                             deadline.cancellable(), out_ptr(failure)));
    if (!answer) return unavailable(deadline.describe(failure.get()));
  }
  GVariantPtr unlocked(g_variant_get_child_value(answer.get(), 0));
  const gchar* prompt = nullptr;
  g_variant_get_child(answer.get(), 1, "&o", &prompt);
  if (lists_path(unlocked.get(), collection)) return {};
  if (g_strcmp0(prompt, "/") == 0) return unavailable(kLocked);

  // Signals and the name watch are delivered to this thread's own context, which only this wait runs.
  CHandle<GMainContext, &g_main_context_unref> context(g_main_context_new());
  g_main_context_push_thread_default(context.get());
  PromptWait wait;
  wait.collection = collection;
  guint subscription = g_dbus_connection_signal_subscribe(bus, owner.get(), "org.freedesktop.Secret.Prompt",
                                                          "Completed", prompt, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                          &on_prompt_completed, &wait, nullptr);
  guint watch = g_bus_watch_name_on_connection(
      bus, owner.get(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
      [](GDBusConnection*, const gchar*, gpointer data) { static_cast<PromptWait*>(data)->vanished = true; }, &wait,
      nullptr);
  CHandle<GSource, &g_source_unref> bound(
      g_timeout_source_new_seconds(static_cast<guint>(std::chrono::seconds(kPromptTimeout).count())));
  g_source_set_callback(
      bound.get(),
      [](gpointer data) -> gboolean {
        static_cast<PromptWait*>(data)->expired = true;
        return G_SOURCE_REMOVE;
      },
      &wait, nullptr);
  g_source_attach(bound.get(), context.get());

  Status outcome;
  {
    Deadline deadline;
    GErrorPtr failure;
    // No window handle: the keyring's prompt is a window of its own.
    GVariantPtr shown(g_dbus_connection_call_sync(bus, name, prompt, "org.freedesktop.Secret.Prompt", "Prompt",
                                                  g_variant_new("(s)", ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  -1, deadline.cancellable(), out_ptr(failure)));
    if (!shown) outcome = unavailable(deadline.describe(failure.get()));
  }
  if (outcome.ok()) {
    if (on_prompt) on_prompt(true);
    while (!wait.completed && !wait.vanished && !wait.expired) g_main_context_iteration(context.get(), TRUE);
    if (wait.completed && wait.dismissed) {
      refused_prompts().fetch_add(1);
      outcome = unavailable(kUnlockDismissed);
    } else if (wait.completed) {
      if (!wait.unlocked) outcome = unavailable(kLocked);
    } else if (wait.vanished) {
      outcome = unavailable("the Secret Service went away while it asked to unlock the keyring");
    } else {
      // Nobody answered: take the prompt down rather than leave it behind.
      g_dbus_connection_call(bus, name, prompt, "org.freedesktop.Secret.Prompt", "Dismiss", nullptr, nullptr,
                             G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
      refused_prompts().fetch_add(1);
      outcome = unavailable(kUnlockUnanswered);
    }
    if (on_prompt) on_prompt(false);
  }
  g_source_destroy(bound.get());
  g_bus_unwatch_name(watch);
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  // What the unsubscriptions left queued on the context is freed only when it runs.
  while (g_main_context_iteration(context.get(), FALSE)) {
  }
  g_main_context_pop_thread_default(context.get());
  return outcome;
}

}  // namespace

Result<Entry> Entry::open(std::string account, Unlock unlock, const PromptWatch& watch) {
  const std::uint64_t refused_before = refused_prompts().load();
  auto handles = VTRY(connect());
  // A look-up in a locked collection finds no secret, and a store there would ask to unlock it:
  // the lock state has to be asked for.
  if (secret_collection_get_locked(handles->collection.get())) {
    if (unlock == Unlock::never || on_main_thread()) return unavailable(kLocked);
    VCHECK(unlock_with_prompt(*handles, refused_before, watch));
  }
  return Entry(std::move(account), std::move(handles));
}

Result<std::optional<std::string>> Entry::read() const {
  Deadline deadline;
  auto items = VTRY(search_items(handles_->collection.get(), account_, SECRET_SEARCH_LOAD_SECRETS, deadline));
  if (!items) return std::optional<std::string>{};
  auto* item = SECRET_ITEM(items->data);
  if (secret_item_get_locked(item)) return error_text("the keyring item is locked");
  SecretValuePtr value(secret_item_get_secret(item));
  if (!value) return error_text("the keyring item's secret could not be loaded");
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  return std::optional<std::string>{std::string(bytes, length)};
}

Status Entry::write(std::string_view text) const {
  Deadline deadline;
  auto attributes = entry_attributes(application_id(), account_);
  SecretValuePtr value(secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"));
  std::string label = fmt::format("{} ({})", settings::kProductName, account_);
  // The collection that was checked, not the alias: it may have been pointed elsewhere since.
  const gchar* collection = g_dbus_proxy_get_object_path(G_DBUS_PROXY(handles_->collection.get()));
  GErrorPtr failure;
  gboolean stored = secret_service_store_sync(handles_->service.get(), &kSchema, attributes.get(), collection,
                                              label.c_str(), value.get(), deadline.cancellable(), out_ptr(failure));
  if (!stored) return error_text(deadline.describe(failure.get()));
  return {};
}

Status Entry::remove() const {
  Deadline deadline;
  auto items = VTRY(search_items(handles_->collection.get(), account_, SECRET_SEARCH_ALL, deadline));
  for (GList* node = items.get(); node != nullptr; node = node->next) {
    GErrorPtr failure;
    if (!secret_item_delete_sync(SECRET_ITEM(node->data), deadline.cancellable(), out_ptr(failure))) {
      return error_text(deadline.describe(failure.get()));
    }
  }
  return {};
}

std::optional<std::string> read_text(std::string_view account) {
  auto entry = Entry::open(std::string(account));
  if (!entry) return std::nullopt;
  return read_text(*entry);
}

std::optional<std::string> read_text(const Entry& entry) {
  auto stored = entry.read();
  if (!stored || !stored.value()) return std::nullopt;
  std::string& text = *stored.value();
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::nullopt;
  return std::move(text);
}

bool holds_text(std::string_view account) {
  auto handles = connect();
  if (!handles) return false;
  if (!secret_collection_get_locked((*handles)->collection.get())) {
    return read_text(Entry(std::string(account), std::move(handles).value())).has_value();
  }
  Deadline deadline;
  auto items = search_items((*handles)->collection.get(), std::string(account), SECRET_SEARCH_NONE, deadline);
  return items.ok() && items.value() != nullptr;
}

bool unlock_refused(const CommandError& failure) {
  for (std::string_view cause : {kUnlockDismissed, kUnlockUnanswered}) {
    if (failure.text == fmt::format("keychain unavailable: {}", cause)) return true;
  }
  return false;
}

void delete_entry(std::string_view account) {
  auto entry = Entry::open(std::string(account));
  if (entry) (void)entry->remove();
}

}  // namespace vantor::keyring
