/*
 * Walks a character along a routed path, letting its animation clips set how far it goes. move_to
 * checks the current adventure scene and collision map, may push the target away from a blocking
 * character, finds a grid path, chooses walk or jog and restarts the move node. update waits out a
 * start delay and builds a curve once. Each step it then advances along the curve by the clips'
 * movement, sets gait weights, turns and places the character, slows near the end, and finishes on
 * arrival. The scene pointer, path, curve state and gait node pointers persist between these
 * calls.
 */
#include "characters/char_move.h"

#include "animation/anim_tree.h"
#include "animation/anim_tree_node.h"
#include "characters/character.h"
#include "core/assertion.h"
#include "core/log.h"
#include "hub/game_hub.h"
#include "maps/area_map.h"
#include "maps/heightmap.h"
#include "maps/routing_map.h"
#include "scene/adventure_scene.h"
#include "scene/scene_manager.h"

#include <cmath>

namespace {

const char* const k_module = "char_move";
// m_nodes[i] is looked up under k_node_names[i].
const char* const k_node_names[] = {"forward", "backward", "left", "right", "jog", "move"};
constexpr float k_pi = 3.14159265f;
constexpr float k_two_pi = 6.2831855f;
// Weight per radian of the directional blend (2 / pi).
constexpr float k_blend_per_radian = 0.63661975f;

Adventure_scene* current_scene()
{
    if (!Game_hub::is_initialized())
        return nullptr;
    Scene_manager* manager = Game_hub::get_instance()->get_scene_manager();
    // Null when the game hub is not initialized or the current scene is not an adventure scene.
    return manager ? dynamic_cast<Adventure_scene*>(manager->get_current_scene()) : nullptr;
}

float ground_height(const Adventure_scene* scene, float x, float y)
{
    const Heightmap* map = scene ? scene->get_current_height_map() : nullptr;
    // The ground height is 0 without a scene or height map.
    return map ? map->get_height(x, y) : 0.0f;
}

// Wraps by whole turns into [-pi, pi]; for example, 4 becomes about -2.28.
float into_half_turns(float angle)
{
    while (angle > k_pi)
        angle -= k_two_pi;
    while (angle < -k_pi)
        angle += k_two_pi;
    return angle;
}

float squared_distance(float ax, float ay, float bx, float by)
{
    return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
}

} // namespace

Char_move::Char_move(Character* owner) : m_owner(owner) {}

Char_move::~Char_move() = default;

void Char_move::find_nodes()
{
    Anim_tree* tree = m_owner->get_animation_tree();
    for (int i = 0; i < GAIT_NODE_COUNT; ++i)
    {
        // A missing node stays null and only draws a warning; every later use checks for null.
        m_nodes[i] = tree && tree->has_node(k_node_names[i]) ? tree->get_node(k_node_names[i]) : nullptr;
        if (!m_nodes[i])
            LOG_WARN(k_module, "%s: no animation node \"%s\", the walk goes on without it",
                     m_owner->get_identifier().c_str(), k_node_names[i]);
    }
}

void Char_move::set_node_weight(Gait_node node, float weight)
{
    // Most steps blend as the last one did: nothing to hand on then.
    if (m_nodes[node] && m_nodes[node]->get_weight() != weight)
        m_nodes[node]->set_weight(weight, true);
}

bool Char_move::move_to(float x, float y, bool exact, bool walk, bool jog)
{
    // Each order clears the end direction, so set_end_direction has to follow move_to.
    m_end_direction_set = false;
    Adventure_scene* scene = current_scene();
    if (!scene)
    {
        REFUSE(k_module, "move_to: there is no current adventure scene");
        return false;
    }
    const Area_map* collision = scene->get_current_collision_map();
    if (!collision)
    {
        REFUSE(k_module, "move_to: the scene %s has no collision map", scene->get_scene_id().c_str());
        return false;
    }
    // Nodes are looked up again on every order.
    find_nodes();

    const float own_x = m_owner->get_x(), own_y = m_owner->get_y();
    if (!exact)
    {
        // The first other character standing near the target keeps it away.
        for (int i = 0; i < scene->get_char_count(); ++i)
        {
            const Character* other = scene->get_char_by_index(i);
            if (other == m_owner || !other->get_visible() || !other->get_block_routing())
                continue;
            const float ox = other->get_x(), oy = other->get_y();
            const float d2 = squared_distance(x, y, ox, oy);
            if (d2 >= k_keep_away * k_keep_away)
                continue;
            const float d = std::sqrt(d2);
            if (d > 0.0001f)
                x = ox + (x - ox) * k_keep_away / d, y = oy + (y - oy) * k_keep_away / d;
            else
                x = ox + k_keep_away, y = oy;
            break;
        }
    }

    int start_x, start_y, target_x, target_y;
    collision->to_internal(own_x, own_y, start_x, start_y);
    collision->to_internal(x, y, target_x, target_y);
    // Routing costs are built per order from the collision map and the scene's characters, with
    // the walker passed in.
    Routing_map costs(*collision, *scene, scene->get_char_count(), m_owner);
    Routing routing(costs);
    if (!routing.find_path(start_x, start_y, target_x, target_y))
    {
        REFUSE(k_module, "move_to: %s finds no path from (%.1f, %.1f) to (%.1f, %.1f)",
               m_owner->get_identifier().c_str(), own_x, own_y, x, y);
        return false;
    }
    m_path = routing.get_calculated_path();
    // A one-cell path is doubled so the curve gets two points.
    if (m_path.size() == 1)
        m_path.push_back(m_path.front());
    // The end is the last cell's world position; an exact walk replaces it with the requested
    // point below.
    collision->to_world(m_path.back().x, m_path.back().y, m_end_x, m_end_y);

    // A non-exact order within the near radius walks nothing; an exact order always walks.
    if (!exact && squared_distance(m_end_x, m_end_y, own_x, own_y) < k_near_order * k_near_order)
    {
        // Already there: a running walk ends like a stop, with one event.
        if (m_moving)
            stop();
        else
        {
            m_path.clear();
            dispatch_action_end();
        }
        return true;
    }
    m_exact = exact;
    if (exact)
        m_end_x = x, m_end_y = y;
    // The character jogs when the end is beyond the jog distance. The walk and jog flags then
    // override this, and jog wins when both are set.
    m_jog = squared_distance(own_x, own_y, m_end_x, m_end_y) > k_jog_distance * k_jog_distance;
    if (walk)
        m_jog = false;
    if (jog)
        m_jog = true;

    // The unused gait fades out: FORWARD when jogging, JOG when walking.
    if (Anim_tree_node* unused = m_nodes[m_jog ? FORWARD : JOG])
        unused->fade_out(0.25f);
    if (Anim_tree_node* move = m_nodes[MOVE])
    {
        // The move node's pending fades are dropped before the new ones are queued.
        move->cancel_fades();
        move->fade_out(k_start_delay);
        move->fade_in(k_start_delay, 1.0f, k_start_delay);
    }
    // update waits this long before building the curve.
    m_start_delay = k_start_delay;
    m_moving = true;
    // The scene is kept so update and get_path_length use the one the walk was ordered in.
    m_scene = scene;
    return true;
}

void Char_move::build_curve(Adventure_scene& scene)
{
    const Area_map* collision = scene.get_current_collision_map();
    if (!collision || m_path.empty())
        return;
    const Vector3 start(m_owner->get_x(), m_owner->get_y(), 0.0f);
    const Vector3 end(m_end_x, m_end_y, 0.0f);
    // Exact walks end at the requested point, others at the path's last cell.
    m_curve.build_from_path(m_path, *collision, start, m_exact ? &end : nullptr);
    m_has_curve = true;
    m_curve_position = 0.0f;
    m_curve_point = m_curve.point_at(0.0f);
}

void Char_move::update(float elapsed)
{
    if (!m_moving)
        return;
    m_start_delay -= elapsed;
    if (m_start_delay >= 0.0f)
        return;
    // The scene the walk was ordered in: the character's own, which is
    // current whenever the game steps it.
    Adventure_scene* scene = m_scene;
    // This is true only on the step where the delay crosses zero. With delay 0.1 and elapsed 0.25,
    // the first step gives -0.15 >= -0.25, and the next gives -0.4, which is false.
    if (m_start_delay >= -elapsed)
    {
        build_curve(*scene);
        m_owner->set_z_absolute(ground_height(scene, m_owner->get_x(), m_owner->get_y()) +
                                m_owner->get_z_offset() + m_owner->get_model_z());
    }
    if (!m_has_curve)
        return;

    // What the clips moved the character this step is how far it walks.
    const Matrix placement = m_owner->get_transform();
    const float previous_x = m_previous_placement._41, previous_y = m_previous_placement._42;
    // The distance is the horizontal change of the translation row from the previous placement to
    // the current transform.
    const float dx = placement._41 - previous_x, dy = placement._42 - previous_y;
    m_curve_position +=
        m_curve.step_for_distance(m_curve_position, m_curve_point, std::sqrt(dx * dx + dy * dy), m_curve_point);
    bool arrived = false;
    // Reaching or passing the curve's length clamps to its end and marks arrival.
    if (m_curve_position >= m_curve.get_length())
    {
        m_curve_position = m_curve.get_length();
        m_curve_point = m_curve.point_at(m_curve_position);
        arrived = true;
    }
    const Vector3 position = m_curve_point;
    // Most steps start where the last one ended, whose ground is known.
    const float previous_ground = previous_x == m_ground_x && previous_y == m_ground_y
                                      ? m_ground
                                      : ground_height(scene, previous_x, previous_y);
    m_ground_x = position.x, m_ground_y = position.y;
    m_ground = ground_height(scene, position.x, position.y);
    // Height is the clip's z plus the ground's rise: z 10 with ground 2 then 3 gives 11.
    const float z = placement._43 + m_ground - previous_ground;

    // The travel direction is the curve's: a step the clips did not move
    // (the first one, or a clip without root motion) still has one. The
    // angle from facing to travel, in [-pi, pi], positive to his right.
    const Vector3 travel = m_curve.direction_at(m_curve_position, m_curve_point);
    const float axis = std::sqrt(placement._11 * placement._11 + placement._12 * placement._12);
    // Facing is the first row projected onto the ground plane with scale removed, and +x when that
    // row has no length.
    const float fx = axis > 0.0f ? placement._11 / axis : 1.0f, fy = axis > 0.0f ? placement._12 / axis : 0.0f;
    // atan2 of the cross and dot products gives the signed angle from facing to travel.
    const float diff = std::atan2(fx * travel.y - fy * travel.x, fx * travel.x + fy * travel.y);

    // The directional blend: ahead (walk or jog) and one side up to a
    // quarter turn, then the side and backwards.
    const float angle = std::fabs(diff);
    const float share = angle * k_blend_per_radian;
    const bool behind = angle > k_pi / 2;
    const Gait_node side = diff >= 0.0f ? RIGHT : LEFT;
    // The opposite side always drops to 0. At 30 degrees right, forward is 2/3 and right 1/3; at
    // 135 degrees, backward and side are each 0.5 and forward is 0.
    set_node_weight(side == RIGHT ? LEFT : RIGHT, 0.0f);
    set_node_weight(m_jog ? JOG : FORWARD, behind ? 0.0f : 1.0f - share);
    set_node_weight(BACKWARD, behind ? share - 1.0f : 0.0f);
    set_node_weight(side, behind ? 2.0f - share : share);

    // One turn a second at most: within that he faces the way.
    const float turn = elapsed * k_two_pi;
    float c = travel.x, s = travel.y;
    // A gap larger than this step's turn limit, or a travel without direction, turns the facing by
    // the limit toward the travel side; otherwise the facing matches the travel exactly.
    if (angle > turn || (travel.x == 0.0f && travel.y == 0.0f))
    {
        // cos and sin are recomputed only when the step's turn changes.
        if (turn != m_turn)
            m_turn = turn, m_turn_cos = std::cos(turn), m_turn_sin = std::sin(turn);
        const float sin_turn = diff >= 0.0f ? m_turn_sin : -m_turn_sin;
        c = fx * m_turn_cos - fy * sin_turn;
        s = fx * sin_turn + fy * m_turn_cos;
    }
    const float scale = m_owner->get_scale();
    Matrix walked = placement;
    // The rotation is rebuilt with the owner's scale: the facing, a perpendicular row with flipped
    // sign, and straight up.
    walked._11 = c * scale, walked._12 = s * scale, walked._13 = 0.0f;
    walked._21 = s * scale, walked._22 = -c * scale, walked._23 = 0.0f;
    walked._31 = 0.0f, walked._32 = 0.0f, walked._33 = scale;
    walked._41 = position.x, walked._42 = position.y, walked._43 = z;
    m_owner->set_transform(walked);

    const float ex = position.x - m_end_x, ey = position.y - m_end_y;
    const float to_end = std::sqrt(ex * ex + ey * ey);
    if (to_end < k_slow_down_distance)
        set_node_weight(MOVE, 1.0f - (0.9f - to_end * 0.05f * 0.9f));

    if (arrived)
    {
        if (m_end_direction_set)
        {
            // The remaining angle to the end direction, as a fraction of a full turn, is passed to
            // rotate along with the target angle.
            const float left = std::fabs(into_half_turns(m_end_direction - std::atan2(s, c)));
            m_owner->rotate(left / k_two_pi, m_end_direction);
        }
        finish_walk();
    }
}

void Char_move::finish_walk()
{
    // Ends the walk in every case: the move node fades out over half a second and action_end is
    // sent.
    m_has_curve = false;
    m_moving = false;
    m_path.clear();
    if (Anim_tree_node* move = m_nodes[MOVE])
        move->fade_out(0.5f);
    dispatch_action_end();
}

void Char_move::stop()
{
    // Stopping while idle sends no event.
    if (m_moving)
        finish_walk();
}

void Char_move::set_end_direction(float angle)
{
    m_end_direction_set = true;
    m_end_direction = angle;
}

void Char_move::get_end_position(bool& moving, float& x, float& y) const
{
    moving = m_moving;
    // An idle character reports its own position.
    x = m_moving ? m_end_x : m_owner->get_x();
    y = m_moving ? m_end_y : m_owner->get_y();
}

float Char_move::get_path_length() const
{
    // Returns the world length summed between consecutive cells, and 0 when idle or without a
    // collision map.
    const Area_map* collision = m_scene ? m_scene->get_current_collision_map() : nullptr;
    if (!m_moving || !collision)
        return 0.0f;
    float length = 0.0f;
    for (size_t i = 1; i < m_path.size(); ++i)
    {
        float ax, ay, bx, by;
        collision->to_world(m_path[i - 1].x, m_path[i - 1].y, ax, ay);
        collision->to_world(m_path[i].x, m_path[i].y, bx, by);
        length += std::hypot(bx - ax, by - ay);
    }
    return length;
}

const std::vector<Routing::Cell>& Char_move::get_path() const
{
    return m_path;
}

void Char_move::dispatch_action_end()
{
    Event event("action_end", this);
    dispatch_event(event);
}
