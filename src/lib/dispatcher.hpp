#pragma once
// The one table of the program's 34 commands and the routing of a call to its body.

#include "lib/command.hpp"

#include <memory>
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

// Resolves with the value or rejects with the error's text.
void answer(Responder& responder, Result<Reply> result);

struct InvokeMessage {
  std::string name;
  json payload;
  std::shared_ptr<Responder> responder;
};

struct CommandEntry {
  std::string_view name;
  CommandKind kind;
  CommandHandler handler;
};

// All 34 entries in a fixed order.
std::span<const CommandEntry> command_table();

// True when the name is a built command: it is then answered, now (main) or later (task).
// False when it is not: the message is dropped unanswered and the shell rejects the call with
// "Command {} not found".
bool dispatch_command(InvokeMessage message, CommandContext& ctx);

// Runs a command body on the calling thread and returns its answer: for tests and benchmarks.
Result<Reply> run_command(std::string_view name, const json& payload, CommandContext& ctx);

}  // namespace vantor
