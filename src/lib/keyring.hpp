#pragma once
// Entries of the desktop keyring: one Secret Service item in the default collection, addressed by
// the application identifier (attribute "service") and an account naming the content (attribute
// "account"), holding one text. Every operation opens the entry anew; no handle outlives a call.
//
// The launcher never shows a keyring prompt: a locked or missing default collection is a failure
// of open(), and a prompt the service asks for anyway (for example because the collection was
// locked a moment after the check) fails the call at once. Every call to the Secret Service is
// bounded in time, so a service that does not answer cannot hold the main thread.

#include "lib/result.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::keyring {

// How long one operation may wait for the Secret Service before it gives up.
inline constexpr std::chrono::milliseconds kOperationTimeout{5000};

class Entry {
 public:
  // Connects to the Secret Service and checks that the default collection exists and is unlocked.
  // Failures: "keychain unavailable: {}" with the cause.
  static Result<Entry> open(std::string account);

  Entry(Entry&&) noexcept;
  Entry& operator=(Entry&&) noexcept;
  ~Entry();

  // The stored bytes, or none when no item exists. Failures carry the keyring client's text.
  Result<std::optional<std::string>> read() const;

  // Stores the text, replacing an earlier value. Failures carry the keyring client's text.
  Status write(std::string_view text) const;

  // Deletes the item; no item is no error. Failures carry the keyring client's text.
  Status remove() const;

 private:
  struct Handles;
  Entry(std::string account, std::unique_ptr<Handles> handles);

  std::string account_;
  std::unique_ptr<Handles> handles_;
};

// The read of the convention: the stored text when it can be read as UTF-8 text; every failure
// (no service, locked, no item, unreadable value) is none.
std::optional<std::string> read_text(std::string_view account);
// The same read of an entry already open.
std::optional<std::string> read_text(const Entry& entry);

// The delete of the convention: every failure, a missing item included, is ignored.
void delete_entry(std::string_view account);

}  // namespace vantor::keyring
