#include "app/command_table.hpp"

#include "app/app_commands.hpp"
#include "auth/auth_commands.hpp"
#include "instance/instance_commands.hpp"
#include "java/java_commands.hpp"
#include "launch/launch_commands.hpp"
#include "lib/task_runtime.hpp"
#include "loader_installer/loader_installer_commands.hpp"
#include "sessions/session_commands.hpp"
#include "shell/main_thread.hpp"

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantor {

namespace {

const std::vector<CommandEntry>& all_commands() {
  static const std::vector<CommandEntry> table = [] {
    std::vector<CommandEntry> joined;
    for (std::span<const CommandEntry> folder :
         {app_commands(), auth::auth_commands(), sessions::session_commands(), instance::instance_commands(),
          java::java_commands(), loader_installer::loader_installer_commands(), launch::launch_commands()}) {
      joined.insert(joined.end(), folder.begin(), folder.end());
    }
    return joined;
  }();
  return table;
}

const CommandEntry* find_command(std::string_view name) {
  const auto& table = all_commands();
  auto it = std::find_if(table.begin(), table.end(), [&](const CommandEntry& entry) { return entry.name == name; });
  return it == table.end() ? nullptr : &*it;
}

// Runs a task command on the runtime; `done` runs on the main thread once the answer is given.
void run_task(const CommandEntry& entry, InvokeMessage message, CommandContext& ctx, std::function<void()> done = {}) {
  TaskRuntime::instance().spawn([handler = entry.handler, message = std::move(message), &ctx, done = std::move(done)]() mutable {
    auto result = handler(message.payload, ctx);
    shell::post_to_main([responder = std::move(message.responder), result = std::move(result), done = std::move(done)]() mutable {
      answer(*responder, std::move(result));
      if (done) done();
    });
  });
}

// The calls of one loadout that keep their order: while one of its tasks runs, later calls of the
// loadout wait here, in arrival order, and the main loop stays free. Used on the main thread only.
struct LoadoutQueue {
  bool task_running = false;
  std::deque<std::pair<const CommandEntry*, InvokeMessage>> waiting;
};

std::unordered_map<std::string, LoadoutQueue>& loadout_queues() {
  static auto* queues = new std::unordered_map<std::string, LoadoutQueue>();  // tasks may end at exit
  return *queues;
}

void drain_loadout(const std::string& loadout, CommandContext& ctx);

// Starts one call of the loadout's queue: a main command runs now, a task holds the queue until it ends.
void start_in_order(const std::string& loadout, const CommandEntry& entry, InvokeMessage message, CommandContext& ctx) {
  if (entry.kind == CommandKind::main) {
    answer(*message.responder, entry.handler(message.payload, ctx));
    return;
  }
  loadout_queues()[loadout].task_running = true;
  run_task(entry, std::move(message), ctx, [loadout, &ctx] {
    loadout_queues()[loadout].task_running = false;
    drain_loadout(loadout, ctx);
  });
}

void drain_loadout(const std::string& loadout, CommandContext& ctx) {
  auto& queues = loadout_queues();
  for (;;) {
    auto it = queues.find(loadout);
    if (it == queues.end()) return;
    if (it->second.task_running) return;
    if (it->second.waiting.empty()) {
      queues.erase(it);
      return;
    }
    auto [entry, message] = std::move(it->second.waiting.front());
    it->second.waiting.pop_front();
    start_in_order(loadout, *entry, std::move(message), ctx);
  }
}

// The loadout a call in order names; none when the argument is missing or no text (the command's
// own argument check then answers at once).
std::optional<std::string> loadout_of(const json& payload) {
  if (!payload.is_object()) return std::nullopt;
  auto it = payload.find("loadoutId");
  if (it == payload.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::span<const CommandEntry> command_table() { return all_commands(); }

bool dispatch_command(InvokeMessage message, CommandContext& ctx) {
  auto entry = find_command(message.name);
  if (!entry) return false;
  if (entry->order == CommandOrder::per_loadout) {
    if (auto loadout = loadout_of(message.payload)) {
      auto& queue = loadout_queues()[*loadout];
      if (queue.task_running || !queue.waiting.empty()) {
        queue.waiting.emplace_back(entry, std::move(message));
      } else {
        start_in_order(*loadout, *entry, std::move(message), ctx);
        drain_loadout(*loadout, ctx);  // forgets an idle queue
      }
      return true;
    }
  }
  if (entry->kind == CommandKind::main) {
    answer(*message.responder, entry->handler(message.payload, ctx));
    return true;
  }
  run_task(*entry, std::move(message), ctx);
  return true;
}

Result<Reply> run_command(std::string_view name, const json& payload, CommandContext& ctx) {
  auto entry = find_command(name);
  if (!entry) return error("Command {} not found", name);
  return entry->handler(payload, ctx);
}

}  // namespace vantor
