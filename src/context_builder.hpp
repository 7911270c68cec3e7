#pragma once

// Builds the application context on a worker thread with an 8 MiB stack reservation, described
// "generated context creation", and waits for it. Every failure ends the process through the fatal path: a
// failing step from the worker thread, a thread that cannot be created or joined from the calling thread.

#include <functional>
#include <memory>
#include <string_view>

#include "platform/base/expected.hpp"
#include "platform/system/thread.hpp"
#include "src/application_context.hpp"

namespace nolva::startup {

inline constexpr std::string_view kContextThreadDescription = "generated context creation";
inline constexpr std::size_t kContextThreadStackReservation = 8u << 20;  // 8 MiB

// The parts of the context, each made by one step, run in this order.
struct ContextSteps {
  std::function<Expected<config::ApplicationSettings>()> settings;
  std::function<Expected<assets::AssetTable>()> asset_table;
  std::function<Expected<config::PackageIdentity>()> package_identity;
  std::function<Expected<permissions::PermissionCatalogue>()> permission_catalogue;
  std::function<Expected<permissions::CommandAuthority>(permissions::PermissionCatalogue)> command_authority;
  std::function<const config::IconImage&()> default_window_icon;
};

// The product's steps: every part from the constants compiled into the program.
ContextSteps product_context_steps();

// How the worker is started and waited for; the system's threads in the product.
struct WorkerThreads {
  std::function<Expected<system::Thread>(system::Thread::Options, std::function<void()>)> start = system::Thread::start;
  std::function<Expected<void>(system::Thread&)> join = [](system::Thread& thread) { return thread.join(); };
};

// Runs the steps on the calling thread; a failing step is fatal there.
std::unique_ptr<const ApplicationContext> build_context(const ContextSteps& steps);

// Runs build_context on the worker and returns its result once the worker has ended.
std::unique_ptr<const ApplicationContext> build_context_on_worker(const ContextSteps& steps,
                                                                  const WorkerThreads& threads = {});

}  // namespace nolva::startup
