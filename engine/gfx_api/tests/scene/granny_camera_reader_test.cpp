/*
 * Tests that the camera reader loads glTF cameras from a file and converts them into the engine's
 * frame. Only perspective cameras that have both an aspect ratio and a far plane, and that sit
 * under the chosen scene's nodes, are kept. The fixture writes each document into a temporary
 * folder and passes its path to a single reader that lives for the whole test, so cameras from
 * successive loads pile up in it. Positions come out scaled by 100 with y and z swapped, and
 * angles, planes and indices are checked against values worked out by hand.
 */
#include "scene/granny_camera_reader.h"

#include "core/system_info.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Scene 1 (the default) holds a camera node at (1, 2, 3) metres, a parent
// turned 90 degrees about y at (10, 0, 0) with a camera child 2 m along its
// z, and nodes whose cameras are skipped; scene 0 holds another camera.
const char* const k_gltf = R"({
  "asset": {"version": "2.0"},
  "scene": 1,
  "scenes": [{"nodes": [6]}, {"nodes": [0, 1, 3, 4, 5, 7]}],
  "cameras": [
    {"type": "perspective", "perspective": {"aspectRatio": 1.5, "yfov": 0.8, "znear": 0.1, "zfar": 50}},
    {"type": "perspective", "name": "lens", "perspective": {"aspectRatio": 2.0, "yfov": 0.5, "znear": 0.2, "zfar": 20}},
    {"type": "orthographic", "orthographic": {"xmag": 1, "ymag": 1, "znear": 0.1, "zfar": 10}},
    {"type": "perspective", "perspective": {"yfov": 0.5, "znear": 0.2, "zfar": 20}},
    {"type": "perspective", "perspective": {"aspectRatio": 1.0, "yfov": 0.5, "znear": 0.2}}
  ],
  "nodes": [
    {"name": "front", "camera": 0, "translation": [1, 2, 3]},
    {"name": "turned", "translation": [10, 0, 0], "rotation": [0, 0.70710678, 0, 0.70710678], "children": [2]},
    {"camera": 1, "translation": [0, 0, 2]},
    {"name": "flat", "camera": 2},
    {"name": "no aspect", "camera": 3},
    {"name": "no far plane", "camera": 4},
    {"name": "elsewhere", "camera": 0},
    {"name": "scaled", "camera": 0, "matrix": [2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,-1,1]}
  ]
})";

// Checks each axis on its own so that a failure names the axis that is off; the default tolerance
// suits unit vectors, and positions in hundreds pass a looser one.
void expect_vector(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class Granny_camera_reader_test : public ::testing::Test
{
protected:
    // Returns the full path for the reader; a failed write is recorded but the test goes on.
    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = m_dir.path() + "/" + name;
        EXPECT_TRUE(System_info::write_file(path, content));
        return path;
    }

    Temp_dir m_dir;
    Granny_camera_reader m_reader;
};

} // namespace

TEST_F(Granny_camera_reader_test, reads_the_default_scenes_perspective_cameras_in_the_engines_frame)
{
    ASSERT_TRUE(m_reader.load_cameras_from_file(write("cameras.gltf", k_gltf)));
    // Only front, the turned parent's child and scaled qualify: flat is orthographic, "no aspect"
    // and "no far plane" lack those keys, and elsewhere is only in scene 0.
    ASSERT_EQ(m_reader.get_number_of_cameras(), 3);

    const Granny_camera_data* front = m_reader.get_camera_data(0);
    EXPECT_EQ(front->name, "front");
    // glTF looks along -z with y up; the engine's z is glTF's y.
    expect_vector(front->look_vector, Vector3(0, -1, 0));
    expect_vector(front->up_vector, Vector3(0, 0, 1));
    // (1, 2, 3) m becomes (100, 300, 200): each metre is 100 units, and glTF's z becomes the
    // engine's y.
    expect_vector(front->camera_pos, Vector3(100, 300, 200), 1e-3f);
    // The horizontal angle comes from the vertical one: 2 atan(1.5 tan(0.8 / 2)); the planes are
    // znear 0.1 and zfar 50 times 100.
    EXPECT_NEAR(front->horizontal_viewing_angle, 2 * std::atan(1.5 * std::tan(0.4)), 1e-6);
    EXPECT_NEAR(front->frontplane_z, 10.0f, 1e-4f);
    EXPECT_NEAR(front->backplane_z, 5000.0f, 1e-2f);

    // Through the turned parent: looking along -x, placed at 12 m on x.
    const Granny_camera_data* child = m_reader.get_camera_data(1);
    EXPECT_EQ(child->name, "lens");
    expect_vector(child->look_vector, Vector3(-1, 0, 0));
    expect_vector(child->up_vector, Vector3(0, 0, 1));
    // The quarter turn about y takes the child's (0, 0, 2) to (2, 0, 0), and adding the parent's
    // (10, 0, 0) gives 12 m.
    expect_vector(child->camera_pos, Vector3(1200, 0, 0), 1e-3f);
    EXPECT_NEAR(child->horizontal_viewing_angle, 2 * std::atan(2.0 * std::tan(0.25)), 1e-6);

    // A scaled node still gives unit vectors.
    const Granny_camera_data* scaled = m_reader.get_camera_data(2);
    EXPECT_EQ(scaled->name, "scaled");
    expect_vector(scaled->look_vector, Vector3(0, -1, 0));
    // The column-major matrix has translation (0, 0, -1), which becomes engine y = -100; its scale
    // of 2 has to be divided out of the look vector.
    expect_vector(scaled->camera_pos, Vector3(0, -100, 0), 1e-3f);

    // Indices past the last camera and negative indices both give null.
    EXPECT_EQ(m_reader.get_camera_data(3), nullptr);
    EXPECT_EQ(m_reader.get_camera_data(-1), nullptr);
}

TEST_F(Granny_camera_reader_test, further_files_add_their_cameras_and_unreadable_ones_add_none)
{
    ASSERT_TRUE(m_reader.load_cameras_from_file(write("a.gltf", k_gltf)));
    // A missing file, JSON cut short, and a binary file holding only a header and four stray bytes
    // each fail without adding a camera.
    EXPECT_FALSE(m_reader.load_cameras_from_file(m_dir.path() + "/missing.glb"));
    EXPECT_FALSE(m_reader.load_cameras_from_file(write("broken.gltf", "{\"asset\": ")));
    EXPECT_FALSE(m_reader.load_cameras_from_file(write("broken.glb", std::string("glTF\2\0\0\0", 8) + "xxxx")));
    EXPECT_EQ(m_reader.get_number_of_cameras(), 3);

    // Without a scene list every root node counts.
    std::string no_scenes = k_gltf;
    // Removes the 11 characters of "scene": 1, and then everything from "scenes" up to "cameras".
    no_scenes.replace(no_scenes.find("\"scene\": 1,"), 11, "");
    no_scenes.replace(no_scenes.find("\"scenes\""), no_scenes.find("\"cameras\"") - no_scenes.find("\"scenes\""), "");
    ASSERT_TRUE(m_reader.load_cameras_from_file(write("b.gltf", no_scenes)));
    // Every node except 2, the child of 1, is a root; of these 0, 1 (through 2), 6 and 7 qualify,
    // so four cameras follow the first three in node order: front at 3, lens at 4, elsewhere at 5,
    // scaled at 6.
    ASSERT_EQ(m_reader.get_number_of_cameras(), 7);
    EXPECT_EQ(m_reader.get_camera_data(3)->name, "front");
    EXPECT_EQ(m_reader.get_camera_data(5)->name, "elsewhere");
}
