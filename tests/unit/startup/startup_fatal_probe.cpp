// A test build of the start-up sequence: the product's parts, with the one named on the command line replaced
// by a part that fails the way the system or a step could. Run as a child process by startup_fatal_test.

#include <cstdio>
#include <new>
#include <string_view>

#include "config/application_settings.hpp"
#include "config/package_identity.hpp"
#include "src/startup.hpp"
#include "tests/unit/startup/recording_shell.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#ifdef __linux__
#include <sys/resource.h>
#endif

using namespace nolva;

int main(int argc, char** argv) {
#ifdef __linux__
  // The aborts are expected; they leave no core files behind.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
#endif
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // the same bytes as everywhere else
#endif
  const std::string_view scenario = argc > 1 ? argv[1] : "";
  startup::StartupParts parts;
  auto shell = std::make_unique<test::RecordingShell>();
  // Every call the shell sees goes to standard output at once, so it survives the abrupt end.
  shell->on_call = [](const std::string& call) {
    std::fputs((call + "\n").c_str(), stdout);
    std::fflush(stdout);
  };

  if (scenario == "create-key-and-scripts") {
    parts.create_key_and_scripts = []() -> Expected<startup::BridgeKeyAndScripts> {
      return fail("unable to draw the bridge key: getrandom failed: Function not implemented (os error 38)");
    };
  } else if (scenario == "thread-create") {
    parts.worker_threads.start = [](system::Thread::Options, std::function<void()>) -> Expected<system::Thread> {
      return fail("Resource temporarily unavailable (os error 11)");
    };
  } else if (scenario == "thread-join") {
    parts.worker_threads.join = [](system::Thread&) -> Expected<void> {
      return fail("Invalid argument (os error 22)");
    };
  } else if (scenario == "settings") {
    parts.context_steps.settings = [] {
      auto options = config::kBuildOptions;
      options.dashboard_host = "exa mple.com";
      return config::build_application_settings(options);
    };
  } else if (scenario == "package-identity") {
    parts.context_steps.package_identity = [] { return config::build_package_identity("0.1"); };
  } else if (scenario == "out-of-memory") {
    parts.context_steps.asset_table = []() -> Expected<assets::AssetTable> { throw std::bad_alloc(); };
  } else if (scenario == "run") {
    shell->run_error = "the event loop could not be created";
  } else if (scenario == "window") {
    shell->window_error = "failed to create window";
  } else if (scenario == "webview") {
    shell->webview_error = "Could not find the webview runtime, make sure it is installed";
  } else if (scenario == "closed-during-creation") {
    shell->window_closed_during_creation = true;
  } else if (scenario == "data-folder") {
    shell->claim_error = "the data folder /home/user/.local/share/nolva cannot be written: Read-only file system";
  } else if (scenario == "data-folder-held") {
    shell->data_folder_held_elsewhere = true;
  } else if (scenario == "webview-lost") {
    shell->lost_error = "the browser process ended and could not be started again";
  } else if (scenario != "success") {
    std::fputs("unknown scenario\n", stderr);
    return 2;
  }

  parts.make_shell = [&shell]() -> std::unique_ptr<shell::WindowShell> { return std::move(shell); };
  return startup::run_startup(parts);
}
