// Models: skinning, animation trees and picking, each against a baseline
// measured in the same run.
//
// - skinning: 20 Cesium Men posed anew each frame (their trees sampled and
//   every vertex skinned on the processor and uploaded) and drawn into a
//   1024 x 768 target, against the same 20 drawn with their poses frozen
//   (nothing skinned). Aim: at most 1.5.
// - animation tree: a game step and a pose sample of a walker-shaped tree
//   of the Fox's clips (an idle | move crossfade over five gaits, one of them
//   walking, with head and eye crossfades masked to the neck and head over a
//   view-direction node and its eight pose clips) against the same for one
//   clip. Aim: at most 4.
// - picking: a segment that misses every bone box of a Cesium Man against
//   one that hits it, each right after a step has posed the model anew (the
//   pose sampled, untimed; so the hit skins the mesh). Aim: at most 0.05.
// Rounds alternate so that both sides see the same machine (the frames of
// the skinning figure alternate one by one); the median of the rounds
// counts. The fourth figure of the models and lighting work, an
// irradiance sample against a plain 8-corner sum, comes from bench_lighting,
// which this program runs at the end.
//
//   build/bin/bench_models [model folder, default the test models]
//       [seconds per measurement, default 0.5] [rounds, default 5]

#include "animation/anim_tree.h"
#include "animation/anim_tree_animation.h"
#include "animation/anim_tree_blend.h"
#include "animation/anim_tree_crossfade.h"
#include "animation/anim_tree_view_direction.h"
#include "animation/track_mask.h"
#include "device/gpu_buffer.h"
#include "device/render_context.h"
#include "filesystem_provider.h"
#include "hub/game_hub.h"
#include "models/animation.h"
#include "models/granny_object.h"
#include "render/adventure_render.h"
#include "resources.h"
#include "scene/camera.h"
#include "time/clocks.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class Bench_render : public Adventure_render
{
public:
    explicit Bench_render(Render_context* context) : Adventure_render(context) {}
    void render() override {}
};

// Seconds per call of `work` (after an untimed `prepare`), over about
// `seconds` of work.
template <typename Prepare, typename Work>
double time_prepared(double seconds, Prepare prepare, Work work)
{
    long calls = 0;
    double elapsed = 0.0;
    while (elapsed < seconds || calls < 3)
    {
        prepare();
        const Clock::time_point start = Clock::now();
        work();
        elapsed += std::chrono::duration<double>(Clock::now() - start).count();
        ++calls;
    }
    return elapsed / calls;
}

// Seconds per call of `a` and of `b`, called by turns over about `seconds`,
// so that both see the same load of a shared machine.
template <typename A, typename B>
std::pair<double, double> interleaved(double seconds, A a, B b)
{
    double time_a = 0.0, time_b = 0.0;
    long calls = 0;
    while (time_a + time_b < seconds || calls < 3)
    {
        Clock::time_point start = Clock::now();
        a();
        time_a += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        b();
        time_b += std::chrono::duration<double>(Clock::now() - start).count();
        ++calls;
    }
    return {time_a / calls, time_b / calls};
}

// Seconds per call of `work`, over about `seconds`.
template <typename Work>
double time_per_call(double seconds, Work work)
{
    long calls = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0.0;
    while (elapsed < seconds || calls < 3)
    {
        work();
        ++calls;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return elapsed / calls;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const char* what, const std::vector<double>& measured, const std::vector<double>& baseline,
            const char* unit_name, double unit, double aim, bool at_most)
{
    const double m = median(measured), b = median(baseline);
    const double ratio = m / b;
    std::printf("%-16s %10.3f %s against %10.3f %s: ratio %.3f (aim %s %.2f) %s\n", what, m * unit, unit_name,
                b * unit, unit_name, ratio, at_most ? "at most" : "at least", aim,
                (at_most ? ratio <= aim : ratio >= aim) ? "met" : "NOT MET");
}

Animation* clip(const std::string& id)
{
    return Animation_manager::get_instance()->get_animation(id);
}

// The walker-shaped tree on a Fox; returns its view-direction node.
void build_walker_tree(Granny_object& fox, Track_mask& head_mask, Track_mask& eye_mask)
{
    Anim_tree* tree = fox.get_animation_tree();
    auto* body = tree->make_node<Anim_tree_crossfade>("body");
    auto* idle = tree->make_node<Anim_tree_animation>("idle", clip("Fox.glb#Survey"));
    auto* move = tree->make_node<Anim_tree_blend>("move");
    body->add_node(idle);
    body->add_node(move);
    const char* gaits[5][2] = {{"forward", "Fox.glb#Walk"}, {"backward", "Fox.glb#Walk"}, {"left", "Fox.glb#Walk"},
                               {"right", "Fox.glb#Walk"},   {"jog", "Fox.glb#Run"}};
    for (const auto& gait : gaits)
    {
        auto* node = tree->make_node<Anim_tree_animation>(gait[0], clip(gait[1]));
        move->add_node(node);
        node->set_weight(std::string(gait[0]) == "forward" ? 1.0f : 0.0f, true);
    }
    move->set_weight(1.0f, true);

    auto* head = tree->make_node<Anim_tree_crossfade>("head", &head_mask);
    auto* head_poses = tree->make_node<Anim_tree_blend>("head_poses");
    head->add_node(body);
    head->add_node(head_poses);
    head_poses->set_weight(1.0f, true);
    auto* eyes = tree->make_node<Anim_tree_crossfade>("eyes", &eye_mask);
    auto* eye_poses = tree->make_node<Anim_tree_blend>("eye_poses");
    eyes->add_node(head);
    eyes->add_node(eye_poses);
    eye_poses->set_weight(1.0f, true);
    tree->set_root(eyes);

    auto* view = tree->make_node<Anim_tree_view_direction>("view");
    Anim_tree_node* eye_nodes[4];
    Anim_tree_node* head_nodes[4];
    for (int i = 0; i < 4; ++i)
    {
        eye_nodes[i] = tree->make_node<Anim_tree_animation>("eye" + std::to_string(i), clip("Fox.glb#Survey"));
        head_nodes[i] = tree->make_node<Anim_tree_animation>("head" + std::to_string(i), clip("Fox.glb#Survey"));
        eye_poses->add_node(eye_nodes[i]);
        head_poses->add_node(head_nodes[i]);
    }
    view->set_eye_animations(eye_nodes[0], eye_nodes[1], eye_nodes[2], eye_nodes[3]);
    view->set_head_animations(head_nodes[0], head_nodes[1], head_nodes[2], head_nodes[3]);
    view->set_eye_bone("b_Head_05");
    view->set_direction_bone("b_Neck_04");
    view->set_targets({Vector3(3000, -2000, 500)});
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : std::string(ENGINE_SOURCE_DIR) + "/engine/gfx_api/tests/data/gltf";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 0.5;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    Resources::init_instance(false);
    Filesystem_provider game(std::string(ENGINE_SOURCE_DIR) + "/game");
    Filesystem_provider models(folder);
    Resources::get_instance()->add_resource_provider(&game);
    Resources::get_instance()->add_resource_provider(&models);
    if (!Game_hub::init_instance("bench_models", Host_window(), false))
        return 1;
    Render_context* context = Game_hub::get_instance()->get_render_context();
    Adventure_render* renderer = new Bench_render(context);

    // Twenty Cesium Men in four rows, the camera framing them.
    std::vector<std::unique_ptr<Granny_object>> men;
    for (int i = 0; i < 20; ++i)
    {
        auto man = std::make_unique<Granny_object>();
        if (!man->load_granny_file("CesiumMan.glb"))
            return 1;
        Anim_tree* tree = man->get_animation_tree();
        Anim_tree_animation* walk = tree->make_node<Anim_tree_animation>("walk", clip("CesiumMan.glb"));
        tree->set_root(walk);
        walk->set_relative_progress(0.05f * i);
        man->set_direction(0.0f);
        man->set_transform([&] {
            Matrix m = man->get_transform();
            m._41 = static_cast<float>(i / 5) * 100.0f;
            m._42 = static_cast<float>(i % 5) * 80.0f - 160.0f;
            return m;
        }());
        men.push_back(std::move(man));
    }
    Camera camera;
    camera.set_camera_projection_matrix(1.2f, 0.9f, 2000.0f, 10.0f);
    camera.set_camera_view_matrix_from_look_at(Vector3(150, 0, 90), Vector3(-450, 0, 300), Vector3(0, 0, 1));
    renderer->set_near_plane(10.0f);
    renderer->set_far_plane(2000.0f);
    std::unique_ptr<Texture> far_depth(context->create_texture(1, 1, TF_R5G6B5, 0));
    far_depth->set_texels({0xFF, 0xFF});
    Effect* solid = context->get_effect("adventure_solid_dl");
    solid->set_texture(solid->get_parameter_handle("g_extra_zbuffer"), far_depth.get());
    std::unique_ptr<Texture> target(context->create_texture(1024, 768, TF_X8R8G8B8, Render_context::CTF_RENDER_TARGET));
    std::unique_ptr<Depth_buffer> depth(context->create_depth_buffer(Render_context::CDB_24BIT_8BITSTENCIL, target.get()));
    Matrix transform;
    camera.get_camera_transform_matrix(&transform);

    auto draw = [&](bool pose) {
        if (pose)
        {
            g_game_time += 0.02;
            for (auto& man : men)
                man->update(0.02f);
        }
        context->set_render_target(target.get());
        context->set_depth_buffer(depth.get());
        context->clear_render_target(0xFF404040u);
        context->clear_depth_buffer(1.0f);
        context->begin_render();
        renderer->set_transform(transform);
        for (auto& man : men)
            man->render();
        context->end_render();
        glFinish();
    };

    Granny_object fox, single;
    fox.load_granny_file("Fox.glb");
    single.load_granny_file("Fox.glb");
    Track_mask head_mask, eye_mask;
    head_mask.weights.assign(fox.get_skeleton()->get_bone_count(), 0.0f);
    eye_mask.weights = head_mask.weights;
    for (const char* bone : {"b_Neck_04", "b_Head_05"})
        head_mask.weights[fox.get_bone_index(bone)] = 1.0f;
    eye_mask.weights[fox.get_bone_index("b_Head_05")] = 1.0f;
    build_walker_tree(fox, head_mask, eye_mask);
    single.get_animation_tree()->set_root(
        single.get_animation_tree()->make_node<Anim_tree_animation>("walk", clip("Fox.glb#Walk")));
    auto step = [&](Granny_object& object) {
        g_game_time += 0.02;
        object.update(0.02f);
        Matrix bone;
        object.get_bone_transform(0, bone);
    };

    Granny_object& target_man = *men[7];
    Vector3 low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
    target_man.get_bounding_box(low, high);
    const Vector3 centre = (low + high) * 0.5f;
    const Vector3 eye(centre.x - 500.0f, centre.y, centre.z);
    const Vector3 to_centre = (centre - eye) * 2.0f;
    const Vector3 to_nowhere = (centre + Vector3(0, 0, 400) - eye) * 2.0f;

    std::vector<double> skinned, frozen, walker, one_clip, miss, hit;
    for (int round = 0; round < rounds; ++round)
    {
        const std::pair<double, double> frames = interleaved(2.0 * seconds, [&] { draw(true); }, [&] { draw(false); });
        skinned.push_back(frames.first);
        frozen.push_back(frames.second);
        walker.push_back(time_per_call(seconds, [&] { step(fox); }));
        one_clip.push_back(time_per_call(seconds, [&] { step(single); }));
        bool hits = true;
        auto pose = [&] {
            target_man.update(0.0f);
            Vector3 a(1e30f, 1e30f, 1e30f), b(-1e30f, -1e30f, -1e30f);
            target_man.get_bounding_box(a, b);
        };
        hit.push_back(time_prepared(seconds, pose, [&] { hits = target_man.ray_test(eye, to_centre) && hits; }));
        miss.push_back(time_prepared(seconds, pose, [&] { hits = !target_man.ray_test(eye, to_nowhere) && hits; }));
        if (!hits)
        {
            std::printf("the picking segments do not hit and miss as meant\n");
            return 1;
        }
    }
    std::printf("models benchmark, medians of %d rounds of %.2f s each\n", rounds, seconds);
    report("skinning", skinned, frozen, "ms/frame", 1e3, 1.5, true);
    report("animation tree", walker, one_clip, "us/step ", 1e6, 4.0, true);
    report("picking", miss, hit, "us/pick ", 1e6, 0.05, true);
    std::fflush(stdout);

    men.clear();
    Adventure_render::release();
    Game_hub::release();
    Resources::get_instance()->remove_resource_provider(&models);
    Resources::get_instance()->remove_resource_provider(&game);
    Resources::release();

    const std::string lighting = std::string(BENCH_LIGHTING) + " --benchmark_repetitions=" + std::to_string(rounds) +
                                 " --benchmark_report_aggregates_only=true 2>/dev/null";
    if (FILE* output = popen(lighting.c_str(), "r"))
    {
        char line[512];
        while (std::fgets(line, sizeof line, output))
            if (std::strstr(line, "irradiance sample"))
                std::printf("irradiance (bench_lighting): %s", line);
        pclose(output);
    }
    return 0;
}
