/*
 * Opens the product's window on a test page and puts wrappers between the shell and the product's
 * handlers. start_product lets startup::open_window fill the view's spec, then the customise hook
 * swaps in wrappers that count traffic and can park POST answers and web messages in the shared
 * Held store. The release methods swap that store out under its mutex and deliver after unlocking.
 * The memory helpers read this process's figures for printed reports.
 */
#include "tests/support/product_bridge_fixture.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <vector>

#include "assets/local_scheme.hpp"
#include "host/bridge_installation.hpp"
#include "src/context_builder.hpp"
#include "src/open_window.hpp"

namespace nolva::browser_test {

// The bound original runs after the recording, so the output still reaches the console.
// console.warn('a', 1) is stored as "warn: a 1".
const char* const kConsoleRecorder = R"JS(<script>
  window.__console = [];
  for (const level of ['warn', 'error']) {
    const original = console[level].bind(console);
    console[level] = (...parts) => { window.__console.push(level + ': ' + parts.join(' ')); original(...parts); };
  }
</script>)JS";

std::size_t resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind with position 0 can match only at the start, so this is a prefix test. From "VmRSS:
    // 5120 kB", stoul skips the blanks and stops at the unit, giving 5120.
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
  }
  // Zero means that no figure was found.
  return 0;
}

MemorySnapshot memory_snapshot() {
  ::malloc_trim(0);
  const struct mallinfo2 heap = ::mallinfo2();
  // Large blocks that malloc maps separately are counted in hblkhd and not in uordblks, so the sum
  // is needed. Both are bytes, hence the division.
  return {resident_kib(), (heap.uordblks + heap.hblkhd) / 1024};
}

// The thread may start at once because peak_ is declared, and so initialised, before thread_. A
// peak shorter than the 20 ms pause can be missed.
PeakSampler::PeakSampler()
    : thread_([this](std::stop_token stop) {
        while (!stop.stop_requested()) {
          peak_.store(std::max(peak_.load(), resident_kib()));
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }) {}

std::size_t PeakSampler::stop() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  // A last reading after the join catches growth since the final sample.
  return std::max(peak_.load(), resident_kib());
}

struct ProductBridgeTest::Held {
  struct Message {
    shell::WebViewRef webview;
    std::string source;
    std::string text;
  };
  struct Answer {
    std::shared_ptr<shell::Responder> respond;
    shell::WebResponse response;
  };
  std::mutex mutex;
  std::vector<Message> messages;
  std::vector<Answer> answers;
};

// assets_ uses shared_ptr's aliasing constructor: it points at the table inside the context but
// shares ownership of the whole context, which keeps the table alive.
ProductBridgeTest::ProductBridgeTest()
    : context_(startup::build_context_on_worker(startup::product_context_steps())),
      key_and_scripts_(startup::BridgeKeyAndScripts::create_default().value()),
      key_(key_and_scripts_->bridge_key()),
      authority_(context_->command_authority),
      assets_(context_, &context_->asset_table),
      held_(std::make_shared<Held>()) {}

// The pool is joined while the bridge, the counters and the context still exist, since the members
// are destroyed later.
void ProductBridgeTest::TearDown() {
  harness_.stop();
  loop_.stop();
}

namespace {

// Counts each request and each answer of a scheme; the answer still reaches the shell exactly as given.
shell::SchemeHandler counted(shell::SchemeHandler inner, SchemeCounts& counts, std::function<bool()> hold = {},
                             std::function<void(std::shared_ptr<shell::Responder>, shell::WebResponse)> keep = {}) {
  // counts is captured by reference and must outlive the handler. A non-empty hold needs a
  // non-empty keep, which is called without a check.
  return [inner = std::move(inner), &counts, hold = std::move(hold), keep = std::move(keep)](
             const shell::WebViewRef& webview, shell::WebRequest request, shell::Responder respond) {
    counts.requests.fetch_add(1);
    if (request.method == "POST") counts.posts.fetch_add(1);
    for (auto largest = counts.largest_body.load(); request.body.size() > largest;) {
      // A failed exchange reloads largest and the loop tests again. With a body of 10 over a
      // stored 4, another thread storing 12 first ends the loop and 12 stays.
      if (counts.largest_body.compare_exchange_weak(largest, request.body.size())) break;
    }
    auto deliver = std::make_shared<shell::Responder>(std::move(respond));
    // Only answers to requests proper are held back; a held preflight would keep the request from being sent.
    const bool holdable = request.method == "POST";
    inner(webview, std::move(request),
          shell::Responder([&counts, deliver, hold, keep, holdable](shell::WebResponse response) {
            // Counted before the hold test, so a parked answer is already in the total and its
            // release adds nothing.
            counts.answers.fetch_add(1);
            if (holdable && hold && hold()) return keep(deliver, std::move(response));
            (*deliver)(std::move(response));
          }));
  };
}

// Counts the requests a scheme's screen drops before they reach its handler.
shell::SchemeScreen counted(shell::SchemeScreen inner, SchemeCounts& counts) {
  // An empty screen stays empty; a wrapper around it would look like a real screen and fail when
  // called.
  if (!inner) return inner;
  // A request that passes is left to the handler's wrapper to count, which avoids counting it
  // twice. A dropped one raises requests but not answers.
  return [inner = std::move(inner), &counts](const shell::WebRequest& head) {
    if (inner(head)) return true;
    counts.requests.fetch_add(1);
    if (head.method == "POST") counts.posts.fetch_add(1);
    return false;
  };
}

}  // namespace

void ProductBridgeTest::start_product(DashboardSite site, ProductBridgeOptions options) {
  // Made before the harness starts, because the open callback passes bridge_ on. The settings must
  // list at least one window for front().
  bridge_ = startup::make_application_bridge(*key_and_scripts_, *context_);

  HarnessOptions harness_options;
  harness_options.site = std::move(site);
  harness_options.user_data_dir = std::move(options.user_data_dir);
  harness_options.open = [this](shell::WindowShell& shell, shell::EventLoop& loop, HarnessOptions::Opened on_open) {
    return startup::open_window(shell, loop, *key_and_scripts_, *context_, context_->settings.windows.front(), bridge_,
                                [on_open](startup::OpenedWindow opened) { on_open(opened.window, opened.webview); });
  };
  // On the way to the shell, after the product has put its schemes and message handler in.
  harness_options.customise = [this, hold_messages = options.hold_messages,
                               hold_answers = options.hold_answers](shell::WebViewSpec& view_spec) {
    auto held = held_;
    for (auto& scheme : view_spec.schemes) {
      if (scheme.name == host::kRequestSchemeName) {
        scheme.handler = counted(std::move(scheme.handler), ipc_, hold_answers,
                                 [held](std::shared_ptr<shell::Responder> respond, shell::WebResponse response) {
                                   std::lock_guard lock(held->mutex);
                                   held->answers.push_back({std::move(respond), std::move(response)});
                                 });
        scheme.screen = counted(std::move(scheme.screen), ipc_);
      } else if (scheme.name == assets::kLocalSchemeName) {
        scheme.handler = counted(std::move(scheme.handler), local_);
      }
    }
    // The old handler is moved into the capture before the assignment replaces it.
    view_spec.on_message = [this, held, hold_messages, inner = std::move(view_spec.on_message)](
                               const shell::WebViewRef& webview, const std::string& source, const std::string& text) {
      messages_.fetch_add(1);
      if (hold_messages && hold_messages()) {
        std::lock_guard lock(held->mutex);
        held->messages.push_back({webview, source, text});
        return;
      }
      inner(webview, source, text);
    };
  };
  const auto started = harness_.start(std::move(harness_options));
  ASSERT_TRUE(started) << started.error().message;
}

std::vector<std::string> ProductBridgeTest::release_held_messages() {
  std::vector<Held::Message> messages;
  {
    // The lock covers just the swap, so a message parked during delivery cannot deadlock and waits
    // for the next call.
    std::lock_guard lock(held_->mutex);
    messages.swap(held_->messages);
  }
  std::vector<std::string> texts;
  for (const auto& message : messages) {
    // Going straight to the bridge bypasses the wrapper, so the message is neither counted again
    // nor parked again.
    bridge_->handle_message(message.webview, message.source, message.text);
    texts.push_back(message.text);
  }
  return texts;
}

std::size_t ProductBridgeTest::release_held_answers() {
  std::vector<Held::Answer> answers;
  {
    std::lock_guard lock(held_->mutex);
    answers.swap(held_->answers);
  }
  for (auto& answer : answers) (*answer.respond)(std::move(answer.response));
  return answers.size();
}

void ProductBridgeTest::report_memory(const std::string& what, MemorySnapshot baseline, std::size_t peak_kib) {
  // Must be read first, since memory_snapshot trims the heap.
  const std::size_t untrimmed = resident_kib();
  const MemorySnapshot after = memory_snapshot();
  std::printf(
      "[ memory ] %s: baseline %zu KiB, peak %zu KiB, after %zu KiB (%zu KiB before trimming the heap); "
      "heap in use %zu KiB before, %zu KiB after\n",
      what.c_str(), baseline.resident_kib, peak_kib, after.resident_kib, untrimmed, baseline.heap_in_use_kib,
      after.heap_in_use_kib);
  std::fflush(stdout);
}

Json ProductBridgeTest::eval_long(const std::string& script, std::chrono::milliseconds timeout) {
  auto value = harness_.evaluate(script, timeout);
  // EXPECT rather than ASSERT, which cannot be used in a function returning a value. After a
  // failure the caller gets a default Json.
  EXPECT_TRUE(value) << script.substr(0, 400) << "\n -> " << value.error().message;
  return value ? *value : Json();
}

}  // namespace nolva::browser_test
