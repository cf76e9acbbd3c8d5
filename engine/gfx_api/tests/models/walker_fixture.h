#pragma once

// A model object of the walker fixture (gltf_builder.h) with its file cache,
// for tests that need no device: resources from a fresh folder, the
// animation manager, the game clock at 10 s.

#include "filesystem_provider.h"
#include "gltf_builder.h"
#include "log_capture.h"
#include "models/animation.h"
#include "models/granny_object.h"
#include "resources.h"
#include "temp_dir.h"
#include "time/clocks.h"

#include "core/system_info.h"

#include <gtest/gtest.h>

#include <memory>

namespace model_test {

class Walker_test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(System_info::write_file(m_data.path() + "/walker.gltf", walker_model()));
        Resources::init_instance(false);
        m_provider = std::make_unique<Filesystem_provider>(m_data.path());
        Resources::get_instance()->add_resource_provider(m_provider.get());
        Animation_manager::init_instance();
        g_game_time = 10.0;
        m_object = std::make_unique<Granny_object>();
        ASSERT_TRUE(m_object->load_granny_file("walker.gltf"));
        m_tree = m_object->get_animation_tree();
    }

    void TearDown() override
    {
        m_object.reset();
        Animation_manager::release();
        Resources::get_instance()->remove_resource_provider(m_provider.get());
        Resources::release();
        g_game_time = 0.0;
    }

    Animation* clip(const std::string& name)
    {
        return Animation_manager::get_instance()->get_animation("walker.gltf#" + name);
    }

    // One game step of `elapsed` seconds, the clock first, as the game does.
    void step(float elapsed)
    {
        g_game_time += elapsed;
        m_object->update(elapsed);
    }

    // The bone's world position in the current pose.
    Vector3 bone_position(const std::string& name)
    {
        Matrix m;
        m_object->get_bone_transform(m_object->get_bone_index(name), m);
        return m.translation();
    }

    Temp_dir m_data;
    Log_capture m_log;
    std::unique_ptr<Filesystem_provider> m_provider;
    std::unique_ptr<Granny_object> m_object;
    Anim_tree* m_tree = nullptr;
};

} // namespace model_test
