/*
 * Checks how build_context_on_worker turns a ContextSteps record into a context. The tests start
 * from the product's steps and replace some of them with lambdas that note what they see and then
 * run the product's code. The first test looks at the thread the steps run on, the second at their
 * order and at the finished context. The lambdas write to the test's locals through references,
 * and the test reads these once the call has returned.
 */
#include "src/context_builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/thread_description.hpp"
#include "tests/unit/system/thread_probe.hpp"

namespace nolva::startup {
namespace {

struct WorkerSeen {
  std::string report_name;
  std::string system_name;
  std::size_t stack_reservation = 0;
  test::ThreadExitProbe exit_probe;
};

TEST(ContextBuilder, BuildsOnItsOwnDescribedWorkerWithAn8MiBReservationThatEndsAfterwards) {
  WorkerSeen seen;
  auto steps = product_context_steps();
  steps.settings = [&seen] {
    seen.report_name = std::string(system::current_thread_description());
    seen.system_name = test::os_thread_description();
    seen.stack_reservation = test::stack_reservation();
    // Has to run inside the step: the probe remembers the calling thread, which here is the
    // worker.
    seen.exit_probe.take_current();
    return config::build_application_settings();
  };
  const auto context = build_context_on_worker(steps);
  ASSERT_NE(context, nullptr);

  EXPECT_EQ(seen.report_name, "generated context creation");
#ifdef _WIN32
  EXPECT_EQ(seen.system_name, "generated context creation");
#else
  EXPECT_EQ(seen.system_name, "generated conte");  // what fits into the kernel's 15 bytes
#endif
  EXPECT_GE(seen.stack_reservation, std::size_t{8} << 20);
  // 8 MiB are 8388608 bytes; with 65536 bytes of room for a guard page, up to 8454144 pass.
  EXPECT_LE(seen.stack_reservation, (std::size_t{8} << 20) + 64 * 1024);
  // On Linux an unset probe holds id 0, and /proc/self/task/0 does not exist, so ended() would be
  // true without this check.
  ASSERT_TRUE(seen.exit_probe.taken());
  EXPECT_TRUE(seen.exit_probe.ended()) << "the worker still exists after the context was handed over";
  EXPECT_EQ(system::current_thread_description(), "main");
}

TEST(ContextBuilder, RunsTheStepsInOrderAndKeepsWhatTheyMade) {
  std::vector<std::string> order;
  const auto product = product_context_steps();
  // The wrappers below call product, not steps; one that called its own slot in steps would
  // recurse without end.
  ContextSteps steps = product;
  steps.settings = [&] { return order.push_back("settings"), product.settings(); };
  steps.asset_table = [&] { return order.push_back("assets"), product.asset_table(); };
  steps.package_identity = [&] { return order.push_back("identity"), product.package_identity(); };
  steps.permission_catalogue = [&] { return order.push_back("catalogue"), product.permission_catalogue(); };
  steps.command_authority = [&](permissions::PermissionCatalogue catalogue) {
    return order.push_back("authority"), product.command_authority(std::move(catalogue));
  };
  // Without the explicit reference type the lambda would return a copy, and the address comparison
  // at the end needs the original icon.
  steps.default_window_icon = [&]() -> const config::IconImage& {
    return order.push_back("icon"), product.default_window_icon();
  };

  const auto context = build_context_on_worker(steps);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(order, (std::vector<std::string>{"settings", "assets", "identity", "catalogue", "authority", "icon"}));

  ASSERT_EQ(context->settings.windows.size(), 1u);
  EXPECT_EQ(context->settings.windows.front().label, "main");
  EXPECT_TRUE(context->asset_table.get("/index.html").has_value());
  EXPECT_EQ(context->package_identity.name, "Nolva");
  EXPECT_EQ(context->package_identity.version.to_string(), "0.1.0");
  EXPECT_TRUE(context->permission_catalogue().modules.contains("core:window"));
  EXPECT_EQ(context->default_window_icon.width, 32u);
  EXPECT_EQ(context->default_window_icon.height, 32u);
  // 32 x 32 pixels with four entries each make 4096.
  EXPECT_EQ(context->default_window_icon.pixels.size(), 4096u);
  // The icon is referenced where it lies, not copied.
  EXPECT_EQ(&context->default_window_icon, &product.default_window_icon());
}

}  // namespace
}  // namespace nolva::startup
