// The public models drawn on their own, held against reference pictures
// (references/, made with model_view and looked at): a wrong axis, winding,
// skin or material shows as a different picture.

#include "model_test_support.h"
#include "model_view.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>

namespace {

// One reference: the picture file under references/, the model path, the clip name (empty for the
// default), the time in seconds and the scale.
struct Reference
{
    const char* picture;
    std::string file;
    const char* clip;
    float time;
    float scale;
};

} // namespace

TEST(Model_view, the_public_models_look_like_their_references)
{
    // Testwuson is converted into this temporary folder, which lives through the whole loop. An
    // empty path means the conversion failed, and that fails the case.
    Temp_dir converted;
    const std::string wuson = model_test::convert_testwuson(converted);
    // The fox is scaled by 0.01, the factor the model_view usage gives for a model authored in
    // centimetres.
    const Reference references[] = {
        {"fox_walk.png", model_test::fox_path(), "Walk", 0.3f, 0.01f},
        {"cesium_man.png", model_test::cesium_man_path(), "", 1.0f, 1.0f},
        {"simple_skin.png", model_test::simple_skin_path(), "", 1.0f, 1.0f},
        {"testwuson_walk.png", wuson, "Wuson_Walk", 1.0f, 1.0f},
    };
    for (const Reference& reference : references)
    {
        SCOPED_TRACE(reference.picture);
        ASSERT_FALSE(reference.file.empty()) << "Testwuson could not be converted (assimp-utils)";
        Model_view_options options;
        options.file = reference.file;
        options.clip = reference.clip;
        options.time = reference.time;
        options.scale = reference.scale;
        options.width = 160;
        options.height = 120;
        options.game_folder = std::string(ENGINE_SOURCE_DIR) + "/game";
        Model_view_picture picture;
        std::string error;
        ASSERT_TRUE(render_model_view(options, picture, error)) << error;

        int width = 0, height = 0, channels = 0;
        const std::string path = std::string(ENGINE_SOURCE_DIR) + "/tools/model_view/references/" + reference.picture;
        unsigned char* expected = stbi_load(path.c_str(), &width, &height, &channels, 4);
        ASSERT_NE(expected, nullptr) << path;
        ASSERT_EQ(width, picture.width);
        ASSERT_EQ(height, picture.height);
        // Rasterisers may round a few edge pixels differently.
        int differing = 0, model_pixels = 0;
        // A pixel differs when any of its colour channels is off by more than 24. At 160 × 120, at
        // most 192 pixels may differ.
        for (int i = 0; i < width * height; ++i)
        {
            int largest = 0;
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(int(expected[i * 4 + c]) - int(picture.rgba[i * 4 + c])));
            differing += largest > 24;
            // Pixels whose red or green is not the 0x60 clear grey count as model. More than 300
            // of them show that the model was drawn at all.
            model_pixels += expected[i * 4] != 0x60 || expected[i * 4 + 1] != 0x60;
        }
        stbi_image_free(expected);
        EXPECT_GT(model_pixels, 300);
        EXPECT_LE(differing, width * height / 100) << differing << " pixels differ";
    }
}
