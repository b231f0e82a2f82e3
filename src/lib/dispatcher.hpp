#pragma once
// The one table of the program's 34 commands and the routing of a call to its body.

#include "lib/command.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantor {

// Answers one call exactly once. Called on the main thread only.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(Reply value) = 0;
  virtual void reject(std::string text) = 0;
};

struct InvokeMessage {
  std::string name;
  json payload;
  std::shared_ptr<Responder> responder;
};

struct CommandEntry {
  std::string_view name;
  CommandKind kind;
  CommandHandler handler;  // null while the command is not built: the name is then unknown
};

// All 34 entries in a fixed order.
std::span<const CommandEntry> command_table();

// The entry of a built command, or none.
std::optional<CommandEntry> find_command(std::string_view name);

// True when the name is a built command: it is then answered, now (main) or later (task).
// False when it is not: the message is dropped unanswered and the shell rejects the call with
// "Command {} not found".
bool dispatch_command(InvokeMessage message, CommandContext& ctx);

// Runs a command body on the calling thread and returns its answer: for tests and benchmarks.
Result<Reply> run_command(std::string_view name, const json& payload, CommandContext& ctx);

}  // namespace vantor
