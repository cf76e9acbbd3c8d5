// The model check on generated files: materials, pictures beside the model
// and clip-only files, each fault a report.

#include "gltf_builder.h"
#include "log_capture.h"
#include "model_test_support.h"
#include "models/granny_sanity_check.h"
#include "pictures/dds_image.h"
#include "temp_dir.h"

#include "core/system_info.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Object = tinygltf::Value::Object;

// A DDS header of the given size and pixel format (no texels needed).
std::string dds_header(uint32_t width, uint32_t height, Pixel_format format)
{
    Dds_header header;
    header.flags = 0x1007;
    header.width = width;
    header.height = height;
    header.pixel_format = pixel_format_block(format);
    return write_dds_header(header);
}

std::vector<int> codes(const Granny_sanity_check& check)
{
    std::vector<int> found;
    for (const Granny_sanity_check_report& report : check.get_reports())
        found.push_back(report.get_error_code());
    return found;
}

class Model_check : public ::testing::Test
{
protected:
    // Every model and picture in these tests is written under the "m" subfolder of the temporary
    // folder, so the folder is made before any test writes there.
    void SetUp() override { mkdir((m_dir.path() + "/m").c_str(), 0755); }

    // Returns the full path even when the write fails; the failure is recorded as a non-fatal test
    // failure, so the caller's load goes on and reports on whatever is there.
    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = m_dir.path() + "/" + name;
        EXPECT_TRUE(System_info::write_file(path, content));
        return path;
    }

    // A model with one box per material, each a mesh of its own.
    std::string model(const std::string& name, const std::vector<Object>& image_extras, bool shader_name = true)
    {
        // Material i is named "m<i>" and is used by a box on its own node "n<i>", so the check
        // meets the materials in the order of image_extras; with shader_name false the material's
        // extras are empty instead of holding "Shader Name".
        model_test::Gltf_builder b;
        for (size_t i = 0; i < image_extras.size(); ++i)
        {
            const int material = b.add_material("m" + std::to_string(i),
                                                shader_name ? Object{{"Shader Name", tinygltf::Value(std::string("s"))}}
                                                            : Object{},
                                                "", "", image_extras[i]);
            b.add_boxes(b.add_node("n" + std::to_string(i)), {{0, 0, 0}}, 0.1f, material);
        }
        return write(name, b.json());
    }

    Temp_dir m_dir;
    Log_capture m_log;
};

// The picture entry the check reads: only the last part of the path is used, and the file is
// looked for as a .dds beside the model.
Object file_name(const std::string& name)
{
    return {{"File Name", tinygltf::Value(name)}};
}

} // namespace

TEST_F(Model_check, pictures_are_looked_for_beside_the_model_by_their_bare_names)
{
    // The Windows path C:\art\wood.tga turns into <temp>/m/wood.dds. No such file exists yet, so
    // the only report is code 8, with that path as its first parameter.
    const std::string chair = model("m/chair.gltf", {file_name("C:\\art\\wood.tga")});
    Granny_sanity_check check;
    EXPECT_FALSE(check.load_granny_file(chair));
    ASSERT_EQ(codes(check), std::vector<int>{8});
    EXPECT_EQ(check.get_reports()[0].get_error_param(0), m_dir.path() + "/m/wood.dds");

    struct Case
    {
        uint32_t width, height;
        Pixel_format format;
        std::vector<int> codes;
    };
    // Each case rewrites wood.dds and reloads the same model with the same check object. The load
    // returns true exactly when no code is expected, and the list must hold only that load's
    // codes. For example, a 4096 x 4096 DXT1 picture gives 11 then 12, 300 x 256 DXT1 gives 12
    // alone, and X8R8G8B8 or R5G6B5 gives 10.
    const Case cases[] = {
        {512, 256, Pixel_format::DXT1, {}},
        {256, 256, Pixel_format::DXT5, {}},
        {64, 64, Pixel_format::A8R8G8B8, {}},
        {4096, 4096, Pixel_format::DXT1, {11, 12}},
        {300, 256, Pixel_format::DXT1, {12}},
        {256, 256, Pixel_format::X8R8G8B8, {10}},
        {256, 256, Pixel_format::R5G6B5, {10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        write("m/wood.dds", dds_header(c.width, c.height, c.format));
        EXPECT_EQ(check.load_granny_file(chair), c.codes.empty());
        EXPECT_EQ(codes(check), c.codes);
    }
    // Bytes that are no DDS file at all give 9. A DXT1 header cut to its first 60 bytes gives 10
    // instead.
    write("m/wood.dds", "PNG?");
    check.load_granny_file(chair);
    EXPECT_EQ(codes(check), std::vector<int>{9});
    write("m/wood.dds", dds_header(64, 64, Pixel_format::DXT1).substr(0, 60));
    check.load_granny_file(chair);
    EXPECT_EQ(codes(check), std::vector<int>{10});

    // A bare file name: the picture beside it in the working folder.
    write("m/wood.dds", dds_header(64, 64, Pixel_format::DXT1));
    // The working folder is shared by the whole process. The results are kept in locals and
    // checked only after chdir back, so no later test runs inside the m folder.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir((m_dir.path() + "/m").c_str()), 0);
    Granny_sanity_check bare;
    const bool passed = bare.load_granny_file("chair.gltf");
    // The same object loads a model that is not there and returns false. The check that follows
    // expects exactly code 1, so this failed load's list replaces the empty list of the load
    // before it.
    EXPECT_FALSE(bare.load_granny_file("no_such_model.gltf"));
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(passed);
    EXPECT_EQ(codes(bare), std::vector<int>{1});
}

TEST_F(Model_check, material_faults_stop_the_check_and_earlier_faults_stay)
{
    // Mesh 0's picture is missing (8), mesh 1 has no "Shader Name" (6):
    // the check stops there and mesh 2 is never looked at.
    model_test::Gltf_builder b;
    // Three meshes built by hand give a fixed order in which the check meets the faults.
    const Object shader = {{"Shader Name", tinygltf::Value(std::string("s"))}};
    b.add_boxes(b.add_node("a"), {{0, 0, 0}}, 0.1f, b.add_material("a", shader, "", "", file_name("a.tga")));
    b.add_boxes(b.add_node("b"), {{0, 0, 0}}, 0.1f, b.add_material("b", {}, "", "", file_name("b.tga")));
    b.add_boxes(b.add_node("c"), {{0, 0, 0}}, 0.1f, b.add_material("c", shader));
    Granny_sanity_check check;
    EXPECT_FALSE(check.load_granny_file(write("m/three.gltf", b.json())));
    // Mesh a gives 8 and mesh b gives 6. Nothing comes from mesh c, although its material has no
    // picture at all.
    EXPECT_EQ(codes(check), (std::vector<int>{8, 6}));

    struct Case
    {
        std::vector<Object> images;
        bool shader_name;
        std::vector<int> codes;
    };
    // One check object is reused across the cases, so each list must start afresh. Extras with no
    // "File Name" and with a shader name give 7. Without a shader name they give 6 alone, with no
    // 7 after it.
    const Case cases[] = {
        // A material without any map.
        {{Object{}}, true, {7}},
        {{Object{{"Other", tinygltf::Value(1.0)}}}, false, {6}},
    };
    for (const Case& c : cases)
    {
        check.load_granny_file(model("m/case.gltf", c.images, c.shader_name));
        EXPECT_EQ(codes(check), c.codes);
    }
    // The model check starts a new list.
    check.load_granny_file(model_test::fox_path());
    EXPECT_EQ(codes(check), std::vector<int>{6});
}

TEST_F(Model_check, a_mesh_without_triangles_is_reported_and_the_others_checked)
{
    model_test::Gltf_builder b;
    const int points = b.add_node("points");
    b.add_boxes(points, {{0, 0, 0}}, 0.1f);
    // This is the first add_boxes call, so its mesh is meshes[0]. Switching its primitive to
    // points leaves that mesh with no triangles.
    b.model().meshes[0].primitives[0].mode = TINYGLTF_MODE_POINTS;
    const Object shader = {{"Shader Name", tinygltf::Value(std::string("s"))}};
    // The second mesh has a shader name and a valid 64 x 64 DXT1 wood.dds beside it, so 17 is the
    // only report and the check still returns false.
    b.add_boxes(b.add_node("box"), {{0, 0, 0}}, 0.1f, b.add_material("a", shader, "", "", file_name("wood.tga")));
    write("m/wood.dds", dds_header(64, 64, Pixel_format::DXT1));
    Granny_sanity_check check;
    EXPECT_FALSE(check.load_granny_file(write("m/two.gltf", b.json())));
    EXPECT_EQ(codes(check), std::vector<int>{17});

    // A node with no mesh at all gives 4. A .glb whose bytes begin with the glTF magic but hold
    // nothing else gives 2.
    model_test::Gltf_builder empty;
    empty.add_node("nothing");
    check.load_granny_file(write("m/empty.gltf", empty.json()));
    EXPECT_EQ(codes(check), std::vector<int>{4});
    check.load_granny_file(write("m/broken.glb", "glTF junk"));
    EXPECT_EQ(codes(check), std::vector<int>{2});
}

TEST_F(Model_check, animation_checks_add_their_faults_with_the_file_path)
{
    model_test::Gltf_builder b;
    // A node with an empty name and no parent, whose translation track moves it from (0,0,0) to
    // (0,1,0) between times 0 and 1. Its only report, 18, carries the clip file's path as its
    // first parameter.
    const int unnamed = b.add_node("", -1, {0, 1, 0});
    b.add_clip("c", {{unnamed, "translation", {0, 1}, {0, 0, 0, 0, 1, 0}}});
    const std::string clips = write("clips.gltf", b.json());
    Granny_sanity_check check;
    EXPECT_FALSE(check.load_granny_animation_file(clips));
    EXPECT_EQ(codes(check), std::vector<int>{18});
    EXPECT_EQ(check.get_reports()[0].get_error_param(0), clips);
    // A second file's faults follow the first's; the model file has all of them.
    EXPECT_FALSE(check.load_granny_animation_file(model_test::fox_path()));
    EXPECT_EQ(codes(check), (std::vector<int>{18, 14, 15, 16}));
    model_test::Gltf_builder still;
    still.add_node("root");
    // A file with a node but no clip adds 13 at the end.
    EXPECT_FALSE(check.load_granny_animation_file(write("still.gltf", still.json())));
    EXPECT_EQ(codes(check).back(), 13);
    // After clear_errors, an out-of-range get_error returns null. The failed index check it logs
    // is caught by m_log.
    check.clear_errors();
    EXPECT_EQ(check.get_error_count(), 0);
    EXPECT_EQ(check.get_error(0), nullptr);
    EXPECT_TRUE(m_log.contains("index >= 0 && index < get_error_count()"));
}
