#pragma once

#include "scene/adventure_scene.h"
#include "scene/scene.h"

// Makes every scene of the game an adventure scene.
class Adventure_scene_factory : public Scene_factory
{
public:
    Scene* create_scene(const std::string& scene_id) override { return new Adventure_scene(scene_id); }
};
