/*
 * Drives the Secret Service from tests over D-Bus through GIO: locking and unlocking the default
 * collection, standing in for a service that never answers, and looking up an item with
 * secret-tool. Each lock or unlock takes the session bus connection and resolves the default alias
 * to a collection path. It then makes synchronous calls with a five second timeout and releases
 * what it took. SilentSecretService opens its own connection, claims the service's bus name on it
 * and drops every incoming method call, so clients wait until their own timeouts.
 */
#include "keyring/secret_service_control.hpp"

#include "support/test_support.hpp"
#include "vantor/build_settings.hpp"

#include <gio/gio.h>

#include <stdexcept>
#include <string>

namespace vantor::test {

namespace {

constexpr const char* kBusName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* kHarnessPassword = "vantor-test";  // tests/run-in-session unlocks with it

GDBusConnection* session_bus() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error("session bus: " + text);
  }
  return bus;
}

GVariant* call(GDBusConnection* bus, const char* path, const char* interface, const char* method, GVariant* args,
               const char* reply_type) {
  GError* error = nullptr;
  // NO_AUTO_START makes a call fail rather than activate a service that is not running; a null
  // reply_type skips checking the reply's signature.
  GVariant* reply = g_dbus_connection_call_sync(bus, kBusName, path, interface, method, args,
                                                reply_type != nullptr ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &error);
  if (reply == nullptr) {
    std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error(std::string(method) + ": " + text);
  }
  return reply;
}

std::string default_collection_path(GDBusConnection* bus) {
  // ReadAlias answers "/" when no collection holds the default alias, and that is turned into an
  // error here.
  GVariant* reply = call(bus, kServicePath, kServiceInterface, "ReadAlias", g_variant_new("(s)", "default"), "(o)");
  const char* path = nullptr;
  // The &o format borrows the string from the reply, so it is copied before the reply is released.
  g_variant_get(reply, "(&o)", &path);
  std::string out = path;
  g_variant_unref(reply);
  if (out == "/") throw std::runtime_error("no default collection");
  return out;
}

}  // namespace

void lock_default_keyring() {
  GDBusConnection* bus = session_bus();
  std::string path = default_collection_path(bus);
  const char* paths[] = {path.c_str(), nullptr};
  // Lock returns the objects it locked at once and a prompt path; "/" means no prompt was needed,
  // so any other path is an error.
  GVariant* reply = call(bus, kServicePath, kServiceInterface, "Lock", g_variant_new("(^ao)", paths), "(aoo)");
  const char* prompt = nullptr;
  g_variant_get(reply, "(@ao&o)", nullptr, &prompt);
  std::string prompt_path = prompt;
  g_variant_unref(reply);
  g_object_unref(bus);
  if (prompt_path != "/") throw std::runtime_error("locking asked for a prompt");
}

void unlock_default_keyring() {
  GDBusConnection* bus = session_bus();
  std::string path = default_collection_path(bus);
  // A plain session carries the secret unencrypted, so the password can be sent as raw bytes.
  GVariant* opened = call(bus, kServicePath, kServiceInterface, "OpenSession",
                          g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
  const char* session = nullptr;
  g_variant_get(opened, "(v&o)", nullptr, &session);
  std::string session_path = session;
  g_variant_unref(opened);

  // The secret struct holds the session, empty parameters, the password bytes without a trailing
  // NUL, and the content type.
  GVariant* secret = g_variant_new("(o@ay@ays)", session_path.c_str(),
                                   g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                                   g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kHarnessPassword,
                                                             std::char_traits<char>::length(kHarnessPassword), 1),
                                   "text/plain");
  // The unlock uses the keyring daemon's own non-standard interface, which takes the password
  // directly instead of asking for it.
  GVariant* done = call(bus, kServicePath, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                        "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", path.c_str(), secret), nullptr);
  g_variant_unref(done);
  // The transfer session is closed so none stays open on the service.
  GVariant* closed = call(bus, session_path.c_str(), "org.freedesktop.Secret.Session", "Close", nullptr, nullptr);
  g_variant_unref(closed);
  g_object_unref(bus);
}

struct SilentSecretService::State {
  GDBusConnection* connection = nullptr;
};

// A private connection rather than the shared one, so the claimed name and the filter affect only
// this object.
SilentSecretService::SilentSecretService() : state_(std::make_unique<State>()) {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) throw std::runtime_error("no session bus address");
  state_->connection = g_dbus_connection_new_for_address_sync(
      address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (state_->connection == nullptr) throw std::runtime_error("private bus connection failed");
  // Every call that reaches this connection is swallowed: no reply, no error, ever.
  g_dbus_connection_add_filter(
      state_->connection,
      [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) -> GDBusMessage* {
        // The filter owns each message: a dropped incoming call is released and null returned so
        // it goes no further, while replies and outgoing traffic pass through.
        if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
          g_object_unref(message);
          return nullptr;
        }
        return message;
      },
      nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(state_->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", kBusName, 4u /* do not queue */),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply == nullptr) throw std::runtime_error("RequestName failed");
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  // A result of 1 means this connection became the name's primary owner; with queueing off, any
  // other result means someone else holds it.
  if (result != 1) throw std::runtime_error("the Secret Service name is taken");
}

SilentSecretService::~SilentSecretService() {
  // Closing the connection gives up the bus name, so another service can claim it again.
  g_dbus_connection_close_sync(state_->connection, nullptr, nullptr);
  g_object_unref(state_->connection);
}

std::optional<std::string> secret_tool_lookup(std::string_view account) {
  auto [status, text] =
      run_process({"secret-tool", "lookup", "service", std::string(settings::kAppId), "account", std::string(account)});
  if (status != 0) return std::nullopt;
  return text;
}

}  // namespace vantor::test
