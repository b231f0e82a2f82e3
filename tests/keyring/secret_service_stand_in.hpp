#pragma once
// A Secret Service of the test's own, written on GDBus, for a bus where nothing else owns the name
// (tests/run-in-session --no-secret-service). It keeps one default collection ("login") whose lock
// the test controls, and answers what a keyring client needs: OpenSession ("plain" only, as a
// service without encryption support does), ReadAlias, SearchItems, CreateItem, GetSecrets and
// GetSecret, Item.Delete, Session.Close, and Unlock with a prompt object whose Completed signal
// the test decides: granted or dismissed, a moment after Prompt is called, or held until released.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::test {

class StandInSecretService {
 public:
  enum class Answer { grant, dismiss };

  // Claims the Secret Service's name on a connection of its own and serves it from a thread of
  // its own until destroyed. The collection starts unlocked and empty.
  StandInSecretService();
  ~StandInSecretService();
  StandInSecretService(const StandInSecretService&) = delete;
  StandInSecretService& operator=(const StandInSecretService&) = delete;

  void lock();
  bool locked() const;

  // How every prompt from now on completes (grant by default).
  void answer_prompts(Answer answer);
  // Prompts shown from now on stay open until release_prompts().
  void hold_prompts();
  // Completes the held prompts with the current answer, and stops holding.
  void release_prompts();

  // Prompt.Prompt calls so far, and the ones whose Completed signal has not been sent yet.
  int prompts_shown() const;
  int prompts_open() const;
  // Waits until `count` prompts have been shown; false when that has not happened within a long
  // guard (a hung test fails instead of hanging the suite).
  bool wait_for_prompts_shown(int count) const;

  // An item under the launcher's two attributes, as if stored earlier (by any client).
  void put(std::string_view account, std::string_view secret);
  // The secret held for `account`, whatever the lock; none without an item.
  std::optional<std::string> secret(std::string_view account) const;
  // How many times a method of that name was called.
  int calls(std::string_view method) const;

  // The service's data and its D-Bus side; only the .cpp knows it.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace vantor::test
