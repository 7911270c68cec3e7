// Page-controlled input on both bridge transports: a scheme request (address line, header lines, blank line,
// body) and the same bytes as a web message. Every request must get at most one answer, and the host must never
// throw or crash; answers that echo input must still be valid script.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "host/command_check.hpp"
#include "host/page_bridge.hpp"
#include "tests/fuzz/host/answer_script_check.hpp"

namespace {

// Every script the bridge evaluates in the page must be one of its answer forms with well-formed literals.
class CheckingWebView : public nolva::shell::WebView {
 public:
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  void evaluate_script(std::string script) override {
    if (!nolva::fuzz::is_valid_answer_script(script)) {
      std::fprintf(stderr, "not a valid answer script: %.400s\n", script.c_str());
      __builtin_trap();
    }
  }

 private:
  std::string label_ = "main";
};

nolva::shell::WebRequest request_from(std::string_view input) {
  nolva::shell::WebRequest request{"POST", {}, {}, {}};
  auto next_line = [&input]() {
    const auto end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return line;
  };
  request.url = "ipc://localhost/" + std::string(next_line());
  while (!input.empty()) {
    const std::string_view line = next_line();
    if (line.empty()) break;
    const auto colon = line.find(':');
    request.headers.push_back({std::string(line.substr(0, colon)),
                               colon == std::string_view::npos ? std::string() : std::string(line.substr(colon + 1))});
  }
  request.body.assign(input.begin(), input.end());
  return request;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto authority =
      nolva::permissions::make_command_authority(nolva::permissions::build_permission_catalogue());
  static nolva::host::PageBridge bridge([](std::string_view key) { return key == "k"; },
                                        nolva::host::check_with(authority), [](std::string_view) {});
  static const auto webview = std::make_shared<CheckingWebView>();
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  int answers = 0;
  bridge.handle_scheme_request(webview, request_from(input),
                               nolva::shell::Responder([&answers](nolva::shell::WebResponse) { ++answers; }));
  if (answers > 1) __builtin_trap();
  bridge.handle_message(webview, "https://app.example.com/", input);
  return 0;
}
