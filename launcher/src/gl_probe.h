#pragma once

#include "launch_checks.h"

// Makes, in a child process, a hidden window with an OpenGL 3.3 core,
// forward-compatible context of the engine's attributes (depth 24, stencil
// 8). A child that crashes, or takes longer than `timeout_seconds`, fails
// the probe; the launcher itself never loads the driver.
Gl_probe_result probe_gl(int timeout_seconds = 5);
