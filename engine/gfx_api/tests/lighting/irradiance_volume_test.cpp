#include "lighting/irradiance_volume.h"

#include "core/system_info.h"
#include "directory_registry.h"
#include "irradiance_file.h"
#include "log_capture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace irradiance_test;

namespace {

const Vector3 k_low(-100, -50, 0);
const Vector3 k_high(100, 50, 200);
const Vector3 k_mid = (k_low + k_high) * 0.5f;

std::vector<uint32_t> indices(uint32_t first)
{
    std::vector<uint32_t> result;
    for (uint32_t k = 0; k < 8; ++k)
        result.push_back(first + k);
    return result;
}

// A root subdivided once over (k_low, k_high): samples 0-7 at the root's
// corners, child j's corner k takes sample 8 + 8 j + k.
Volume_file two_levels()
{
    Volume_file file;
    for (int k = 0; k < 8; ++k)
        file.sample(numbered_sample(float(k)));
    for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 8; ++k)
            file.sample(numbered_sample(float(100 + 8 * j + k)));
    file.cell(true, k_low, k_high, indices(0));
    for (int j = 0; j < 8; ++j)
    {
        const Vector3 low(j & 4 ? k_mid.x : k_low.x, j & 2 ? k_mid.y : k_low.y, j & 1 ? k_mid.z : k_low.z);
        const Vector3 high(j & 4 ? k_high.x : k_mid.x, j & 2 ? k_high.y : k_mid.y, j & 1 ? k_high.z : k_mid.z);
        file.cell(false, low, high, indices(8 + 8 * uint32_t(j)));
    }
    return file;
}

// A one-cell volume over (low, high), corner k with numbered_sample(k).
Volume_file one_cell(const Vector3& low = k_low, const Vector3& high = k_high)
{
    Volume_file file;
    for (int k = 0; k < 8; ++k)
        file.sample(numbered_sample(float(k)));
    file.cell(false, low, high, indices(0));
    return file;
}

void expect_sample(const Irradiance_sample& actual, const Irradiance_sample& expected)
{
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_NEAR(actual.red[i], expected.red[i], 1e-3f) << "red " << i;
        EXPECT_NEAR(actual.green[i], expected.green[i], 1e-3f) << "green " << i;
        EXPECT_NEAR(actual.blue[i], expected.blue[i], 1e-3f) << "blue " << i;
    }
    EXPECT_NEAR(actual.colour_weight.x, expected.colour_weight.x, 1e-3f);
    EXPECT_NEAR(actual.colour_weight.z, expected.colour_weight.z, 1e-3f);
    EXPECT_NEAR(actual.weighted_colour.y, expected.weighted_colour.y, 1e-3f);
    Vector3 direction = expected.light_direction;
    direction.normalize();
    EXPECT_NEAR(actual.light_direction.x, direction.x, 1e-5f);
    EXPECT_NEAR(actual.light_direction.y, direction.y, 1e-5f);
    EXPECT_NEAR(actual.light_direction.z, direction.z, 1e-5f);
}

// The mean of numbered samples first .. first + 7 is the numbered sample of
// their mean seed, but for the direction, which is summed before it is
// normalised: (seed + 1, 0, 1) is linear in the seed too.
Irradiance_sample mean_of(float first)
{
    return numbered_sample(first + 3.5f);
}

class Irradiance_volume_test : public ::testing::Test
{
protected:
    std::string write(const std::string& name, const std::string& bytes)
    {
        EXPECT_TRUE(System_info::write_file(m_dir.path() + "/" + name, bytes));
        return name;
    }

    Temp_dir m_dir;
    Directory_registry m_registry{m_dir.path()};
    Irradiance_volume m_volume;
};

} // namespace

TEST_F(Irradiance_volume_test, a_point_at_a_leaf_corner_gives_that_corners_sample)
{
    ASSERT_TRUE(m_volume.load(write("v.irr", two_levels().bytes())));
    EXPECT_EQ(m_volume.get_samples().size(), 72u);
    for (int j : {0, 5, 7})
        for (int k = 0; k < 8; ++k)
        {
            SCOPED_TRACE("child " + std::to_string(j) + " corner " + std::to_string(k));
            // Points on the high side of a mid-plane belong to the high child,
            // so corners there are taken from the child that starts there.
            const Vector3 low(j & 4 ? k_mid.x : k_low.x, j & 2 ? k_mid.y : k_low.y, j & 1 ? k_mid.z : k_low.z);
            const Vector3 high(j & 4 ? k_high.x : k_mid.x, j & 2 ? k_high.y : k_mid.y,
                               j & 1 ? k_high.z : k_mid.z);
            const Vector3 corner(k & 4 ? high.x : low.x, k & 2 ? high.y : low.y, k & 1 ? high.z : low.z);
            // A corner on a high side of a child whose side is low there lies
            // on a mid-plane and so in the neighbouring child.
            if (k & ~j)
                continue;
            Irradiance_sample result;
            ASSERT_TRUE(m_volume.sample(corner, result));
            expect_sample(result, numbered_sample(float(100 + 8 * j + k)));
        }
}

TEST_F(Irradiance_volume_test, points_inside_leaves_blend_their_corners)
{
    ASSERT_TRUE(m_volume.load(write("v.irr", two_levels().bytes())));
    Irradiance_sample result;
    // The centre of child 2 (low x, high y, low z): the mean of its corners.
    const Vector3 centre((k_low.x + k_mid.x) / 2, (k_mid.y + k_high.y) / 2, (k_low.z + k_mid.z) / 2);
    ASSERT_TRUE(m_volume.sample(centre, result));
    expect_sample(result, mean_of(100 + 16));
    EXPECT_FLOAT_EQ(result.position.x, centre.x);

    // The root's centre lies on every mid-plane: child 7, at its corner 0.
    ASSERT_TRUE(m_volume.sample(k_mid, result));
    expect_sample(result, numbered_sample(100 + 56));
    // The root's maximum corner is inside: child 7's corner 7.
    ASSERT_TRUE(m_volume.sample(k_high, result));
    expect_sample(result, numbered_sample(100 + 63));

    // A quarter of the way along x in child 0: corners with bit 4 weigh 1/4.
    const Vector3 point(k_low.x + (k_mid.x - k_low.x) / 4, k_low.y, k_low.z);
    ASSERT_TRUE(m_volume.sample(point, result));
    EXPECT_NEAR(result.red[0], 0.75f * 100 + 0.25f * 104, 1e-3f);
}

TEST_F(Irradiance_volume_test, points_outside_give_no_light_and_keep_the_direction)
{
    ASSERT_TRUE(m_volume.load(write("v.irr", two_levels().bytes())));
    for (const Vector3& outside : {Vector3(k_low.x - 0.01f, 0, 10), Vector3(0, k_high.y + 1, 10),
                                   Vector3(0, 0, -1), Vector3(0, 0, 1e9f)})
    {
        Irradiance_sample result = numbered_sample(3);
        result.light_direction = Vector3(0.25f, 0.5f, 0.75f);
        EXPECT_FALSE(m_volume.sample(outside, result));
        for (int i = 0; i < 9; ++i)
            EXPECT_TRUE(result.red[i] == 0 && result.green[i] == 0 && result.blue[i] == 0);
        EXPECT_EQ(result.colour_weight, Vector3(1, 1, 1));
        EXPECT_EQ(result.weighted_colour, Vector3(1, 1, 1));
        EXPECT_EQ(Irradiance_volume::light_colour(result), Vector3(1, 1, 1));
        EXPECT_EQ(result.light_direction, Vector3(0.25f, 0.5f, 0.75f));
    }
}

TEST_F(Irradiance_volume_test, a_root_without_children_is_one_cell)
{
    ASSERT_TRUE(m_volume.load(write("v.irr", one_cell().bytes())));
    Irradiance_sample result;
    ASSERT_TRUE(m_volume.sample(k_mid, result));
    expect_sample(result, mean_of(0));
    ASSERT_TRUE(m_volume.sample(Vector3(k_high.x, k_low.y, k_high.z), result));
    expect_sample(result, numbered_sample(5));
}

// A leaf flat on an axis (a volume over a floor) blends both sides equally
// there rather than dividing by zero.
TEST_F(Irradiance_volume_test, flat_leaves_blend_both_sides_of_the_flat_axis)
{
    ASSERT_TRUE(m_volume.load(write("v.irr", one_cell(Vector3(0, 0, 50), Vector3(10, 10, 50)).bytes())));
    Irradiance_sample result;
    ASSERT_TRUE(m_volume.sample(Vector3(0, 0, 50), result));
    // Corners 0 and 1 (z low and high) at (0, 0).
    EXPECT_NEAR(result.red[0], 0.5f, 1e-5f);
    EXPECT_FALSE(std::isnan(result.light_direction.x));
    EXPECT_FALSE(m_volume.sample(Vector3(0, 0, 50.5f), result));
}

TEST_F(Irradiance_volume_test, light_colour_divides_by_the_weight_and_zero_weights_give_one)
{
    Irradiance_sample s;
    s.weighted_colour = Vector3(0.5f, 0.25f, 0.3f);
    s.colour_weight = Vector3(1.0f, 0.5f, 0.0f);
    const Vector3 colour = Irradiance_volume::light_colour(s);
    EXPECT_FLOAT_EQ(colour.x, 0.5f);
    EXPECT_FLOAT_EQ(colour.y, 0.5f);
    EXPECT_FLOAT_EQ(colour.z, 1.0f);

    ASSERT_TRUE(m_volume.load(write("v.irr", one_cell().bytes())));
    Irradiance_sample blended;
    ASSERT_TRUE(m_volume.sample(k_low, blended));
    // Corner 0: weighted colour 0, weight (1, 2, 4).
    EXPECT_EQ(Irradiance_volume::light_colour(blended), Vector3(0, 0, 0));
}

// The effect's light for a normal: a constant term only (L0) is the same
// for every normal; a light from +x (L3 < 0, the basis has -x) brightens
// normals facing +x.
TEST_F(Irradiance_volume_test, evaluation_follows_the_basis_signs)
{
    Irradiance_sample s;
    s.red[0] = s.green[0] = s.blue[0] = 2.0f;
    const Vector3 up = Irradiance_volume::evaluate(s, Vector3(0, 0, 1));
    const Vector3 side = Irradiance_volume::evaluate(s, Vector3(-1, 0, 0));
    EXPECT_NEAR(up.x, 2.0f * 0.2820948f, 1e-5f);
    EXPECT_NEAR(side.y, up.y, 1e-6f);

    struct Case
    {
        int coefficient;
        Vector3 towards;
    } cases[] = {{3, Vector3(1, 0, 0)}, {1, Vector3(0, 1, 0)}, {2, Vector3(0, 0, 1)}};
    for (const Case& c : cases)
    {
        Irradiance_sample lobe = s;
        lobe.red[c.coefficient] = c.coefficient == 2 ? 1.0f : -1.0f;
        const Vector3 facing = Irradiance_volume::evaluate(lobe, c.towards);
        const Vector3 away = Irradiance_volume::evaluate(lobe, c.towards * -1.0f);
        EXPECT_GT(facing.x, away.x + 0.5f) << c.coefficient;
        EXPECT_FLOAT_EQ(facing.y, away.y) << c.coefficient;
    }
}

TEST_F(Irradiance_volume_test, broken_files_fail_and_leave_no_volume)
{
    const std::string good = two_levels().bytes();
    Volume_file wrong_index;
    wrong_index.sample(numbered_sample(0));
    wrong_index.cell(false, k_low, k_high, {0, 0, 0, 0, 0, 0, 0, 1});
    // Child 0 subdivided again at every level: 34 levels below the root.
    Volume_file deep;
    deep.sample(numbered_sample(0));
    for (int level = 0; level < 34; ++level)
        deep.cell(true, k_low, k_high, std::vector<uint32_t>(8, 0));
    for (int level = 0; level < 34; ++level)
        for (int k = 0; k < 8; ++k)
            deep.cell(false, k_low, k_high, std::vector<uint32_t>(8, 0));
    std::string huge_count = good;
    huge_count[3] = char(0x7f);

    struct Case
    {
        const char* name;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"empty", "", "too short for its samples"},
        {"short count", good.substr(0, 3), "too short for its samples"},
        {"count beyond the file", huge_count, "too short for its samples"},
        {"inside a sample", good.substr(0, 4 + 156 * 71 + 100), "too short for its samples"},
        {"no cells", good.substr(0, 4 + 156 * 72), "ends inside a cell"},
        {"inside the root", good.substr(0, 4 + 156 * 72 + 40), "ends inside a cell"},
        {"inside the last child", good.substr(0, good.size() - 1), "ends inside a cell"},
        {"corner index", wrong_index.bytes(), "corner sample index beyond the samples"},
        {"too deep", deep.bytes(), "octree deeper than 32 levels"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_volume.load(write("good.irr", good)));
        Log_capture log;
        EXPECT_FALSE(m_volume.load(write("bad.irr", c.bytes)));
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
        EXPECT_TRUE(m_volume.get_samples().empty());
        Irradiance_sample result;
        EXPECT_FALSE(m_volume.sample(k_mid, result));
        EXPECT_FALSE(m_volume.sample(Vector3(), result));
    }
    EXPECT_FALSE(m_volume.load("missing.irr"));
}

TEST_F(Irradiance_volume_test, a_new_load_replaces_samples_and_tree)
{
    ASSERT_TRUE(m_volume.load(write("a.irr", two_levels().bytes())));
    ASSERT_TRUE(m_volume.load(write("b.irr", one_cell(Vector3(0, 0, 0), Vector3(1, 1, 1)).bytes())));
    EXPECT_EQ(m_volume.get_samples().size(), 8u);
    Irradiance_sample result;
    EXPECT_FALSE(m_volume.sample(k_low, result));
    ASSERT_TRUE(m_volume.sample(Vector3(1, 1, 1), result));
    expect_sample(result, numbered_sample(7));
}
