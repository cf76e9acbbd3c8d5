#pragma once

#include "device/render_context.h"
#include "effects/effect.h"
#include "tolbek_render.h"

// The renderer's bare pipeline, the baseline of the frame benchmarks: clears
// the doubled target, scales it down onto the back buffer, presents.
inline void bare_pipeline(Render_context* context, Tolbek_render* renderer, Effect* down_scale)
{
    context->set_render_target(renderer->get_colour_target());
    context->set_depth_buffer(nullptr);
    context->clear_render_target(0xFF00FFu);
    context->begin_render();
    context->end_render();
    context->set_render_target(nullptr);
    context->begin_render();
    down_scale->set_texture(down_scale->get_parameter_handle("p_source_texture"), renderer->get_colour_target());
    renderer->set_window_transform();
    const float w = static_cast<float>(context->get_width()), h = static_cast<float>(context->get_height());
    const float positions[4][4] = {{0, 0, 0, 1}, {w, 0, 0, 1}, {0, h, 0, 1}, {w, h, 0, 1}};
    renderer->draw_quad(down_scale, positions, 0, 0, 1, 1);
    context->end_render();
}
