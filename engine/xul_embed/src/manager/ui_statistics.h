#pragma once

// Work the user interface did since the process started, for benchmarks
// and tests that check that unchanged frames cost nothing.
struct Ui_statistics
{
    long layouts = 0;      // documents laid out (after loading, resizing or a change)
    long rebuilds = 0;     // documents built again from their source
    long paints = 0;       // window areas cleared and drawn
    long uploads = 0;      // texture rows sent to the device

    static Ui_statistics& get();
};
