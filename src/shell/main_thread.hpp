#pragma once
// Marshalling work to the GTK main thread, where every window, web-view and command-channel call
// happens.

#include <functional>

namespace vantor::shell {

// Queues `work` to run on the default GLib main context (the GTK main loop), in posting order.
// Safe from any thread; never runs `work` inline.
void post_to_main(std::function<void()> work);

// Work handed to another thread through a GLib main context crosses under the context's lock, a
// futex of GLib's own that ThreadSanitizer cannot see: without these it takes everything the poster
// did before for a race with the work. The poster calls handing_over(work) before it posts, the
// callback taken_over(work) before it touches the work; whatever carries work across later keeps
// the pair around it. Outside a ThreadSanitizer build they do nothing.
void handing_over(const void* work);
void taken_over(const void* work);

}  // namespace vantor::shell
