#pragma once

// The dashboard page in headless Chromium with the window opened by the product's own wiring: the application's
// context, key and scripts (this run's key and scripts, the real permission check, the embedded asset table) and its
// open_window, which puts the page bridge and the local page scheme into the web view. Every exchange of both schemes
// is counted on its way through, so a test can tell that each request was answered exactly once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/asset_table.hpp"
#include "host/bridge_key.hpp"
#include "host/page_bridge.hpp"
#include "permissions/command_authority.hpp"
#include "src/application_context.hpp"
#include "src/bridge_key_and_scripts.hpp"
#include "tests/browser/harness/browser_test.hpp"
#include "tests/support/spawn_only_loop.hpp"

namespace nolva::browser_test {

// Requests and answers of one scheme.
struct SchemeCounts {
  std::atomic<std::size_t> requests{0};
  std::atomic<std::size_t> answers{0};
  std::atomic<std::size_t> posts{0};
  std::atomic<std::size_t> largest_body{0};  // bytes, of the largest request body that reached the handler
};

// The resident set size of this process (the host side: the harness, the bridge and the shell's loop), in KiB.
[[nodiscard]] std::size_t resident_kib();

struct MemorySnapshot {
  std::size_t resident_kib = 0;
  std::size_t heap_in_use_kib = 0;  // what the program's allocations hold, whatever the allocator keeps cached
};
// Hands freed heap back to the system first, so that what is left is memory the program still holds (and what
// the allocator keeps anyway: a thread's heap keeps its top part once huge blocks have raised its thresholds).
[[nodiscard]] MemorySnapshot memory_snapshot();

// Samples this process's resident memory from its construction until stop(), which returns the peak.
class PeakSampler {
 public:
  PeakSampler();
  std::size_t stop();

 private:
  std::atomic<std::size_t> peak_{0};
  std::jthread thread_;
};

struct ProductBridgeOptions {
  // Test-only user data folder (kept after the run); default: a fresh one the harness removes.
  std::optional<std::filesystem::path> user_data_dir;
  // Holds back the bridge's web messages while it returns true (a slow delivery); see release_held_messages.
  std::function<bool()> hold_messages;
  // Holds back the answers of the request scheme while it returns true; see release_held_answers.
  std::function<bool()> hold_answers;
};

class ProductBridgeTest : public BrowserTest {
  // The application's own parts, declared first: the members below refer to them.
  std::shared_ptr<const startup::ApplicationContext> context_;
  std::optional<startup::BridgeKeyAndScripts> key_and_scripts_;

 protected:
  ProductBridgeTest();
  void TearDown() override;

  // Use as ASSERT_NO_FATAL_FAILURE(start_product(...)).
  void start_product(DashboardSite site, ProductBridgeOptions options = {});

  // Hands the held web messages to the bridge (returns their texts) / the held answers to the shell (returns how
  // many).
  std::vector<std::string> release_held_messages();
  std::size_t release_held_answers();

  // Evaluates with a long timeout; fails the test on an evaluation error.
  Json eval_long(const std::string& script, std::chrono::milliseconds timeout = std::chrono::minutes(5));

  // Prints the figures ("[ memory ] <what>: ...") for scripts/bench, which reports them against the goals; a
  // functional test asserts none, since another process's load or a sanitizer's quarantine moves them.
  void report_memory(const std::string& what, MemorySnapshot baseline, std::size_t peak_kib);

  [[nodiscard]] std::string key_text() const { return std::string(key_.text_for_page_scripts()); }

  const host::BridgeKey& key_;                      // the run's
  const permissions::CommandAuthority& authority_;  // the context's
  std::shared_ptr<const assets::AssetTable> assets_;
  std::shared_ptr<host::PageBridge> bridge_;
  nolva::testing::SpawnOnlyLoop loop_;  // the product's handlers run outside the shell's loop
  SchemeCounts ipc_;
  SchemeCounts local_;
  std::atomic<std::size_t> messages_{0};

 private:
  struct Held;
  std::shared_ptr<Held> held_;
};

// A page script that records every console warning and error of the document in window.__console, installed by
// the page itself so that it also records what happens after a reload.
extern const char* const kConsoleRecorder;

}  // namespace nolva::browser_test
