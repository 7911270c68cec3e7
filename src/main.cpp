// The entry function. A windowed program on Windows (GUI subsystem, no console); it takes no arguments and reads
// no environment of its own.

#include "src/startup.hpp"

int main() {
  nolva::startup::StartupParts parts;
  parts.make_shell = nolva::shell::make_window_shell;
  return nolva::startup::run_startup(parts);
}
