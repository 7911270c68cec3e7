// The Linux program in a test build: the product's start-up on the real Chromium shell, with one observation or
// one failure added, chosen by the first argument.
//   reveal-key N  writes this run's bridge key to file descriptor N (a pipe the test holds) and runs normally
//   no-browser    runs with a browser executable that does not exist

#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/chromium/chromium_shell.hpp"
#include "src/startup.hpp"

using namespace nolva;

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  startup::StartupParts parts;
  parts.make_shell = shell::make_window_shell;
  if (mode == "reveal-key" && argc > 2) {
    const int fd = std::stoi(argv[2]);
    parts.create_key_and_scripts = [fd] {
      auto key_and_scripts = startup::BridgeKeyAndScripts::create_default();
      if (key_and_scripts) {
        const auto key = key_and_scripts->bridge_key().text_for_page_scripts();
        (void)::write(fd, key.data(), key.size());
        ::close(fd);
      }
      return key_and_scripts;
    };
  } else if (mode == "no-browser") {
    parts.make_shell = []() -> std::unique_ptr<shell::WindowShell> {
      chromium::ChromiumOptions options;
      options.browser_executable = "/nonexistent/chromium";
      return std::make_unique<chromium::ChromiumShell>(std::move(options));
    };
  } else {
    return 2;
  }
  return startup::run_startup(parts);
}
