#pragma once
// Marshalling work to the GTK main thread, where every window, web-view and command-channel call
// happens.

#include <functional>

namespace vantor::shell {

// Queues `work` to run on the default GLib main context (the GTK main loop), in posting order.
// Safe from any thread; never runs `work` inline.
void post_to_main(std::function<void()> work);

}  // namespace vantor::shell
