#include "device/render_context.h"

#include <gtest/gtest.h>

#include <cstdlib>

// A driver that offers less than OpenGL 3.3 core: the player is told with
// the localised texts (here their ids: no interpreter runs), and the game
// ends with exit code 1 rather than crashing.
TEST(Unsupported_device, without_opengl_3_3_the_game_says_so_and_exits_with_1)
{
    // A fresh process, so that the driver reads its version override.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("MESA_GL_VERSION_OVERRIDE", "3.0", 1);
            unsetenv("DISPLAY");
            std::unique_ptr<Render_context> context = Render_context::create_render_context();
            context->set_fullscreen(false);
            context->set_visible(false);
            context->init();
        },
        ::testing::ExitedWithCode(1),
        "TXT_SYSTEM_UNSUPPORTED_GRAPHIC_HARDWARE\nTXT_SYSTEM_GRAPHIC_FEATURES_NOT_SUPPORTED");
}
