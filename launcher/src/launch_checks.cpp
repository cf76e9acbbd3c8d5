/*
 * Decides from the replaceable launch steps whether the game may start, and builds the symbol
 * search path handed to the game's crash helper.
 */
#include "launch_checks.h"

const char* const k_processor_message = "Processor doesn't support SSE2. SSE2 support required.";
const char* const k_processor_caption = "SSE2 support required";
const char* const k_gl_message = "OpenGL 3.3 required.";
const char* const k_gl_caption = "OpenGL 3.3 required";

Launch_decision decide_launch(Launch_steps& steps)
{
    Launch_decision decision;
    if (!steps.processor_supported())
    {
        decision.message = k_processor_message;
        decision.caption = k_processor_caption;
        return decision;
    }
    // A remembered pass skips the probe; only a fresh pass reaches remember_pass, so a failed
    // probe is never stored.
    if (!steps.remembered_pass())
    {
        const Gl_probe_result probe = steps.probe_gl();
        if (!probe.passed)
        {
            decision.message = k_gl_message;
            decision.caption = k_gl_caption;
            decision.detail = probe.problem;
            return decision;
        }
        steps.remember_pass(probe);
    }
    decision.start = true;
    return decision;
}

std::string debug_search_path(const std::string& install_folder, const char* previous)
{
    const std::string own = install_folder + "/lib/debug";
    // A null or empty previous path gives the folder alone, with no trailing colon.
    return previous && *previous ? own + ":" + previous : own;
}
