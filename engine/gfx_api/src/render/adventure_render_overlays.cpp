// The debug overlays of the walk maps: the current height map as a coloured
// relief, the walkable cells of the collision map over it, and the path the
// first character walks.

#include "render/adventure_render.h"

#include "characters/char_move.h"
#include "characters/character.h"
#include "core/assertion.h"
#include "core/log.h"
#include "device/render_context.h"
#include "device/texture.h"
#include "hub/game_hub.h"
#include "maps/area_map.h"
#include "maps/heightmap.h"
#include "scene/adventure_scene.h"
#include "scene/camera.h"
#include "scene/scene_manager.h"

#include <algorithm>
#include <cstring>

namespace {

// Tag passed to LOG_INFO for this file's messages.
const char* const k_module = "Adventure_render";
// This is a multiple of 3, so every batch except the last holds exactly 100000 whole triangles; it
// also caps the number of path points drawn.
constexpr int k_batch_vertices = 300000;

// Layout read through the vertex types used here: position x, y, z, w, then an RGBA colour, 32
// bytes per vertex.
struct Colour_vertex
{
    float position[4];
    float colour[4];
};

// Returns null when the hub is not set up, there is no scene manager, or the current scene is not
// an Adventure_scene.
Adventure_scene* current_scene()
{
    if (!Game_hub::is_initialized())
        return nullptr;
    Scene_manager* manager = Game_hub::get_instance()->get_scene_manager();
    return manager ? dynamic_cast<Adventure_scene*>(manager->get_current_scene()) : nullptr;
}

// Grid points are 10 world units apart and centred on the origin: with a data width of 100, column
// 0 lands at x = -500 and column 100 at x = 500. A sample of 0 sits at the map's minimum height
// and 1 at its maximum. In the colour, red and green carry the column and row fractions and blue
// carries the sample.
Colour_vertex grid_vertex(const Heightmap& map, int column, int row)
{
    const int width = map.get_data_width(), height = map.get_data_height();
    const float sample = map.get_data(column, row);
    return Colour_vertex{{10.0f * column - 5.0f * width, 10.0f * row - 5.0f * height,
                          sample * (map.get_max() - map.get_min()) + map.get_min(), 1.0f},
                         {static_cast<float>(column) / width, static_cast<float>(row) / height, sample, 1.0f}};
}

// Draws the triangles in batches of whole triangles through the effect.
void draw_triangles(Render_context* context, Effect* effect, const std::vector<Colour_vertex>& vertices)
{
    if (!effect || vertices.empty())
        return;
    Vertex_type type = context->get_vertex_type("adventure_sprite_color");
    const int passes = effect->begin();
    for (int pass = 0; pass < passes; ++pass)
    {
        effect->begin_pass(pass);
        // Each pass uploads the whole list again, one batch at a time.
        for (size_t first = 0; first < vertices.size(); first += k_batch_vertices)
        {
            const int used = static_cast<int>(std::min<size_t>(k_batch_vertices, vertices.size() - first));
            ENGINE_ASSERT(!(used%3));
            void* locked = context->lock_vertices(type, sizeof(Colour_vertex), used);
            // A failed lock drops the rest of this pass, but end_pass and end still run.
            if (!locked)
                break;
            std::memcpy(locked, vertices.data() + first, sizeof(Colour_vertex) * used);
            context->unlock_vertices();
            context->draw_dynamic(Render_context::DPT_TRIANGLELIST, used / 3);
        }
        effect->end_pass();
    }
    effect->end();
}

} // namespace

void Adventure_render::render_height_map()
{
    Adventure_scene* scene = current_scene();
    Heightmap* map = scene ? scene->get_current_height_map() : nullptr;
    if (!map)
    {
        LOG_INFO(k_module, "no height map set");
        return;
    }
    // Without a camera, whatever transform was set last stays in force.
    if (Camera* camera = scene->get_current_camera())
    {
        Matrix transform;
        camera->get_camera_transform_matrix(&transform);
        set_transform(transform);
    }
    std::vector<Colour_vertex> vertices;
    // Each cell past the first row and column gives one triangle on (column,row), (column-1,row)
    // and (column,row-1), so only half of each cell is filled; a 4 by 4 map gives 9 triangles.
    for (int row = 1; row < map->get_data_height(); ++row)
        for (int column = 1; column < map->get_data_width(); ++column)
        {
            vertices.push_back(grid_vertex(*map, column, row));
            vertices.push_back(grid_vertex(*map, column - 1, row));
            vertices.push_back(grid_vertex(*map, column, row - 1));
        }
    draw_triangles(m_render_context, m_vcolor_fill_alpha, vertices);
}

void Adventure_render::render_collision_map()
{
    Adventure_scene* scene = current_scene();
    Heightmap* map = scene ? scene->get_current_height_map() : nullptr;
    if (!map)
    {
        LOG_INFO(k_module, "no height map set");
        return;
    }
    Area_map* collision = scene->get_current_collision_map();
    if (!collision)
    {
        LOG_INFO(k_module, "no collision map set");
        return;
    }
    // The cache is filled only while it is empty, from whichever collision map is current at that
    // moment; later calls reuse it. Non-zero elements become true.
    if (m_collision_map_data.empty())
    {
        m_collision_map_data.resize(static_cast<size_t>(collision->get_width()) * collision->get_height());
        for (int iy = 0; iy < collision->get_height(); ++iy)
            for (int ix = 0; ix < collision->get_width(); ++ix)
                m_collision_map_data[static_cast<size_t>(iy) * collision->get_width() + ix] =
                    collision->get_element(ix, iy) != 0;
    }
    if (Camera* camera = scene->get_current_camera())
    {
        Matrix transform;
        camera->get_camera_transform_matrix(&transform);
        set_transform(transform);
    }
    m_collision_map_data_length = static_cast<int>(m_collision_map_data.size());
    std::vector<Colour_vertex> vertices;
    for (int row = 1; row < map->get_data_height(); ++row)
        for (int column = 1; column < map->get_data_width(); ++column)
        {
            // The index uses the height map's width but reads the collision-sized cache; an index
            // outside the cache stops the whole overlay before anything is drawn.
            const int index = column + row * map->get_data_width();
            if (!DATA_CHECK(index >= 0 && index < m_collision_map_data_length))
                return;
            // Cells with a non-zero collision element are left out. Every other cell gets two
            // triangles, d c b and b c a, which together cover the square from (column-1,row-1) to
            // (column,row).
            if (m_collision_map_data[index])
                continue;
            const Colour_vertex a = grid_vertex(*map, column - 1, row - 1), b = grid_vertex(*map, column, row - 1);
            const Colour_vertex c = grid_vertex(*map, column - 1, row), d = grid_vertex(*map, column, row);
            vertices.insert(vertices.end(), {d, c, b, b, c, a});
        }
    draw_triangles(m_render_context, m_vcolor_fill_alpha, vertices);
}

void Adventure_render::render_character_path()
{
    Adventure_scene* scene = current_scene();
    if (!scene || scene->get_char_count() == 0 || !m_color_fill)
        return;
    // Only the first character's path is shown, and a path needs at least two cells to form a
    // line.
    const std::vector<Routing::Cell>& path = scene->get_char_by_index(0)->get_char_move()->get_path();
    const Area_map* collision = scene->get_current_collision_map();
    Camera* camera = scene->get_current_camera();
    if (path.size() < 2 || !collision || !camera)
        return;
    Matrix transform;
    camera->get_camera_transform_matrix(&transform);
    const Heightmap* heights = scene->get_current_height_map();
    // Red with alpha 0 goes into the effect's p_color.
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    m_color_fill->set_float_array(m_color_fill->get_parameter_handle("p_color"), red, 4);
    Vertex_type type = m_render_context->get_vertex_type("adventure_sprite");
    // Paths longer than k_batch_vertices are cut to their first 300000 cells.
    const int count = static_cast<int>(std::min<size_t>(path.size(), k_batch_vertices));
    // A line one pixel wide vanishes when the doubled picture is scaled
    // down: the strip is drawn again one pixel to each side.
    Texture* target = m_render_context->get_render_target();
    // One pixel in clip units, since clip x and y span -1..1: a target 1280 pixels wide gives
    // 0.0015625. The render target's size is used when a target is set, otherwise the window's
    // size.
    const float pixel_x = 2.0f / static_cast<float>(target ? target->get_width() : m_render_context->get_width());
    const float pixel_y = 2.0f / static_cast<float>(target ? target->get_height() : m_render_context->get_height());
    // The centre draw plus its four one-pixel neighbours, five strips in all.
    const float offsets[5][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const float* offset : offsets)
    {
        // Clip x and y move by the offset times w.
        Matrix shifted = transform;
        // After the divide by w, every vertex ends up the same number of pixels away, whatever its
        // depth.
        for (int row = 0; row < 4; ++row)
        {
            shifted.at(row, 0) += shifted.at(row, 3) * offset[0] * pixel_x;
            shifted.at(row, 1) += shifted.at(row, 3) * offset[1] * pixel_y;
        }
        set_transform(shifted);
        const int passes = m_color_fill->begin();
        for (int pass = 0; pass < passes; ++pass)
        {
            m_color_fill->begin_pass(pass);
            // 24 bytes is six floats: position x, y, z, w, then two zeros.
            float* v = static_cast<float*>(m_render_context->lock_vertices(type, 24, count));
            if (v)
            {
                for (int i = 0; i < count; ++i, v += 6)
                {
                    float x, y;
                    // Cell coordinates become world x and y; z follows the height map, or is 0
                    // when there is none.
                    collision->to_world(path[i].x, path[i].y, x, y);
                    const float z = heights ? heights->get_height(x, y) : 0.0f;
                    const float vertex[6] = {x, y, z, 1.0f, 0.0f, 0.0f};
                    std::memcpy(v, vertex, sizeof vertex);
                }
                m_render_context->unlock_vertices();
                // A strip of count points has count - 1 segments.
                m_render_context->draw_dynamic(Render_context::DPT_LINESTRIP, count - 1);
            }
            m_color_fill->end_pass();
        }
        m_color_fill->end();
    }
}
