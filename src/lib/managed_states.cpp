#include "lib/managed_states.hpp"

namespace vantor {

void register_managed_states(ManagedStates& states) {
  // The sign-in and game-process states join here as their commands are built.
  (void)states;
}

}  // namespace vantor
