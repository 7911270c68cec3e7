// The floor of the start-up figure: Chromium started exactly as the shell starts it (same executable lookup, same
// flags, same data folder) and navigated to the dashboard address over the DevTools pipe with nothing else: no
// interception, no scripts, no bindings. Runs until it is killed.
//
//   nolva_bare_chromium_driver

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "config/application_settings.hpp"
#include "platform/chromium/browser_process.hpp"
#include "platform/chromium/chromium_shell.hpp"
#include "platform/chromium/launch_arguments.hpp"

namespace {

using nolva::chromium::Json;

// One DevTools message each way, blocking; messages end with a NUL byte.
class Pipe {
 public:
  Pipe(int to, int from) : to_(to), from_(from) {}

  bool send(const Json& message) {
    std::string text = message.dump();
    text.push_back('\0');
    std::size_t done = 0;
    while (done < text.size()) {
      const auto written = ::write(to_, text.data() + done, text.size() - done);
      if (written < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (written < 0) {
        pollfd fd{to_, POLLOUT, 0};
        ::poll(&fd, 1, 1000);
        continue;
      }
      done += static_cast<std::size_t>(written);
    }
    return true;
  }

  // The reply to the command with this id; events in between are skipped.
  Json reply(int id) {
    for (;;) {
      for (auto end = buffer_.find('\0'); end != std::string::npos; end = buffer_.find('\0')) {
        Json message = Json::parse(buffer_.substr(0, end), nullptr, false);
        buffer_.erase(0, end + 1);
        if (message.is_object() && message.value("id", -1) == id) return message;
      }
      pollfd fd{from_, POLLIN, 0};
      if (::poll(&fd, 1, 30000) <= 0) return Json();
      char chunk[65536];
      const auto got = ::read(from_, chunk, sizeof chunk);
      if (got == 0) return Json();
      if (got > 0) buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  int to_;
  int from_;
  std::string buffer_;
};

int fail(const char* what) {
  std::fprintf(stderr, "nolva_bare_chromium_driver: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  namespace chromium = nolva::chromium;
  const auto settings = nolva::config::build_application_settings();
  if (!settings || settings->windows.empty()) return fail("no settings");
  const auto& window = settings->windows.front();
  const auto* address = std::get_if<nolva::url::Url>(&window.start_address);
  if (!address) return fail("the start address is not a web address");
  const auto geometry = chromium::window_geometry_of(window);

  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  chromium::LaunchSettings launch;
  launch.headless = !((x11 && *x11) || (wayland && *wayland));
  if (auto folder = chromium::default_user_data_dir(settings->identifier)) launch.user_data_dir = *folder;
  launch.window_title = geometry.title;
  launch.width = static_cast<int>(std::lround(geometry.width));
  launch.height = static_cast<int>(std::lround(geometry.height));
  launch.no_sandbox = ::geteuid() == 0;
  launch.dark = window.theme == nolva::config::Theme::dark;

  const auto executable = chromium::locate_browser("chromium");
  if (!executable) return fail("chromium not found");
  auto process = chromium::BrowserProcess::start({*executable, chromium::launch_arguments(launch), false});
  if (!process) return fail(process.error().message.c_str());
  Pipe pipe(process->to_browser(), process->from_browser());

  // The first page target, as soon as the browser reports one.
  std::string target;
  for (int id = 1; target.empty() && id < 200; ++id) {
    if (!pipe.send({{"id", id}, {"method", "Target.getTargets"}})) return fail("pipe closed");
    const Json reply = pipe.reply(id);
    if (!reply.is_object()) return fail("no reply");
    for (const auto& info : reply["result"].value("targetInfos", Json::array())) {
      if (info.value("type", "") == "page") {
        target = info.value("targetId", "");
        break;
      }
    }
    if (target.empty()) ::usleep(5000);
  }
  if (target.empty()) return fail("no page target");
  if (!pipe.send(
          {{"id", 1000}, {"method", "Target.attachToTarget"}, {"params", {{"targetId", target}, {"flatten", true}}}}))
    return fail("pipe closed");
  const std::string session = pipe.reply(1000)["result"].value("sessionId", "");
  if (session.empty()) return fail("could not attach to the page");
  pipe.send(
      {{"id", 1001}, {"sessionId", session}, {"method", "Page.navigate"}, {"params", {{"url", address->href()}}}});
  pipe.reply(1001);
  for (;;) ::pause();
}
