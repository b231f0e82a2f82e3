#pragma once
// Entries of the desktop keyring: one Secret Service item in the default collection, addressed by
// the application identifier (attribute "service") and an account naming the content (attribute
// "account"), holding one text. Every operation opens the entry anew; no handle outlives a call.
//
// The only prompt the launcher ever lets the keyring show is its own unlock prompt, and only when a
// caller off the main thread asks for it (Unlock::ask) because it needs the secret or must store
// one. Otherwise a locked default collection is a failure of open(); a missing one always is (the
// service would ask to create a keyring); and any other prompt the service asks for (for example
// because the collection was locked a moment after the check) fails the call at once. Every call
// to the Secret Service is bounded in time, so a service that does not answer cannot hold the
// main thread; the wait for the player to answer an unlock prompt has a bound of its own.

#include "lib/result.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::keyring {

// How long one operation may wait for the Secret Service before it gives up.
inline constexpr std::chrono::milliseconds kOperationTimeout{5000};
// How long an unlock prompt may stay unanswered before the launcher dismisses it.
inline constexpr std::chrono::minutes kPromptTimeout{5};

// The failures of an unlock the player was asked for (each after "keychain unavailable: ").
inline constexpr std::string_view kUnlockDismissed = "the keyring's unlock prompt was dismissed";
inline constexpr std::string_view kUnlockUnanswered = "the keyring's unlock prompt was not answered";
inline constexpr std::string_view kLocked = "the default keyring is locked";

// What opening an entry does when the default collection is locked.
enum class Unlock {
  never,  // fail with "keychain unavailable: the default keyring is locked"
  // Bring up the keyring's own unlock prompt and wait for the player's answer. Only ever off the
  // main thread: on the thread that runs the default main context this is `never`.
  ask,
};

// Told `true` once the unlock prompt is on screen and `false` once it has gone, whatever the answer;
// called on the thread that waits for the answer.
using PromptWatch = std::function<void(bool shown)>;

class Entry {
 public:
  // Connects to the Secret Service and checks that the default collection exists and is unlocked
  // (or, with Unlock::ask, has it unlocked). Failures: "keychain unavailable: {}" with the cause.
  //
  // One prompt is shown at a time. A caller that waited for its turn while the prompt before was
  // turned away (or left unanswered) fails as dismissed instead of asking again: the player said
  // no to all who were waiting on it.
  static Result<Entry> open(std::string account, Unlock unlock = Unlock::never, const PromptWatch& watch = {});

  Entry(Entry&&) noexcept;
  Entry& operator=(Entry&&) noexcept;
  ~Entry();

  // The stored bytes, or none when no item exists. Failures carry the keyring client's text.
  Result<std::optional<std::string>> read() const;

  // Stores the text, replacing an earlier value. Failures carry the keyring client's text.
  Status write(std::string_view text) const;

  // Deletes the item; no item is no error. Failures carry the keyring client's text.
  Status remove() const;

  // The keyring client's objects behind an entry; only keyring.cpp knows them.
  struct Handles;

 private:
  friend bool holds_text(std::string_view account);
  Entry(std::string account, std::unique_ptr<Handles> handles);

  std::string account_;
  std::unique_ptr<Handles> handles_;
};

// The read of the convention: the stored text when it can be read as UTF-8 text; every failure
// (no service, locked, no item, unreadable value) is none.
std::optional<std::string> read_text(std::string_view account);
// The same read of an entry already open.
std::optional<std::string> read_text(const Entry& entry);

// Whether the entry holds a value, without ever prompting: in an unlocked collection, whether
// read_text finds one; in a locked one, whether its item exists (items and their attributes can
// be searched without unlocking). Every failure is false.
bool holds_text(std::string_view account);

// Whether a failed open() was the player's (or nobody's) answer to an unlock prompt, rather than a
// keyring that cannot be used at all.
bool unlock_refused(const CommandError& failure);

// The delete of the convention: every failure, a missing item included, is ignored.
void delete_entry(std::string_view account);

}  // namespace vantor::keyring
