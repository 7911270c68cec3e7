#include "src/context_builder.hpp"

#include <new>
#include <source_location>
#include <string>

#include "platform/system/fatal.hpp"

namespace nolva::startup {
namespace {

// Runs one step: its value, or the fatal report with the step's own message and the position of the step's call.
// Running out of memory inside a step is that step's failure too.
template <class Step>
auto value_or_fatal(Step&& step, const std::source_location& where = std::source_location::current()) {
  try {
    auto result = step();
    if (!result) system::fatal(result.error().message, where);
    return std::move(*result);
  } catch (const std::bad_alloc&) {
    system::fatal("out of memory", where);
  }
}

}  // namespace

std::unique_ptr<const ApplicationContext> build_context(const ContextSteps& steps) {
  auto settings = value_or_fatal(steps.settings);
  auto asset_table = value_or_fatal(steps.asset_table);
  auto package_identity = value_or_fatal(steps.package_identity);
  auto catalogue = value_or_fatal(steps.permission_catalogue);
  auto command_authority = value_or_fatal([&] { return steps.command_authority(std::move(catalogue)); });
  const config::IconImage& default_window_icon = steps.default_window_icon();
  // Built in place: the parts move in once and stay where they are for the rest of the run.
  return std::make_unique<const ApplicationContext>(std::move(settings), std::move(asset_table),
                                                    std::move(package_identity), std::move(command_authority),
                                                    default_window_icon);
}

std::unique_ptr<const ApplicationContext> build_context_on_worker(const ContextSteps& steps,
                                                                  const WorkerThreads& threads) {
  // The one place the two threads share: written once by the worker, read once here after the join.
  std::unique_ptr<const ApplicationContext> result;
  auto worker =
      threads.start(system::Thread::Options{std::string(kContextThreadDescription), kContextThreadStackReservation},
                    [&] { result = build_context(steps); });
  if (!worker) system::fatal("unable to create thread with 8MiB stack: " + worker.error().message);
  if (auto joined = threads.join(*worker); !joined) {
    system::fatal("failed to join on thread: " + joined.error().message);
  }
  return result;
}

}  // namespace nolva::startup
