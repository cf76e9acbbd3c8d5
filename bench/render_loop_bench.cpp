// The engine's frame loop against a bare SDL + OpenGL loop, in one process
// and one 1024 x 768 window: the bare loop only polls events, clears and
// presents; the engine's frame is the game hub's pass (its events, the
// "idle" dispatch) drawing one textured quad through an effect, and the same
// without the quad (the empty frame). Rounds alternate so that both see the
// same machine; the best round of each counts.
//
//   build/bin/bench_render_loop [seconds per phase, default 1.5] [rounds, default 3]
//
// Run it with a window system (a display, or Xvfb:
//   xvfb-run -a -s "-screen 0 1280x720x24" build/bin/bench_render_loop);
// there presenting puts each frame on the screen. SDL's off-screen driver
// presents nothing, so its bare frames cost next to nothing and the ratio
// then only shows the engine's per-frame bookkeeping.

#include "core/system_info.h"
#include "device/render_context.h"
#include "filesystem_provider.h"
#include "hub/game_hub.h"
#include "pictures/dds_image.h"
#include "resources.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const k_effect = R"(
mat4 placement = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};
sampler2D picture { filter = linear; mip_filter = none; address = clamp; };
glsl vertex vs
{
    in vec2 a_position;
    in vec2 a_texcoord0;
    out vec2 uv;
    void main() { uv = a_texcoord0; gl_Position = placement * vec4(a_position, 0.5, 1.0); }
}
glsl fragment fs
{
    in vec2 uv;
    out vec4 colour;
    void main() { colour = texture(picture, uv); }
}
technique quad { pass p { vertex = vs; fragment = fs; cull = none; depth_test = false; } }
)";

// Builds a 256 x 256 A8R8G8B8 DDS with one surface and no mip levels. The surface points into the
// local texels vector, so it must be encoded before the function returns.
std::string make_texture()
{
    Dds_image image;
    image.format = Pixel_format::A8R8G8B8;
    image.width = image.height = 256;
    std::vector<uint8_t> texels(256 * 256 * 4);
    // Each byte is filled from its index, so the texture is the same on every run and is not one
    // flat colour.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(i * 13 / 7);
    Dds_surface surface;
    surface.data = texels.data();
    surface.size = texels.size();
    image.surfaces.push_back(surface);
    return encode_dds(image);
}

double bare_loop(SDL_Window* window, double seconds)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 1024, 768);
    long frames = 0;
    const Clock::time_point start = Clock::now();
    // Converts the double count of seconds to the clock's own duration. For example, 1.5 becomes
    // 1.5 s of steady_clock ticks.
    const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end)
    {
        SDL_Event event;
        while (SDL_PollEvent(&event))
        {
        }
        glClearColor(0.125f, 0.125f, 0.125f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
        ++frames;
    }
    // Divides by the time actually elapsed, not by the requested seconds, because the last frame
    // can run past the end.
    return double(frames) / std::chrono::duration<double>(Clock::now() - start).count();
}

enum class Phase
{
    WARM_UP,
    BARE,
    ENGINE_QUAD,
    ENGINE_EMPTY
};

// Listens for the hub's "idle": each call is one engine frame, except in a
// bare phase, which runs the bare loop in the same window until its time is
// up. Quits after the last phase.
class Bench_driver : public Event_listener
{
public:
    // Builds the phase list: one warm-up, then BARE, ENGINE_QUAD and ENGINE_EMPTY once per round.
    // With 3 rounds that is 10 phases. Timing of the warm-up starts here, at construction, not at
    // the first idle.
    Bench_driver(Game_hub& hub, Effect& effect, Texture& texture, double seconds, int rounds)
        : m_hub(hub), m_context(*hub.get_render_context()), m_effect(effect), m_seconds(seconds)
    {
        // Each vertex is two float pairs at offsets 0 and 8, 16 bytes in all. This matches the
        // four floats per vertex that draw_frame writes.
        const Vertex_element elements[] = {
            {0, 0, Render_context::VET_FLOAT2, Render_context::VEA_POSITION, 0},
            {0, 8, Render_context::VET_FLOAT2, Render_context::VEA_TEXCOORD, 0},
        };
        m_context.register_vertex_type("bench_quad", elements, 2);
        m_type = m_context.get_vertex_type("bench_quad");
        m_effect.set_texture(m_effect.get_parameter_index("picture"), &texture);
        m_phases.push_back(Phase::WARM_UP);
        for (int round = 0; round < rounds; ++round)
            for (Phase phase : {Phase::BARE, Phase::ENGINE_QUAD, Phase::ENGINE_EMPTY})
                m_phases.push_back(phase);
        start_phase();
    }

    void handle_event(Event&) override
    {
        // A bare phase runs its whole timed loop inside this one idle call. The engine's loop is
        // held up meanwhile, and the m_start set for that phase goes unused.
        if (m_phases[m_phase] == Phase::BARE)
        {
            m_best[int(Phase::BARE)] = std::max(m_best[int(Phase::BARE)],
                                                bare_loop(static_cast<SDL_Window*>(m_context.get_window()), m_seconds));
            next_phase();
            return;
        }
        // The warm-up draws the quad as well, so it also performs the first upload of the texture
        // and program.
        draw_frame(m_phases[m_phase] != Phase::ENGINE_EMPTY);
        ++m_frames;
        const Clock::time_point now = Clock::now();
        // A phase ends on the first frame that finishes at or after m_end. Its rate is frames
        // divided by the real elapsed time.
        if (now < m_end)
            return;
        const double fps = double(m_frames) / std::chrono::duration<double>(now - m_start).count();
        // Only the best rate across rounds is kept for each phase. The warm-up's rate is stored
        // but never printed.
        m_best[int(m_phases[m_phase])] = std::max(m_best[int(m_phases[m_phase])], fps);
        next_phase();
    }

    double best(Phase phase) const { return m_best[int(phase)]; }

private:
    void start_phase()
    {
        m_frames = 0;
        m_start = Clock::now();
        // The warm-up lasts a fixed 0.3 s. Every other phase lasts the configured number of
        // seconds.
        const double seconds = m_phases[m_phase] == Phase::WARM_UP ? 0.3 : m_seconds;
        m_end = m_start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

    void next_phase()
    {
        // After the last phase the index goes back to 0 rather than past the end. That keeps
        // m_phases[m_phase] valid if another idle arrives before the hub stops.
        if (++m_phase == m_phases.size())
        {
            m_phase = 0;
            m_hub.quit();
            return;
        }
        start_phase();
    }

    void draw_frame(bool quad)
    {
        m_context.begin_render();
        m_context.clear_render_target(0xff202020);
        if (quad)
        {
            // 256 x 256 pixels in the middle of the window.
            const float w = 256.0f / float(m_context.get_width()), h = 256.0f / float(m_context.get_height());
            // The four vertices, as (x, y, u, v), run top-left, top-right, bottom-left,
            // bottom-right. Drawn as a triangle strip, they make the two triangles of the quad.
            const float v[] = {-w, h, 0, 0, w, h, 1, 0, -w, -h, 0, 1, w, -h, 1, 1};
            float* vertices = static_cast<float*>(m_context.lock_vertices(m_type, 16, 4));
            std::copy(std::begin(v), std::end(v), vertices);
            m_context.unlock_vertices();
            // begin returns the technique's pass count. The effect defines a single pass, so this
            // loop runs once.
            const int passes = m_effect.begin();
            for (int pass = 0; pass < passes; ++pass)
            {
                m_effect.begin_pass(pass);
                m_context.draw_dynamic(Render_context::DPT_TRIANGLESTRIP, 2);
                m_effect.end_pass();
            }
            m_effect.end();
        }
        m_context.end_render();
    }

    Game_hub& m_hub;
    Render_context& m_context;
    Effect& m_effect;
    Vertex_type m_type = nullptr;
    double m_seconds;
    std::vector<Phase> m_phases;
    size_t m_phase = 0;
    long m_frames = 0;
    Clock::time_point m_start;
    Clock::time_point m_end;
    // Indexed by the Phase value as an int. There are four entries, one for each enum value.
    double m_best[4] = {0, 0, 0, 0};
};

void write_file(const std::string& path, const std::string& content)
{
    // The search for '/' starts at index 1, so the leading slash does not yield mkdir(""). For
    // example, "/tmp/x/home/a.conf" makes "/tmp", "/tmp/x" and "/tmp/x/home". Errors, such as a
    // folder that already exists, are ignored.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    System_info::write_file(path, content);
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.5;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;

    // mkdtemp replaces the XXXXXX in this array in place, so the array must be writable.
    char folder_pattern[] = "/tmp/bench-render-loop-XXXXXX";
    const std::string folder = mkdtemp(folder_pattern);
    // Set before the hub is created. The configuration file written next sits under this folder.
    setenv("XDG_DATA_HOME", (folder + "/home").c_str(), 1);
    write_file(folder + "/home/bench_render_loop/bench_render_loop.conf",
               "[graphics]\nfullscreen=false\nwidth=1024\nheight=768\n");
    write_file(folder + "/game/effects/bench_quad.fx", k_effect);
    write_file(folder + "/game/textures/bench.dds", make_texture());

    Resources::init_instance(false);
    // The provider is rooted at the game folder, so "textures/bench.dds" resolves against the
    // files written above.
    Filesystem_provider provider(folder + "/game");
    Resources::get_instance()->add_resource_provider(&provider);

    Game_hub* hub = Game_hub::init_instance("bench_render_loop");
    Render_context& context = *hub->get_render_context();
    std::unique_ptr<Texture> texture(context.create_texture("textures/bench.dds", 0));
    {
        Bench_driver driver(*hub, *context.get_effect("bench_quad"), *texture, seconds, rounds);
        hub->add_event_listener("idle", &driver);
        hub->run();
        hub->remove_event_listener("idle", &driver);

        const double bare = driver.best(Phase::BARE);
        const double quad = driver.best(Phase::ENGINE_QUAD);
        const double empty = driver.best(Phase::ENGINE_EMPTY);
        std::printf("render loop, 1024x768, video driver %s, %s\n", SDL_GetCurrentVideoDriver(),
                    reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        std::printf("  bare SDL+GL loop (poll, clear, swap):      %9.1f frames/s  %7.3f ms/frame\n", bare, 1000.0 / bare);
        std::printf("  engine loop, empty frame:                  %9.1f frames/s  %7.3f ms/frame\n", empty,
                    1000.0 / empty);
        std::printf("  engine loop, textured quad through effect: %9.1f frames/s  %7.3f ms/frame\n", quad,
                    1000.0 / quad);
        // Frames per second are inverse frame costs, so bare/empty is the cost ratio. For example,
        // 1000 bare against 950 empty gives 1.053, a 5.3% dearer engine frame.
        std::printf("  frame cost ratio, empty engine frame / bare: %.3f (aim: at most 1.10)\n", bare / empty);
        std::printf("  frame cost ratio, quad engine frame / bare:  %.3f\n", bare / quad);
        const char* video_driver = SDL_GetCurrentVideoDriver();
        if (video_driver && std::string(video_driver) == "offscreen")
            std::printf("  (off-screen driver: frames are not presented; run under a window system to compare)\n");
    }
    // The texture is released while the hub, whose render context created it, still exists.
    texture.reset();
    Game_hub::release();
    // The provider is a stack object, so it is removed before the registry is released.
    Resources::get_instance()->remove_resource_provider(&provider);
    Resources::release();
    return 0;
}
