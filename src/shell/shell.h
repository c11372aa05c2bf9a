// The program: module start-ups, resources, the menus, shutdown.
#pragma once

// Runs the whole program on the machine as it is booted; returns the exit code.
int RunProgram();
