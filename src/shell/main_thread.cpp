#include "shell/main_thread.hpp"

#include <glib.h>

#include <memory>

namespace vantor::shell {

void post_to_main(std::function<void()> work) {
  auto* owned = std::make_unique<std::function<void()>>(std::move(work)).release();
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace vantor::shell
