#pragma once

#include "characters/walk_curve.h"
#include "events/event.h"
#include "maps/routing.h"
#include "math/math_types.h"

#include <vector>

class Adventure_scene;
class Anim_tree_node;
class Character;

// The walker of a character. A walk order (`move_to`) routes a path over the
// current scene's collision map, the other characters being soft obstacles,
// and after a short start delay lays a walk curve through it. From then on
// the character's own clips drive the walk: each step the ground distance
// their root motion moved the character is the distance it advances along
// the curve. The walker keeps it on the ground of the scene's height map,
// turns it towards the direction of travel at one turn a second, blends the
// directional gaits ("forward", "backward", "left", "right", or "jog"
// instead of "forward") by the angle between facing and travel, slows the
// walk ("move") down over the last 20 units, and dispatches "action_end"
// when the walk ends or is stopped.
//
// Animation nodes the character's tree lacks are left out of the blending
// (logged once per order).
class Char_move : public Event_target
{
public:
    static constexpr float k_start_delay = 0.125f;
    // Orders that end this close to the character need no walk.
    static constexpr float k_near_order = 50.0f;
    // Orders farther than this jog unless told to walk.
    static constexpr float k_jog_distance = 400.0f;
    // Another character keeps walk targets this far away.
    static constexpr float k_keep_away = 100.0f;
    static constexpr float k_slow_down_distance = 20.0f;

    explicit Char_move(Character* owner);
    ~Char_move() override;

    Char_move(const Char_move&) = delete;
    Char_move& operator=(const Char_move&) = delete;

    // One step of walking (after the character's animation step).
    void update(float elapsed);
    // A walk order to (x, y). Unless `exact`, a target within 100 units of
    // another visible, routing-blocking character is pushed out to 100 units
    // from it, and an order that ends within 50 units needs no walk: it
    // ends at once ("action_end"; a running walk stops). With `exact` the
    // walk ends on (x, y) itself rather than on its cell. `walk` forces the
    // walking gait, `jog` the jog; otherwise orders over 400 units jog.
    // Refused (logged, false; the walker stays as it was) without a current
    // adventure scene or collision map, or when no path leads there.
    bool move_to(float x, float y, bool exact = false, bool walk = false, bool jog = false);
    // The direction (radians) to face at the end of the walk; every order
    // forgets it.
    void set_end_direction(float angle);
    // Ends a running walk at once ("action_end"); nothing otherwise.
    void stop();
    // While walking (true): where the walk ends; otherwise (false) where the
    // character stands.
    void get_end_position(bool& moving, float& x, float& y) const;
    // While walking: the length of the routed path through its cells' world
    // points; otherwise 0.
    float get_path_length() const;

    bool is_moving() const { return m_moving; }
    bool is_jogging() const { return m_jog; }
    // The routed path of the running walk (cells of the collision map);
    // empty when idle.
    const std::vector<Routing::Cell>& get_path() const;
    // The walk curve and the distance reached along it, once the walk has
    // started (after the start delay).
    bool has_curve() const { return m_has_curve; }
    float get_curve_position() const { return m_curve_position; }
    float get_curve_length() const { return m_curve.get_length(); }
    Character* get_owner() const { return m_owner; }

    // The placement before this step's animation, kept by the character.
    void set_previous_placement(const Matrix& placement) { m_previous_placement = placement; }

private:
    enum Gait_node
    {
        FORWARD,
        BACKWARD,
        LEFT,
        RIGHT,
        JOG,
        MOVE,
        GAIT_NODE_COUNT
    };

    void find_nodes();
    void set_node_weight(Gait_node node, float weight);
    void build_curve(Adventure_scene& scene);
    void finish_walk();
    void dispatch_action_end();

    Character* m_owner;
    // The scene of the running walk (the character's; not owned).
    Adventure_scene* m_scene = nullptr;
    Walk_curve m_curve;
    bool m_has_curve = false;
    bool m_jog = false;
    float m_start_delay = 0.0f;
    std::vector<Routing::Cell> m_path;
    float m_end_x = 0.0f;
    float m_end_y = 0.0f;
    bool m_exact = false;
    bool m_moving = false;
    bool m_end_direction_set = false;
    float m_end_direction = 0.0f;
    Matrix m_previous_placement;
    float m_curve_position = 0.0f;
    // The curve's point at the curve position.
    Vector3 m_curve_point;
    // The ground height at the last position written, and the last turn
    // limit's cosine and sine (steps have one length).
    float m_ground_x = 0.0f, m_ground_y = 0.0f, m_ground = 0.0f;
    float m_turn = -1.0f, m_turn_cos = 1.0f, m_turn_sin = 0.0f;
    Anim_tree_node* m_nodes[GAIT_NODE_COUNT] = {};
};
