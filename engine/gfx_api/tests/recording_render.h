#pragma once

#include "device/texture.h"
#include "hub/game_hub.h"
#include "render/adventure_render.h"

#include <string>
#include <vector>

namespace scene_test {

// One draw call of the 2-D operations.
struct Draw_call
{
    // One of the five tags the overrides write: solid, alpha, external_alpha, z_fill or
    // z_fill_external_alpha.
    std::string operation;
    Texture* texture;
    // Set only by the two external-alpha operations; the others store nullptr.
    Texture* alpha;
    // Nonzero only for the z_fill operations; texture draws record 0.
    float z;
    int x1, y1, x2, y2;
    float tu1, tv1, tu2, tv2;
};

// An adventure renderer that records the 2-D operations sprites call
// instead of drawing them.
class Recording_render : public Adventure_render
{
public:
    // The base takes the hub's render context, so a Game_hub instance must exist before one of
    // these is built.
    Recording_render() : Adventure_render(Game_hub::get_instance()->get_render_context()) {}

    void render() override {}
    void render_solid(Texture* t, int x1, int y1, int x2, int y2, float tu1, float tv1, float tu2,
                      float tv2) override
    {
        calls.push_back({"solid", t, nullptr, 0, x1, y1, x2, y2, tu1, tv1, tu2, tv2});
    }
    void render_alpha(Texture* t, int x1, int y1, int x2, int y2, float tu1, float tv1, float tu2,
                      float tv2) override
    {
        calls.push_back({"alpha", t, nullptr, 0, x1, y1, x2, y2, tu1, tv1, tu2, tv2});
    }
    void render_w_external_alpha(Texture* t, Texture* a, int x1, int y1, int x2, int y2, float tu1, float tv1,
                                 float tu2, float tv2) override
    {
        calls.push_back({"external_alpha", t, a, 0, x1, y1, x2, y2, tu1, tv1, tu2, tv2});
    }
    void z_fill(float z, int x1, int y1, int x2, int y2) override
    {
        calls.push_back({"z_fill", nullptr, nullptr, z, x1, y1, x2, y2, 0, 0, 0, 0});
    }
    void z_fill_w_external_alpha(float z, Texture* a, int x1, int y1, int x2, int y2, float tu1, float tv1,
                                 float tu2, float tv2) override
    {
        calls.push_back({"z_fill_external_alpha", nullptr, a, z, x1, y1, x2, y2, tu1, tv1, tu2, tv2});
    }

    // Grows with every call; tests clear it before a render to see that render's calls only.
    std::vector<Draw_call> calls;
};

} // namespace scene_test
