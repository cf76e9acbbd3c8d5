#pragma once

#include <string>
#include <vector>

// What the OpenGL probe found: whether an OpenGL 3.3 core context could be
// made as the engine makes it, and the shared libraries that took part
// (what a remembered pass depends on).
struct Gl_probe_result
{
    bool passed = false;
    std::vector<std::string> libraries;
    // Why it failed: the driver's message, a crash, a hang.
    std::string problem;
};

// The launcher's checks, each one replaceable (the tests drive the decision
// with made-up answers).
class Launch_steps
{
public:
    virtual ~Launch_steps() = default;
    // The processor has what the build's baseline needs (SSE2, or ASIMD).
    virtual bool processor_supported() = 0;
    // An earlier probe passed under the same OpenGL environment and
    // libraries.
    virtual bool remembered_pass() = 0;
    virtual Gl_probe_result probe_gl() = 0;
    virtual void remember_pass(const Gl_probe_result& result) = 0;
};

// The decision: start the game, or a message for the player.
struct Launch_decision
{
    bool start = false;
    std::string message;
    std::string caption;
    // Why, for the console: the probe's problem.
    std::string detail;
};

extern const char* const k_processor_message;
extern const char* const k_processor_caption;
extern const char* const k_gl_message;
extern const char* const k_gl_caption;

// The processor first, then OpenGL: a remembered pass, else the probe,
// whose pass is remembered.
Launch_decision decide_launch(Launch_steps& steps);

// The symbol search path the game's crash helper uses: the installation's
// debug folder, then the search path set before.
std::string debug_search_path(const std::string& install_folder, const char* previous);
