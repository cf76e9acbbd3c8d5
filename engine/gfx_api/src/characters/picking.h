#pragma once

#include <string>
#include <vector>

class Adventure_scene;
class Character;
class Granny_object;

// What picking found under a screen point: the model hit.
struct picked_thing
{
    Granny_object* granny_object = nullptr;
};

using tpicked_things = std::vector<picked_thing>;
using Characters = std::vector<Character*>;

// Picking on the current adventure scene of the game hub's scene manager,
// at a window point. A character counts when one of its triangles lies on
// the segment from the camera to the painted scene's depth under the point,
// so characters hidden by the painting or behind the camera are not picked.
// Hits come nearest first.

// Appends the hits to `things`, which it empties first.
void pick(long x, long y, tpicked_things& things);
// The nearest hit, or null.
Character* pick_character(long x, long y);
Characters pick_characters(long x, long y);
// The nearest hit's identifier, or "".
std::string pick_character_id(long x, long y);

// The same on a given scene.
Characters pick_scene_characters(Adventure_scene& scene, long x, long y);
