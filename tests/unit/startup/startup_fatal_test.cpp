// Each start-up failure that can be forced ends the process with one report (thread, source position, message)
// on standard error, and never with an orderly small exit code.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/unit/startup/child_process.hpp"

namespace nolva::startup {
namespace {

#ifdef _WIN32
const std::string kProbe = test::own_folder() + "startup_fatal_probe.exe";
#else
const std::string kProbe = test::own_folder() + "startup_fatal_probe";
#endif

struct FatalCase {
  std::string scenario;
  std::string thread;
  std::string file;     // the source position's file
  std::string message;  // the whole message
};

const std::vector<FatalCase> kCases = {
    {"create-key-and-scripts", "main", "src/startup.cpp",
     "unable to draw the bridge key: getrandom failed: Function not implemented (os error 38)"},
    {"thread-create", "main", "src/context_builder.cpp",
     "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)"},
    {"thread-join", "main", "src/context_builder.cpp", "failed to join on thread: Invalid argument (os error 22)"},
    {"settings", "generated context creation", "src/context_builder.cpp",
     "the dashboard address https://exa mple.com/dashboard/agents does not parse: "},
    {"package-identity", "generated context creation", "src/context_builder.cpp",
     "package version \"0.1\" is not a semantic version: expected major.minor.patch"},
    {"out-of-memory", "generated context creation", "src/context_builder.cpp", "out of memory"},
    {"run", "main", "src/startup.cpp", "error while running Nolva: the event loop could not be created"},
    {"window", "main", "src/run_application.cpp", "Failed to setup app: runtime error: failed to create window"},
    {"webview", "main", "src/open_window.cpp",
     "Failed to setup app: runtime error: Could not find the webview runtime, make sure it is installed"},
    {"data-folder", "main", "src/run_application.cpp",
     "Failed to setup app: the data folder /home/user/.local/share/nolva cannot be written: Read-only file system"},
    {"webview-lost", "main", "src/open_window.cpp",
     "error while running Nolva: the browser process ended and could not be started again"},
};

TEST(StartupFatalPath, EachFailureEndsWithOneReportAndNoOrderlyExit) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.scenario);
    const auto outcome = test::run_child(kProbe, {c.scenario});
    ASSERT_TRUE(outcome.started) << kProbe;

    // One line: Nolva fatal error [thread "<thread>", <file>:<line>]: <message>
    const std::string head = "Nolva fatal error [thread \"" + c.thread + "\", " + c.file + ":";
    ASSERT_TRUE(outcome.err.starts_with(head)) << outcome.err;
    const auto position_end = outcome.err.find("]: ", head.size());
    ASSERT_NE(position_end, std::string::npos) << outcome.err;
    const std::string line_number = outcome.err.substr(head.size(), position_end - head.size());
    EXPECT_FALSE(line_number.empty());
    EXPECT_EQ(line_number.find_first_not_of("0123456789"), std::string::npos) << line_number;
    const std::string message = outcome.err.substr(position_end + 3);
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.back(), '\n');
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "more than one line: " << outcome.err;
    if (c.message.back() == ' ') {
      EXPECT_TRUE(message.starts_with(c.message)) << message;  // the URL parser's own reason follows
    } else {
      EXPECT_EQ(message, c.message + "\n");
    }

#ifdef _WIN32
    EXPECT_EQ(outcome.windows_status, 0xC0000409ul);
#else
    EXPECT_FALSE(outcome.exited) << "exit code " << outcome.exit_code;
    EXPECT_EQ(outcome.signal, SIGABRT);
#endif
  }
}

TEST(StartupFatalPath, AWebViewFailureDestroysItsWindowFirst) {
  const auto outcome = test::run_child(kProbe, {"webview"});
  ASSERT_TRUE(outcome.started);
  EXPECT_EQ(outcome.out, "run\nclaim_data_folder main\ncreate_window main\ncreate_webview main main\ndestroy main\n");
}

TEST(StartupFatalPath, AnUnusableDataFolderEndsTheRunBeforeAnyWindowAndALostWebViewDestroysItsWindow) {
  auto outcome = test::run_child(kProbe, {"data-folder"});
  ASSERT_TRUE(outcome.started);
  EXPECT_EQ(outcome.out, "run\nclaim_data_folder main\n");
  outcome = test::run_child(kProbe, {"webview-lost"});
  ASSERT_TRUE(outcome.started);
  EXPECT_EQ(outcome.out, "run\nclaim_data_folder main\ncreate_window main\ncreate_webview main main\ndestroy main\n");
}

TEST(StartupFatalPath, EndsWithZeroAndNoReportWhenTheLoopEndsWithoutAFailure) {
  // A shell that returns success, and a window closed while its web view was still being created (the creation
  // then never completes): neither is a failure.
  for (const char* scenario : {"success", "closed-during-creation"}) {
    SCOPED_TRACE(scenario);
    const auto outcome = test::run_child(kProbe, {scenario});
    ASSERT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "run\nclaim_data_folder main\ncreate_window main\ncreate_webview main main\nloop ended\n");
  }
}

TEST(StartupFatalPath, ADataFolderHeldByAnotherRunEndsThisOneWithZeroBeforeAnyWindow) {
  const auto outcome = test::run_child(kProbe, {"data-folder-held"});
  ASSERT_TRUE(outcome.started);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, "run\nclaim_data_folder main\nexit 0\nloop ended\n");
}

}  // namespace
}  // namespace nolva::startup
