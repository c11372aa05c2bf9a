// The player's program. Until the window lands it runs on the headless machine.
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "shell/shell.h"

extern char** environ;

int main(int argc, char** argv) {
  machine::PowerOn();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  machine::SetEnvironment(env);
  machine::SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  headless::Options options;
  options.stopAtScriptEnd = false;
  headless::Start(headless::Script{}, options);
  try {
    return RunProgram();
  } catch (const machine::MachineStop& stop) {
    return stop.status;
  }
}
