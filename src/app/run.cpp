#include "app/run.hpp"

#include "app/app_config.hpp"
#include "app/command_table.hpp"
#include "app/data_files.hpp"
#include "app/managed_states.hpp"
#include "app/menu.hpp"
#include "lib/thread.hpp"
#include "shell/application.hpp"
#include "shell/core_facilities.hpp"
#include "shell/deep_link_facility.hpp"
#include "shell/fatal.hpp"
#include "shell/http_facility.hpp"
#include "shell/single_instance_facility.hpp"
#include "shell/updater_facility.hpp"
#include "shell/window.hpp"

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
shell::AppConfig build_config_on_thread() {
  std::optional<shell::AppConfig> config;
  auto thread = start_thread(kConfigThreadStack, ThreadEnd::joined, [&config] { config = generate_app_config(); });
  if (!thread) shell::fatal("unable to create thread with 8MiB stack");
  pthread_join(*thread, nullptr);
  return std::move(*config);
}

}  // namespace

void run() {
  shell::Builder builder;
  builder.facility(shell::make_single_instance_facility(&on_second_instance))
      .facility(std::make_unique<shell::DeepLinkFacility>())
      .facility(shell::make_updater_facility())
      .facility(shell::make_process_facility())
      .facility(shell::make_http_facility());
  register_managed_states(builder.states());
  builder.invoke_handler(&dispatch_command).menu(&build_app_menu).on_menu_event(&handle_menu_event);

  shell::AppConfig config = build_config_on_thread();

  auto app = builder.build(std::move(config));
  if (!app.ok()) shell::fatal(fmt::format("error while running the Vantor Launcher: {}", app.error().text));
  // Only the first start gets here (a second one has handed over and exited), before the page
  // can write anything.
  remove_stale_temp_files();
  remove_stale_update_files();
  (*app)->run();
}

}  // namespace vantor
