// Particle systems, each figure against a baseline measured in the same run.
//
// 1. Update: the four-lane update against the plain per-slot loop, on the
//    same arrays: 10,000 live quads, ageing, four forces (constant, drag,
//    collision plane, heat rotation) and integration, one core. Aim: at
//    least 3 times faster; particles per microsecond printed too (target at
//    least 400 on a machine whose plain loop makes about 80, so also scaled
//    to that machine's pace).
// 2. Drawing: 2,000 particles of 16 pixels on a 2048 x 1536 target through
//    a particle system (batches of the effect's 120 instances, two arrays of
//    shader constants each) against one bare instanced draw of the same
//    quads with the same fragment work. Aim: at most 1.25 times.
//
// Rounds alternate between the two sides so that both see the same machine;
// the median round of each counts.
//
//   build/bin/bench_particles [rounds, default 7]

#include "device/render_context.h"
#include "effects/effect.h"
#include "effects/effect_parameter.h"
#include "filesystem_provider.h"
#include "hub/game_hub.h"
#include "particles/particle_system.h"
#include "particles/particle_update.h"
#include "resources.h"
#include "temp_dir.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using A = Particle_arrays;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double thread_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec * 1e-9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

constexpr int k_particles = 10000;

void fill(A& arrays)
{
    arrays.clear();
    arrays.grow(k_particles);
    Particle_random random(17);
    for (int i = 0; i < k_particles; ++i)
    {
        arrays.field(A::POSITION_X)[i] = 50.0f * random.symmetric();
        arrays.field(A::POSITION_Y)[i] = 50.0f * random.symmetric();
        arrays.field(A::POSITION_Z)[i] = 100.0f + 50.0f * random.symmetric();
        arrays.field(A::VELOCITY_X)[i] = 0.1f * random.symmetric();
        arrays.field(A::VELOCITY_Y)[i] = 0.1f * random.symmetric();
        arrays.field(A::VELOCITY_Z)[i] = 0.5f + 0.2f * random.symmetric();
        arrays.field(A::ORIENTATION_W)[i] = 1.0f;
        arrays.field(A::SIZE)[i] = 5.0f;
        // Ages spread so that none ends during the run: the live work only.
        arrays.field(A::AGE)[i] = 0.2f * random.uniform();
    }
}

std::vector<Particle_force> bench_forces()
{
    std::vector<Particle_force> forces(4);
    forces[0].type = PARTICLE_FORCE_CONSTANT;
    forces[0].strength = 1.0f;
    forces[0].direction = Vector3(0, 0, 1);
    forces[1].type = PARTICLE_FORCE_DRAG;
    forces[1].factor = 0.5f;
    forces[2].type = PARTICLE_FORCE_COLLISION_PLANE;
    forces[2].normal = Vector3(0, 0, -1);
    forces[2].distance = -200.0f;
    forces[3].type = PARTICLE_FORCE_HEAT_ROTATION;
    forces[3].angular_speed = 2.0f;
    forces[3].radius = 30.0f;
    return forces;
}

template <typename Age, typename Move>
double time_updates(A& arrays, int steps, Age age, Move move)
{
    std::vector<Particle_force> forces = bench_forces();
    Particle_step step;
    step.elapsed = 0.02f;
    step.d = 0.001f;
    std::vector<int> freed;
    // The thread's own processor time: on a machine shared with other work
    // the wall clock would count their turns too.
    const double start = thread_seconds();
    for (int s = 0; s < steps; ++s)
    {
        age(arrays, step, true, freed);
        move(arrays, forces, step);
    }
    return (thread_seconds() - start) / steps;
}

void bench_update(int rounds)
{
    A scalar, vectorised;
    std::vector<double> scalar_times, vector_times;
    const int steps = 200;
    for (int round = 0; round < rounds; ++round)
    {
        fill(scalar);
        fill(vectorised);
        scalar_times.push_back(
            time_updates(scalar, steps, particle_scalar::age, particle_scalar::move));
        vector_times.push_back(
            time_updates(vectorised, steps, particle_simd::age, particle_simd::move));
    }
    const double plain = median(scalar_times), four = median(vector_times);
    std::printf("update of %d quads, ageing, 4 forces, integration (thread time, median of %d rounds of %d "
                "steps):\n",
                k_particles, rounds, steps);
    std::printf("  plain loop:  %8.1f us  (%6.1f particles/us)\n", plain * 1e6, k_particles / (plain * 1e6));
    std::printf("  four lanes:  %8.1f us  (%6.1f particles/us, target at least 400)\n", four * 1e6,
                k_particles / (four * 1e6));
    std::printf("  plain / four lanes: %.2f (aim: at least 3)\n", plain / four);
    // The target was set on a machine whose plain loop makes about 80
    // particles/us; on a slower or busier one the same code makes fewer.
    const double anchor = 80.0, plain_rate = k_particles / (plain * 1e6);
    std::printf("  four lanes at the target machine's pace (plain loop %.0f/us there, %.1f/us here): %.1f "
                "particles/us\n",
                anchor, plain_rate, k_particles / (four * 1e6) * anchor / plain_rate);
}

// The GL state the bare draw changes, put back afterwards: the render
// context keeps a cache of that state and would otherwise draw with the
// wrong program or vertex array.
class Saved_gl_state
{
public:
    Saved_gl_state()
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &m_program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &m_array);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &m_buffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &m_unit);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &m_texture);
        glGetIntegerv(GL_BLEND_SRC_RGB, &m_source);
        glGetIntegerv(GL_BLEND_DST_RGB, &m_destination);
        m_blend = glIsEnabled(GL_BLEND);
        m_depth = glIsEnabled(GL_DEPTH_TEST);
        m_cull = glIsEnabled(GL_CULL_FACE);
    }

    ~Saved_gl_state()
    {
        glUseProgram(GLuint(m_program));
        glBindVertexArray(GLuint(m_array));
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(m_buffer));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, GLuint(m_texture));
        glActiveTexture(GLenum(m_unit));
        glBlendFunc(GLenum(m_source), GLenum(m_destination));
        m_blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        m_depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        m_cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
    }

private:
    GLint m_program = 0, m_array = 0, m_buffer = 0, m_unit = 0, m_texture = 0, m_source = 0, m_destination = 0;
    GLboolean m_blend = GL_FALSE, m_depth = GL_FALSE, m_cull = GL_FALSE;
};

// The bare baseline: one instanced draw of the same quads, the same
// fragment work as the additive particle effect, per-instance attributes.
class Bare_instanced
{
public:
    Bare_instanced(const std::vector<float>& positions, GLuint texture) : m_texture(texture)
    {
        Saved_gl_state saved;
        const char* vertex = R"(#version 330
            layout(location = 0) in vec2 corner;
            layout(location = 1) in vec4 placed;
            uniform vec2 scale;
            out vec2 uv;
            void main() {
                uv = corner * vec2(-0.5, -0.5) + 0.5;
                gl_Position = vec4((placed.xy + corner * placed.w) * scale - 1.0, 0.5, 1.0);
            })";
        const char* fragment = R"(#version 330
            in vec2 uv;
            uniform sampler2D picture;
            out vec4 colour;
            void main() {
                float age = 0.5;
                vec4 texel = texture(picture, uv);
                vec3 tint = mix(vec3(1.0, 0.85, 0.55), vec3(0.8, 0.22, 0.04), age);
                float fade = (1.0 - age) * min(age * 8.0, 1.0);
                colour = vec4(texel.rgb * tint * (texel.a * fade), 1.0);
            })";
        m_program = glCreateProgram();
        for (auto [kind, source] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertex},
                                    std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fragment}})
        {
            const GLuint shader = glCreateShader(kind);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(m_program, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(m_program);
        const float corners[] = {-1, 1, 1, 1, -1, -1, 1, -1};
        glGenVertexArrays(1, &m_array);
        glBindVertexArray(m_array);
        glGenBuffers(2, m_buffers);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.size() * sizeof(float)), positions.data(), GL_STREAM_DRAW);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        glVertexAttribDivisor(1, 1);
        glBindVertexArray(0);
        m_count = GLsizei(positions.size() / 4);
        m_positions = positions;
    }

    ~Bare_instanced()
    {
        Saved_gl_state saved;
        glDeleteBuffers(2, m_buffers);
        glDeleteVertexArrays(1, &m_array);
        glDeleteProgram(m_program);
    }

    void draw(int width, int height)
    {
        Saved_gl_state saved;
        glUseProgram(m_program);
        glUniform2f(glGetUniformLocation(m_program, "scale"), 2.0f / width, 2.0f / height);
        glUniform1i(glGetUniformLocation(m_program, "picture"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(m_array);
        // As the particle system does each frame: this frame's positions.
        glBindBuffer(GL_ARRAY_BUFFER, m_buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_positions.size() * sizeof(float)), m_positions.data(),
                     GL_STREAM_DRAW);
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, m_count);
    }

private:
    GLuint m_program = 0;
    GLuint m_array = 0;
    GLuint m_buffers[2] = {};
    GLuint m_texture = 0;
    GLsizei m_count = 0;
    std::vector<float> m_positions;
};

void bench_drawing(int rounds)
{
    Temp_dir home;
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    Resources::init_instance(false);
    Filesystem_provider game(std::string(ENGINE_SOURCE_DIR) + "/game");
    Resources::get_instance()->add_resource_provider(&game);
    Game_hub* hub = Game_hub::init_instance("particle_bench", Host_window(), false);
    if (!hub)
        return;
    Render_context* context = hub->get_render_context();
    const int width = 2048, height = 1536, count = 2000;
    std::unique_ptr<Texture> target(context->create_texture(width, height, TF_X8R8G8B8, Render_context::CTF_RENDER_TARGET));

    // World units are target pixels: a size of 8 is a quad 16 pixels wide.
    Effect* effect = context->get_effect("particles_additive");
    const Matrix to_clip(2.0f / width, 0, 0, 0, 0, 2.0f / height, 0, 0, 0, 0, 0, 0, -1, -1, 0.5f, 1);
    effect->set_matrix(effect->get_parameter_index("g_transform_matrix"), &to_clip._11);
    Particle_system system;
    system.set_random_seed(5);
    system.set_effect(effect);
    system.get_effect_parameter()->set_parameter("p_texture", "graphics/particles/flame.dds");
    Matrix emitter;
    emitter._11 = width / 2.0f - 16, emitter._22 = height / 2.0f - 16, emitter._33 = 0.0f;
    emitter._41 = width / 2.0f, emitter._42 = height / 2.0f;
    system.set_emitter(Particle_system::EMITTER_BOX, emitter);
    Curve_float size, rate;
    size.set_knot_count(1);
    size.set_knot(0, 8.0f, 0.0f);
    rate.set_knot_count(1);
    rate.set_knot(0, count / 0.02f, 0.0f);
    system.set_initial_size(size);
    system.set_emitting_rate(rate);
    system.set_particle_lifetime(1000.0f);
    system.update(0.02f);
    Curve_float none;
    system.set_emitting_rate(none);
    // Ages in the middle of the life, as the baseline's fragment work.
    const A& p = system.get_particles();
    std::vector<float> positions;
    for (int i = 0; i < p.capacity(); ++i)
        if (p.field(A::AGE)[i] <= 1.0f)
            positions.insert(positions.end(), {p.field(A::POSITION_X)[i], p.field(A::POSITION_Y)[i], 0.0f, 8.0f});
    for (int i = 0; i < 25; ++i)
        system.update(0.02f * 20);

    Texture* flame = context->create_texture("graphics/particles/flame.dds", 0);
    effect->set_texture(effect->get_parameter_handle("p_texture"), flame);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint texture = 0;
    {
        // The GL name of the flame texture, as the particle effect binds it.
        context->set_render_target(target.get());
        context->begin_render();
        system.render(context);
        context->end_render();
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        texture = GLuint(bound);
    }
    {
    Bare_instanced bare(positions, texture);

    auto frame = [&](bool through_system) {
        context->set_render_target(target.get());
        context->clear_render_target(0xFF000000u);
        context->begin_render();
        const Clock::time_point start = Clock::now();
        if (through_system)
            system.render(context);
        else
            bare.draw(width, height);
        glFinish();
        const double seconds = seconds_since(start);
        context->end_render();
        return seconds;
    };
    frame(true), frame(false);
    std::vector<double> system_times, bare_times;
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<double> a, b;
        for (int i = 0; i < 5; ++i)
        {
            a.push_back(frame(true));
            b.push_back(frame(false));
        }
        system_times.push_back(median(a));
        bare_times.push_back(median(b));
    }
    const double through = median(system_times), plain = median(bare_times);
    std::printf("drawing %zu particles of 16 px on %dx%d (median of %d rounds):\n", positions.size() / 4, width, height,
                rounds);
    std::printf("  particle system:      %7.2f ms (%d draws of up to 120)\n", through * 1e3,
                (int(positions.size() / 4) + 119) / 120);
    std::printf("  one instanced draw:   %7.2f ms\n", plain * 1e3);
    std::printf("  system / instanced draw: %.2f (aim: at most 1.25)\n", through / plain);
    }

    delete flame;
    target.reset();
    Game_hub::release();
    Resources::get_instance()->remove_resource_provider(&game);
    Resources::release();
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    bench_update(rounds);
    bench_drawing(rounds);
    return 0;
}
