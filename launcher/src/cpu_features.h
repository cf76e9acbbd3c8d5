#pragma once

// Whether the processor runs what this build is compiled for: SSE2 on
// x86-64 (the engine's four-lane code uses it), ASIMD on aarch64.
bool processor_has_baseline();
