#include "lib/run.hpp"

#include "lib/app_config.hpp"
#include "lib/dispatcher.hpp"
#include "lib/managed_states.hpp"
#include "lib/menu.hpp"
#include "shell/application.hpp"
#include "shell/core_facilities.hpp"
#include "shell/deep_link_facility.hpp"
#include "shell/fatal.hpp"
#include "shell/http_facility.hpp"
#include "shell/single_instance_facility.hpp"
#include "shell/updater_facility.hpp"
#include "shell/window.hpp"

#include <pthread.h>

#include <fmt/format.h>

#include <optional>

namespace vantor {

namespace {

constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;

void on_second_instance(shell::App& app, std::vector<std::string> argv, std::string cwd) {
  (void)cwd;  // the hand-over carries it; nothing here depends on it
  if (auto* deep_link = dynamic_cast<shell::DeepLinkFacility*>(app.facility("deep-link"))) {
    deep_link->handle_cli_arguments(argv);
  }
  if (shell::MainWindow* main = app.window("main")) {
    main->show();
    main->unminimize();
    main->set_focus();
  }
}

// The configuration is built on a thread of its own with an 8 MiB stack, then moved back.
shell::Context build_context_on_thread() {
  struct Job {
    std::optional<shell::Context> context;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigThreadStack);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        static_cast<Job*>(data)->context = generate_context();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) shell::fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  return std::move(*job.context);
}

}  // namespace

void run() {
  shell::Builder builder;
  builder.plugin(shell::make_single_instance_facility(&on_second_instance))
      .plugin(std::make_unique<shell::DeepLinkFacility>())
      .plugin(shell::make_updater_facility())
      .plugin(shell::make_process_facility())
      .plugin(shell::make_http_facility());
  register_managed_states(builder.states());
  builder.invoke_handler(&dispatch_command).menu(&build_app_menu).on_menu_event(&handle_menu_event);

  shell::Context context = build_context_on_thread();

  auto app = builder.build(std::move(context));
  if (!app.ok()) shell::fatal(fmt::format("error while running the Vantor Launcher: {}", app.error().text));
  (*app)->run();
}

}  // namespace vantor
