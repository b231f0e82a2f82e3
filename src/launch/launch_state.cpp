#include "launch/launch_state.hpp"

#include <unistd.h>

namespace vantor::launch {

ChildProcess::~ChildProcess() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

}  // namespace vantor::launch
