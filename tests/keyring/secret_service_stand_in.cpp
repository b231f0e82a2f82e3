/*
 * Runs a Secret Service of the test's own as a GDBus server on a private session-bus connection,
 * served from a dedicated thread and main context. State holds both the D-Bus registrations and
 * the keyring data guarded by its mutex: the lock flag, items by object path, prompts and
 * counters. The free functions on_method and on_property, and the subtree vtable, pass every
 * incoming call to State::handle or State::property. The constructor registers every object before
 * it claims the bus name and only then starts the thread. The test-facing methods just take the
 * mutex and read or change the data, except release_prompts, which hands prompt completion to the
 * service thread.
 */
#include "keyring/secret_service_stand_in.hpp"

#include "shell/main_thread.hpp"
#include "vantor/build_settings.hpp"

#include <gio/gio.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vantor::test {

namespace {

// The constructor claims this name last, after every object is registered, so a client that finds
// the name also finds the objects.
constexpr const char* kBusName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
// The only collection. ReadAlias("default"), Unlock and Completed all return this path, and item
// paths append a counter to it, e.g. .../collection/login/1.
constexpr const char* kCollectionPath = "/org/freedesktop/secrets/collection/login";
// Session paths are this root plus "/N" and prompt paths the prompt root plus "/pN"; both counters
// live in State.
constexpr const char* kSessionRoot = "/org/freedesktop/secrets/session";
constexpr const char* kPromptRoot = "/org/freedesktop/secrets/prompt";
// A Prompt call that is not held gets its Completed signal from a timeout of this many
// milliseconds on the service context, after the Prompt reply has gone out.
constexpr guint kPromptDelayMs = 50;

// Parsed once into State::info; the service object and each subtree node take their interface
// descriptions from it, so every method and property served below has to be declared here.
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg name="algorithm" type="s" direction="in"/><arg name="input" type="v" direction="in"/>
      <arg name="output" type="v" direction="out"/><arg name="result" type="o" direction="out"/>
    </method>
    <method name="ReadAlias">
      <arg name="name" type="s" direction="in"/><arg name="collection" type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="locked" type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg name="objects" type="ao" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
    <method name="GetSecrets">
      <arg name="items" type="ao" direction="in"/><arg name="session" type="o" direction="in"/>
      <arg name="secrets" type="a{o(oayays)}" direction="out"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/><arg name="results" type="ao" direction="out"/>
    </method>
    <method name="CreateItem">
      <arg name="properties" type="a{sv}" direction="in"/><arg name="secret" type="(oayays)" direction="in"/>
      <arg name="replace" type="b" direction="in"/>
      <arg name="item" type="o" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
    <property name="Items" type="ao" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Locked" type="b" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <method name="Delete"><arg name="prompt" type="o" direction="out"/></method>
    <method name="GetSecret">
      <arg name="session" type="o" direction="in"/><arg name="secret" type="(oayays)" direction="out"/>
    </method>
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Session">
    <method name="Close"/>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg name="window-id" type="s" direction="in"/></method>
    <method name="Dismiss"/>
    <signal name="Completed"><arg name="dismissed" type="b"/><arg name="result" type="v"/></signal>
  </interface>
</node>)XML";

// One stored secret: attributes used by searches and by CreateItem's replace, a label, and the raw
// secret bytes kept in a std::string.
struct Item {
  std::map<std::string, std::string> attributes;
  std::string label;
  std::string secret;
};

// True when every wanted pair is present with the same value; extra attributes on the item are
// ignored, so an empty wanted map matches every item. E.g. wanted {account: a} matches an item
// with {service: s, account: a}.
bool matches(const Item& item, const std::map<std::string, std::string>& wanted) {
  for (const auto& [key, value] : wanted) {
    auto it = item.attributes.find(key);
    if (it == item.attributes.end() || it->second != value) return false;
  }
  return true;
}

// The &s format borrows strings from the variant, so the map assignment copies them before the
// caller can unref it; a repeated key keeps its last value.
std::map<std::string, std::string> read_attributes(GVariant* dict) {
  std::map<std::string, std::string> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, dict);
  const gchar* key = nullptr;
  const gchar* value = nullptr;
  while (g_variant_iter_next(&iter, "{&s&s}", &key, &value)) out[key] = value;
  return out;
}

// Returns a floating a{ss}, which the g_variant_new or property return it is passed to takes over.
GVariant* attributes_variant(const std::map<std::string, std::string>& attributes) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
  for (const auto& [key, value] : attributes) g_variant_builder_add(&builder, "{ss}", key.c_str(), value.c_str());
  return g_variant_builder_end(&builder);
}

// Floating ao; an empty vector gives an empty array, which Unlock and a dismissed Completed use to
// mean nothing was unlocked.
GVariant* paths_variant(const std::vector<std::string>& paths) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("ao"));
  for (const auto& path : paths) g_variant_builder_add(&builder, "o", path.c_str());
  return g_variant_builder_end(&builder);
}

// A Secret Service secret struct (session, parameters, value, content type) as plain transfer
// sends it: empty parameters and the secret bytes unencrypted.
GVariant* secret_variant(const std::string& session, const std::string& secret) {
  return g_variant_new("(o@ay@ays)", session.c_str(), g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                       g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, secret.data(), secret.size(), 1), "text/plain");
}

}  // namespace

// Shared by the test thread and the service thread. The GDBus fields are set in the constructor
// and only read later. The fields from mutex down are guarded by mutex, and changed is notified
// whenever shown or a prompt's flag changes.
struct StandInSecretService::State {
  GDBusConnection* connection = nullptr;
  // Owned by the service thread while its loop runs; method calls, property reads, prompt timeouts
  // and release callbacks all dispatch here.
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusNodeInfo* info = nullptr;
  std::thread thread;
  // Registration ids kept for the destructor to unregister; a 0 from registration means failure.
  guint service_object = 0;
  std::vector<guint> subtrees;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool locked = false;
  Answer answer = Answer::grant;
  bool holding = false;
  // Ordered by path string, so searches list .../login/10 before .../login/2.
  std::map<std::string, Item> items;  // by object path
  // These counters only grow, so a deleted item's path is never reused; put and CreateItem share
  // next_item.
  int next_item = 1;
  int next_session = 1;
  int next_prompt = 1;
  // Unlock adds an entry as false, Prompt sets it true, and complete or Dismiss sets it false
  // again. Entries are never erased.
  std::map<std::string, bool> prompts;  // path -> shown and not completed
  // Counts every Prompt call, a repeated call on the same path included.
  int shown = 0;
  // Keyed by bare method name across interfaces, so Service.SearchItems and Collection.SearchItems
  // add to one count.
  std::map<std::string, int> calls;

  // The result is owned by info and lives as long as it does.
  const GDBusInterfaceInfo* interface(const char* name) const {
    return g_dbus_node_info_lookup_interface(info, name);
  }

  // Sends a prompt's Completed signal (on the service thread).
  void complete(const std::string& prompt) {
    bool dismissed = false;
    {
      std::lock_guard lock(mutex);
      auto it = prompts.find(prompt);
      // An unknown prompt, a dismissed prompt or one already completed sends nothing. This keeps a
      // release after a timeout, or two releases, from emitting Completed twice.
      if (it == prompts.end() || !it->second) return;
      it->second = false;
      // The answer is read at completion, not at Prompt time, so answer_prompts between
      // hold_prompts and release_prompts decides the held prompts.
      dismissed = answer == Answer::dismiss;
      if (!dismissed) locked = false;
    }
    // Notification and the signal both happen after the mutex is released, so handle is never
    // blocked behind the bus send.
    changed.notify_all();
    // A granted Completed carries the unlocked objects, the collection; a dismissed one carries an
    // empty list and leaves locked set.
    GVariant* result = dismissed ? paths_variant({}) : paths_variant({kCollectionPath});
    g_dbus_connection_emit_signal(connection, nullptr, prompt.c_str(), "org.freedesktop.Secret.Prompt", "Completed",
                                  g_variant_new("(b@v)", dismissed, g_variant_new_variant(result)), nullptr);
  }

  // The Later box owns a copy of the prompt path. The source's destroy notify deletes it once the
  // callback removes the source, and also if the source is destroyed without firing.
  void complete_later(const std::string& prompt) {
    struct Later {
      State* state;
      std::string prompt;
    };
    GSource* source = g_timeout_source_new(kPromptDelayMs);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          auto* later = static_cast<Later*>(data);
          later->state->complete(later->prompt);
          return G_SOURCE_REMOVE;
        },
        new Later{this, prompt}, [](gpointer data) { delete static_cast<Later*>(data); });
    // Attached to the service context, not the caller's thread default, so complete always runs on
    // the service thread. The context keeps its own reference, which is why the local one is
    // dropped next.
    g_source_attach(source, context);
    g_source_unref(source);
  }

  // The caller must hold mutex; matching paths come out in path-string order.
  std::vector<std::string> search(GVariant* attributes) const {
    auto wanted = read_attributes(attributes);
    std::vector<std::string> found;
    for (const auto& [path, item] : items) {
      if (matches(item, wanted)) found.push_back(path);
    }
    return found;
  }

  // Serves every method of every object on the service thread, holding the mutex for the whole
  // call except in the Prompt branch. Each branch ends with exactly one reply or error on the
  // invocation.
  void handle(const gchar* path, const gchar* interface, const gchar* method, GVariant* args,
              GDBusMethodInvocation* invocation) {
    std::unique_lock lock(mutex);
    // Counted before any check, so calls that end in an error count too.
    ++calls[method];
    std::string at = path;
    std::string iface = interface;
    // The error CreateItem and the Item methods return while the collection is locked, instead of
    // creating a prompt.
    auto is_locked = [&] {
      return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Secret.Error.IsLocked",
                                                        "The collection is locked");
    };

    if (iface == "org.freedesktop.Secret.Service") {
      if (g_strcmp0(method, "OpenSession") == 0) {
        const gchar* algorithm = nullptr;
        // Passing nullptr skips the input variant. Plain transfer needs no key exchange, so the
        // output is just an empty string variant.
        g_variant_get(args, "(&sv)", &algorithm, nullptr);
        if (g_strcmp0(algorithm, "plain") != 0) {
          g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                     "Only plain transfer is supported");
          return;
        }
        // A session is only a numbered path: nothing records it, and a method on any path under
        // the session root succeeds.
        std::string session = std::string(kSessionRoot) + "/" + std::to_string(next_session++);
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@vo)", g_variant_new_variant(g_variant_new_string("")), session.c_str()));
      } else if (g_strcmp0(method, "ReadAlias") == 0) {
        const gchar* alias = nullptr;
        g_variant_get(args, "(&s)", &alias);
        // Only "default" resolves; any other alias gets "/", the Secret Service's path for no
        // object.
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(o)", g_strcmp0(alias, "default") == 0 ? kCollectionPath : "/"));
      } else if (g_strcmp0(method, "SearchItems") == 0) {
        GVariant* attributes = g_variant_get_child_value(args, 0);
        auto found = search(attributes);
        g_variant_unref(attributes);
        std::vector<std::string> none;
        // While locked, every match is reported as locked and none as unlocked, so a client learns
        // that an item exists without unlocking. E.g. one match gives ([], [path]) when locked and
        // ([path], []) otherwise.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@ao@ao)", paths_variant(locked ? none : found), paths_variant(locked ? found : none)));
      } else if (g_strcmp0(method, "Unlock") == 0) {
        // Already unlocked: the collection comes back with "/" as the prompt, so no prompt is
        // created or counted.
        if (!locked) {
          g_dbus_method_invocation_return_value(invocation, g_variant_new("(@aoo)", paths_variant({kCollectionPath}), "/"));
          return;
        }
        // Each Unlock while locked makes a fresh prompt, e.g. .../prompt/p1, that counts as shown
        // only once the client calls Prompt on it. The unlocked list is empty because the unlock
        // waits for Completed.
        std::string prompt = std::string(kPromptRoot) + "/p" + std::to_string(next_prompt++);
        prompts[prompt] = false;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@aoo)", paths_variant({}), prompt.c_str()));
      } else if (g_strcmp0(method, "GetSecrets") == 0) {
        GVariant* wanted = g_variant_get_child_value(args, 0);
        const gchar* session = nullptr;
        g_variant_get_child(args, 1, "&o", &session);
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{o(oayays)}"));
        GVariantIter iter;
        g_variant_iter_init(&iter, wanted);
        const gchar* item_path = nullptr;
        // Unknown paths are left out instead of failing the call, so a locked collection or a
        // stale path yields an empty dict.
        while (g_variant_iter_next(&iter, "&o", &item_path)) {
          auto it = items.find(item_path);
          // Locked items have no secret to give.
          if (it == items.end() || locked) continue;
          g_variant_builder_add(&builder, "{o@(oayays)}", item_path, secret_variant(session, it->second.secret));
        }
        g_variant_unref(wanted);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a{o(oayays)})", g_variant_builder_end(&builder)));
      } else {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
      }
      return;
    }

    if (iface == "org.freedesktop.Secret.Collection") {
      if (g_strcmp0(method, "SearchItems") == 0) {
        GVariant* attributes = g_variant_get_child_value(args, 0);
        auto found = search(attributes);
        g_variant_unref(attributes);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ao)", paths_variant(found)));
      } else if (g_strcmp0(method, "CreateItem") == 0) {
        // No prompt here: a client has to Unlock first and retry.
        if (locked) {
          is_locked();
          return;
        }
        GVariant* properties = g_variant_get_child_value(args, 0);
        Item item;
        // Attributes and label are optional properties; a missing one leaves the item's map or
        // label empty.
        GVariant* attributes =
            g_variant_lookup_value(properties, "org.freedesktop.Secret.Item.Attributes", G_VARIANT_TYPE("a{ss}"));
        if (attributes != nullptr) {
          item.attributes = read_attributes(attributes);
          g_variant_unref(attributes);
        }
        GVariant* label = g_variant_lookup_value(properties, "org.freedesktop.Secret.Item.Label", G_VARIANT_TYPE_STRING);
        if (label != nullptr) {
          item.label = g_variant_get_string(label, nullptr);
          g_variant_unref(label);
        }
        g_variant_unref(properties);
        GVariant* secret = g_variant_get_child_value(args, 1);
        // Child 2 of the (oayays) struct is the value; the parameters and content type are
        // ignored.
        GVariant* bytes = g_variant_get_child_value(secret, 2);
        gsize length = 0;
        // Element size 1 takes the bytes as they are. The pointer stays valid until bytes is
        // unreffed, and assign copies it before that.
        const void* data = g_variant_get_fixed_array(bytes, &length, 1);
        item.secret.assign(static_cast<const char*>(data), length);
        g_variant_unref(bytes);
        g_variant_unref(secret);
        gboolean replace = FALSE;
        g_variant_get_child(args, 2, "b", &replace);

        std::string item_path;
        // With replace, an item whose whole attribute map equals the new one is overwritten at its
        // own path, and with several such items the last in path order wins. Without replace, or
        // with no match, the item gets a new numbered path.
        for (auto& [existing_path, existing] : items) {
          if (replace && existing.attributes == item.attributes) item_path = existing_path;
        }
        if (item_path.empty()) item_path = std::string(kCollectionPath) + "/" + std::to_string(next_item++);
        items[item_path] = std::move(item);
        // "/" as the prompt tells the client that no prompt is needed.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(oo)", item_path.c_str(), "/"));
      } else {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
      }
      return;
    }

    if (iface == "org.freedesktop.Secret.Item") {
      // The path is checked before the lock, so a bad path gives NoSuchObject even while locked.
      auto it = items.find(at);
      if (it == items.end()) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Secret.Error.NoSuchObject", path);
      } else if (locked) {
        is_locked();
      } else if (g_strcmp0(method, "Delete") == 0) {
        // Removal is immediate, with no prompt.
        items.erase(it);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", "/"));
      } else if (g_strcmp0(method, "GetSecret") == 0) {
        const gchar* session = nullptr;
        g_variant_get(args, "(&o)", &session);
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(@(oayays))", secret_variant(session, it->second.secret)));
      } else {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
      }
      return;
    }

    // Close is the only Session method, and no session state exists to release.
    if (iface == "org.freedesktop.Secret.Session") {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }

    if (iface == "org.freedesktop.Secret.Prompt") {
      auto it = prompts.find(at);
      if (it == prompts.end()) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Secret.Error.NoSuchObject", path);
        return;
      }
      if (g_strcmp0(method, "Prompt") == 0) {
        // holding is read under the mutex. When it is set, nothing schedules a completion, and
        // only release_prompts completes this prompt.
        ++shown;
        it->second = true;
        bool later = !holding;
        lock.unlock();
        // Wakes wait_for_prompts_shown, whose predicate reads shown under the mutex.
        changed.notify_all();
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (later) complete_later(at);
      } else {
        // Dismiss: the prompt goes without an answer.
        it->second = false;
        // No Completed is sent and locked is left unchanged; a later release skips this prompt
        // because its flag is now false.
        g_dbus_method_invocation_return_value(invocation, nullptr);
      }
      return;
    }
    // Any other interface name, reached through a subtree node, gets UnknownInterface.
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownInterface", interface);
  }

  // Property getter for every registered object, run under the mutex. Created and Modified fall
  // through to 0. A nullptr result makes on_property report an unknown property.
  GVariant* property(const gchar* path, const gchar* interface, const gchar* name) {
    std::lock_guard lock(mutex);
    std::string iface = interface;
    std::string prop = name;
    if (iface == "org.freedesktop.Secret.Service" && prop == "Collections") return paths_variant({kCollectionPath});
    if (iface == "org.freedesktop.Secret.Collection") {
      if (prop == "Items") {
        std::vector<std::string> paths;
        for (const auto& [item_path, item] : items) paths.push_back(item_path);
        return paths_variant(paths);
      }
      if (prop == "Label") return g_variant_new_string("Login");
      if (prop == "Locked") return g_variant_new_boolean(locked);
      return g_variant_new_uint64(0);
    }
    if (iface == "org.freedesktop.Secret.Item") {
      // An item deleted while a client still holds its path reads as an unknown property.
      auto it = items.find(path);
      if (it == items.end()) return nullptr;
      if (prop == "Locked") return g_variant_new_boolean(locked);
      if (prop == "Attributes") return attributes_variant(it->second.attributes);
      if (prop == "Label") return g_variant_new_string(it->second.label.c_str());
      return g_variant_new_uint64(0);
    }
    return nullptr;
  }
};

namespace {

using State = StandInSecretService::State;

// GDBus passes State as user data, set at object registration or by subtree_dispatch.
void on_method(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface, const gchar* method,
               GVariant* args, GDBusMethodInvocation* invocation, gpointer data) {
  static_cast<State*>(data)->handle(path, interface, method, args, invocation);
}

GVariant* on_property(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface, const gchar* name,
                      GError** error, gpointer data) {
  GVariant* value = static_cast<State*>(data)->property(path, interface, name);
  // A getter that returns NULL has to set the error for GDBus to send back.
  if (value == nullptr) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return value;
}

// No setter is given: every property is read-only in the introspection.
const GDBusInterfaceVTable kVTable = {&on_method, &on_property, nullptr, {}};

// Collections, items, sessions and prompts are made on demand: a subtree per kind answers for
// every node under it.
struct Subtree {
  // Owned by its subtree registration; the constructor's destroy notify deletes it when the
  // subtree is unregistered.
  State* state;
  const char* root_interface;   // the interface of the root node itself, if any
  const char* child_interface;  // the interface of the nodes under it
};

// Enumerates no children. Nodes still answer because the subtrees use
// DISPATCH_TO_UNENUMERATED_NODES. The array holds only the terminating NULL.
gchar** no_children(GDBusConnection*, const gchar*, const gchar*, gpointer) {
  return static_cast<gchar**>(g_new0(gchar*, 1));
}

// node is NULL for the subtree's own path and the last path element otherwise. For example, for
// .../collection/login/3 it is "3", which gets the Item interface. Each returned entry takes its
// own reference.
GDBusInterfaceInfo** subtree_introspect(GDBusConnection*, const gchar*, const gchar*, const gchar* node, gpointer data) {
  auto* subtree = static_cast<Subtree*>(data);
  const char* name = node == nullptr ? subtree->root_interface : subtree->child_interface;
  auto** out = g_new0(GDBusInterfaceInfo*, 2);
  if (name != nullptr) out[0] = g_dbus_interface_info_ref(const_cast<GDBusInterfaceInfo*>(subtree->state->interface(name)));
  return out;
}

// Every node and interface goes to the same vtable with State as user data; handle tells objects
// apart by path and interface.
const GDBusInterfaceVTable* subtree_dispatch(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                             const gchar*, gpointer* out_data, gpointer data) {
  *out_data = static_cast<Subtree*>(data)->state;
  return &kVTable;
}

const GDBusSubtreeVTable kSubtreeVTable = {&no_children, &subtree_introspect, &subtree_dispatch, {}};

}  // namespace

StandInSecretService::StandInSecretService() : state_(std::make_unique<State>()) {
  State& s = *state_;
  GError* error = nullptr;
  s.info = g_dbus_node_info_new_for_xml(kIntrospection, &error);
  // A parse failure throws before any context, loop or connection exists.
  if (s.info == nullptr) throw std::runtime_error(error->message);
  s.context = g_main_context_new();
  s.loop = g_main_loop_new(s.context, FALSE);

  // The connection and its objects belong to the service thread's context: calls are served there.
  g_main_context_push_thread_default(s.context);
  // A new connection to the session bus rather than the shared one, so the name and objects go
  // away with this object.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) throw std::runtime_error("no session bus address");
  // MESSAGE_BUS_CONNECTION makes the sync call also register with the bus, giving the connection a
  // unique name before RequestName.
  s.connection = g_dbus_connection_new_for_address_sync(
      address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (s.connection == nullptr) throw std::runtime_error("private bus connection failed");

  s.service_object = g_dbus_connection_register_object(
      s.connection, kServicePath, const_cast<GDBusInterfaceInfo*>(s.interface("org.freedesktop.Secret.Service")),
      &kVTable, &s, nullptr, &error);
  if (s.service_object == 0) throw std::runtime_error("object registration failed");
  // Each subtree gets its own Subtree box; a failed registration throws.
  auto subtree = [&](const char* root, const char* root_interface, const char* child_interface) {
    guint id = g_dbus_connection_register_subtree(s.connection, root, &kSubtreeVTable,
                                                  G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES,
                                                  new Subtree{&s, root_interface, child_interface},
                                                  [](gpointer data) { delete static_cast<Subtree*>(data); }, &error);
    if (id == 0) throw std::runtime_error("subtree registration failed");
    s.subtrees.push_back(id);
  };
  // The collection's own path answers as Collection and the nodes under it as Items; the session
  // and prompt roots have no interface of their own.
  subtree(kCollectionPath, "org.freedesktop.Secret.Collection", "org.freedesktop.Secret.Item");
  subtree(kSessionRoot, nullptr, "org.freedesktop.Secret.Session");
  subtree(kPromptRoot, nullptr, "org.freedesktop.Secret.Prompt");
  // Popped only after every registration, so all of them bind to the service context.
  g_main_context_pop_thread_default(s.context);

  // Sent from this thread with no loop running on the service context yet, which is fine for a
  // sync call.
  GVariant* reply = g_dbus_connection_call_sync(s.connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", kBusName, 4u /* do not queue */),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply == nullptr) throw std::runtime_error("RequestName failed");
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  // Only the primary-owner reply, 1, is accepted; any other means another service already holds
  // the name.
  if (result != 1) throw std::runtime_error("the Secret Service name is taken");

  // Captures the State by reference; state_ outlives the thread because the destructor joins
  // before anything is freed.
  s.thread = std::thread([&s] {
    g_main_context_push_thread_default(s.context);
    g_main_loop_run(s.loop);
    g_main_context_pop_thread_default(s.context);
  });
}

// Quits and joins first, so no handler runs while registrations are removed; closing the
// connection gives up the bus name. The last loop dispatches sources still pending on the context,
// such as destroy notifies, before the context is freed.
StandInSecretService::~StandInSecretService() {
  State& s = *state_;
  g_main_loop_quit(s.loop);
  s.thread.join();
  g_dbus_connection_unregister_object(s.connection, s.service_object);
  for (guint id : s.subtrees) g_dbus_connection_unregister_subtree(s.connection, id);
  g_dbus_connection_close_sync(s.connection, nullptr, nullptr);
  g_object_unref(s.connection);
  while (g_main_context_iteration(s.context, FALSE)) {
  }
  g_main_loop_unref(s.loop);
  g_main_context_unref(s.context);
  g_dbus_node_info_unref(s.info);
}

// Only sets the flag and sends no signal; clients see it on their next call or property read.
void StandInSecretService::lock() {
  std::lock_guard lock(state_->mutex);
  state_->locked = true;
}

bool StandInSecretService::locked() const {
  std::lock_guard lock(state_->mutex);
  return state_->locked;
}

// Read as each prompt completes, so it also decides prompts already shown and held.
void StandInSecretService::answer_prompts(Answer answer) {
  std::lock_guard lock(state_->mutex);
  state_->answer = answer;
}

// Affects later Prompt calls only; a completion already scheduled by complete_later still fires.
void StandInSecretService::hold_prompts() {
  std::lock_guard lock(state_->mutex);
  state_->holding = true;
}

// Collects the shown, uncompleted prompts under the mutex, then has the service thread complete
// each one. It returns before the signals are sent.
void StandInSecretService::release_prompts() {
  std::vector<std::string> open;
  {
    std::lock_guard lock(state_->mutex);
    state_->holding = false;
    for (const auto& [path, shown] : state_->prompts) {
      if (shown) open.push_back(path);
    }
  }
  for (const auto& path : open) {
    struct Release {
      State* state;
      std::string prompt;
    };
    auto* release = new Release{state_.get(), path};
    // handing_over here is paired with taken_over in the callback, which runs on the service
    // thread.
    shell::handing_over(release);
    g_main_context_invoke_full(
        state_->context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          shell::taken_over(data);
          auto* release = static_cast<Release*>(data);
          release->state->complete(release->prompt);
          return G_SOURCE_REMOVE;
        },
        release, [](gpointer data) { delete static_cast<Release*>(data); });
  }
}

int StandInSecretService::prompts_shown() const {
  std::lock_guard lock(state_->mutex);
  return state_->shown;
}

// Counts prompts whose flag is set: shown, and neither completed nor dismissed.
int StandInSecretService::prompts_open() const {
  std::lock_guard lock(state_->mutex);
  int open = 0;
  for (const auto& [path, shown] : state_->prompts) open += shown ? 1 : 0;
  return open;
}

// The predicate is checked first and on every wake, so Prompt calls that came earlier count. E.g.
// count 1 after one Prompt returns true at once; otherwise it gives false after 30 seconds.
bool StandInSecretService::wait_for_prompts_shown(int count) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state_->shown >= count; });
}

// Always adds a new item, even when one with the same attributes exists.
void StandInSecretService::put(std::string_view account, std::string_view secret) {
  std::lock_guard lock(state_->mutex);
  Item item;
  // As the launcher's keyring client stores them, schema name included.
  item.attributes = {{"service", std::string(settings::kAppId)},
                     {"account", std::string(account)},
                     {"xdg:schema", "org.freedesktop.Secret.Generic"}};
  item.label = "seeded";
  item.secret = secret;
  state_->items[std::string(kCollectionPath) + "/" + std::to_string(state_->next_item++)] = std::move(item);
}

// Matches only service and account, ignoring other attributes and the lock. With several matches,
// the first in path-string order wins.
std::optional<std::string> StandInSecretService::secret(std::string_view account) const {
  std::lock_guard lock(state_->mutex);
  for (const auto& [path, item] : state_->items) {
    if (matches(item, {{"service", std::string(settings::kAppId)}, {"account", std::string(account)}})) {
      return item.secret;
    }
  }
  return std::nullopt;
}

// Unknown names give 0.
int StandInSecretService::calls(std::string_view method) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->calls.find(std::string(method));
  return it == state_->calls.end() ? 0 : it->second;
}

}  // namespace vantor::test
