#pragma once
// The system keyring's own unlock prompt (gnome-keyring through gcr's prompter) on the suite's
// display, as a player meets it: the bus is told the display so the prompter can show a window
// there, and the player at the keyboard answers it with key presses through XTest once it holds
// the keyboard focus.

#include <memory>
#include <string_view>

namespace vantor::screens {

// The bus starts the prompter on demand with its own environment: it has to know the test display.
void let_the_prompter_see_the_display();

// The harness's password of the login keyring (tests/run-in-session unlocks with it).
inline constexpr std::string_view kKeyringPassword = "vantor-test";

class PromptKeyboard {
 public:
  PromptKeyboard();
  // Turns away a prompt that still holds the focus.
  ~PromptKeyboard();
  PromptKeyboard(const PromptKeyboard&) = delete;
  PromptKeyboard& operator=(const PromptKeyboard&) = delete;

  // Whether the keyboard focus is in a window of the keyring's prompter.
  bool prompt_has_focus();
  // Whether any window of the prompter is shown on the display.
  bool prompt_shown();
  // Waits until the prompt holds the focus; false when it never comes.
  bool wait_for_prompt();

  // Turns the prompt away (Escape), once it holds the focus; throws when it never does.
  void turn_away();
  // Types the password and Return, likewise.
  void unlock(std::string_view password = kKeyringPassword);

 private:
  struct Display;
  std::unique_ptr<Display> display_;
};

}  // namespace vantor::screens
