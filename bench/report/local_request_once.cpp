// One request of the local page scheme, as the handler answers it: address to key, table lookup, decompression,
// content type, answer. For instruction counts: run under
// `valgrind --tool=callgrind --toggle-collect=nolva_measured_request*`, which counts only the measured request.

#include <cstdio>
#include <memory>

#include "assets/asset_table.hpp"
#include "assets/local_scheme.hpp"

namespace {

// The handler spawns its answer on the shell's pool; here it runs at once on this thread, so that it is counted.
class InlineLoop final : public nolva::shell::EventLoop {
 public:
  void post(nolva::shell::Task task) override { task(); }
  void spawn(nolva::shell::Task task) override { task(); }
  void exit(int) override {}
};

std::size_t answered_bytes = 0;

}  // namespace

__attribute__((noinline)) void nolva_measured_request(const nolva::shell::SchemeHandler& handler,
                                                      nolva::shell::WebRequest request) {
  handler({}, std::move(request),
          nolva::shell::Responder([](nolva::shell::WebResponse r) { answered_bytes += r.body.size(); }));
}

int main() {
  InlineLoop loop;
  const auto handler = nolva::assets::make_local_scheme_handler(
      loop, std::make_shared<const nolva::assets::AssetTable>(nolva::assets::embedded_asset_table()),
      "https://app.quillmere.ai");
  const nolva::shell::WebRequest request{"GET", "local://localhost/index.html", {}, {}};
  nolva_measured_request(handler, request);  // first allocations, the decoder's tables
  answered_bytes = 0;
  nolva_measured_request(handler, request);
  std::printf("answered %zu bytes\n", answered_bytes);
  return answered_bytes > 0 ? 0 : 1;
}
