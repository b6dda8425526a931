#pragma once

#include <functional>

// SIGTERM and SIGINT end the program the way its exit button does: the handler only wakes
// the event loop, which then runs `quit` on the UI thread.
void InstallQuitSignals(std::function<void()> quit);
