#pragma once

// Before the application object: the web engine shares OpenGL contexts with the widgets, and
// its sandbox cannot start for the root user, so only there it is switched off.
namespace Web {
void prepareWebEngine();
}
