#include "shell/main_thread.hpp"

#include <glib.h>

#include <memory>

#if VANTOR_SANITIZE_THREAD
#include <sanitizer/tsan_interface.h>
#endif

namespace vantor::shell {

void handing_over([[maybe_unused]] const void* work) {
#if VANTOR_SANITIZE_THREAD
  __tsan_release(const_cast<void*>(work));
#endif
}

void taken_over([[maybe_unused]] const void* work) {
#if VANTOR_SANITIZE_THREAD
  __tsan_acquire(const_cast<void*>(work));
#endif
}

void post_to_main(std::function<void()> work) {
  auto* owned = std::make_unique<std::function<void()>>(std::move(work)).release();
  handing_over(owned);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        taken_over(data);
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace vantor::shell
