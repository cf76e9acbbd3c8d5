/*
 * Tests of Scenery, an ordered list of Sprite objects that answers lookups by index, id and screen
 * point, tracks enabled state, estimates memory and draws its sprites through a recording
 * renderer. Every sprite is built by the fixture's make helper, which first registers the manifest
 * text and pictures as resources under "s/ID" and only then constructs the Sprite, because the
 * Sprite reads those resources when it is made. Refused input shows up as a false return or as
 * assertion text in the hub's log, which log_contains checks afterwards.
 */
#include "recording_render.h"
#include "scene_test_support.h"
#include "sprites/scenery.h"
#include "sprites/sprite.h"

#include <climits>

using namespace scene_test;

namespace {

class Scenery_test : public Hub_test
{
protected:
    void SetUp() override
    {
        Hub_test::SetUp();
        // Each test gets a fresh recorder, and the tests read the draw calls it lists after
        // render.
        m_render = new Recording_render();
    }

    // A committed sprite of the kind with id `id`, size w x h at (x, y).
    Sprite* make(const std::string& id, const std::string& kind, int w, int h, int x = 0, int y = 0,
                 const std::string& extra = "")
    {
        // For x=14, y=10 this gives "offset_x=14\noffset_y=10\n"; extra keys such as z_value are
        // appended after the offsets.
        const std::string offsets = "offset_x=" + std::to_string(x) + "\noffset_y=" + std::to_string(y) + "\n";
        add_resource("s/" + id + ".sprite", sprite_manifest(kind, w, h, offsets + extra));
        add_resource("s/" + id + ".dds", dxt1_solid(w, h));
        // Kinds whose name contains Z_BUFFER need a depth picture of the same size next to the
        // colour picture, here flat at 0.5.
        if (kind.find("Z_BUFFER") != std::string::npos)
            add_resource("s/" + id + "_z.dds", depth_flat(w, h, 0.5f));
        auto* sprite = new Sprite("s/" + id + ".sprite", id);
        // EXPECT rather than ASSERT, so a refused sprite is still returned and the test goes on,
        // with its id in the failure message.
        EXPECT_TRUE(sprite->is_valid()) << id;
        return sprite;
    }

    // A scenery of sprites "a", "b", "c" (a the background).
    void fill_abc(Scenery& scenery)
    {
        scenery.add_sprite(make("a", "BACKGROUND_WITHOUT_Z", 8, 8));
        scenery.add_sprite(make("b", "SPRITE_WITHOUT_Z", 8, 8));
        scenery.add_sprite(make("c", "SPRITE_WITHOUT_Z", 8, 8));
    }

    // Joins the ids in list order, so with one-letter ids "abc" reads as a then b then c.
    std::string ids(const Scenery& scenery)
    {
        std::string result;
        for (const std::string& id : scenery.get_sprite_ids())
            result += id;
        return result;
    }

    Recording_render* m_render = nullptr;
};

} // namespace

TEST_F(Scenery_test, insert_switch_and_remove)
{
    struct Case
    {
        int index;
        const char* order;
    };
    // Expected placements for each index: -1 goes before the last sprite, -10 ends up at the
    // front, 7 goes past the end and so is appended, and 0 goes in front of the background.
    const Case cases[] = {{-1, "absc"}, {-10, "sabc"}, {7, "abcs"}, {1, "asbc"}, {0, "sabc"}};
    for (const Case& c : cases)
    {
        Scenery scenery(nullptr);
        fill_abc(scenery);
        scenery.insert_sprite(c.index, make("s", "SPRITE_WITHOUT_Z", 8, 8));
        EXPECT_EQ(ids(scenery), c.order) << c.index;
    }

    Scenery scenery(nullptr);
    fill_abc(scenery);
    // Indexes below zero or at the count (3) give null instead of failing.
    EXPECT_EQ(scenery.get_sprite_at_index(-1), nullptr);
    EXPECT_EQ(scenery.get_sprite_at_index(3), nullptr);
    EXPECT_EQ(scenery.get_sprite_at_index(2)->get_id(), "c");
    // Swapping a and c exchanges their places, so "abc" becomes "cba".
    EXPECT_TRUE(scenery.switch_sprites("a", "c"));
    EXPECT_EQ(ids(scenery), "cba");
    // Naming the same sprite twice, or an unknown id, returns false and leaves the order as it
    // was; the unknown id also logs the assertion text.
    EXPECT_FALSE(scenery.switch_sprites("a", "a"));
    EXPECT_FALSE(scenery.switch_sprites("a", "zz"));
    EXPECT_TRUE(log_contains("Assertion failed! (false)."));
    EXPECT_EQ(ids(scenery), "cba");

    // Removing or disabling an unknown id changes nothing, as the later "ca" shows.
    scenery.remove_sprite("zz");
    scenery.disable_sprite("zz");
    scenery.remove_sprite("b");
    EXPECT_EQ(ids(scenery), "ca");
    EXPECT_EQ(scenery.get_sprite("b"), nullptr);
    scenery.disable_sprite("a");
    EXPECT_FALSE(scenery.get_sprite("a")->is_enabled());
    scenery.enable_sprite("a");
    EXPECT_TRUE(scenery.get_sprite("a")->is_enabled());
}

// The scene loader puts each sprite at its manifest index, whatever order
// the loads finish in.
TEST_F(Scenery_test, sprites_added_at_their_index_keep_the_order)
{
    Scenery scenery(nullptr);
    // An index past the end grows the list to that index plus one. After c at 2 and a at 0, the
    // count is 3 and slot 1 stays null until b fills it.
    scenery.add_sprite(2, make("c", "SPRITE_WITHOUT_Z", 8, 8));
    scenery.add_sprite(0, make("a", "BACKGROUND_WITHOUT_Z", 8, 8));
    EXPECT_EQ(scenery.get_sprite_count(), 3);
    EXPECT_EQ(scenery.get_sprite_at_index(1), nullptr);
    scenery.add_sprite(1, make("b", "SPRITE_WITHOUT_Z", 8, 8));
    EXPECT_EQ(ids(scenery), "abc");
}

TEST_F(Scenery_test, the_topmost_sprite_answers_id_and_depth)
{
    Scenery scenery(nullptr);
    // An empty scenery reports zero size and zero memory.
    EXPECT_EQ(scenery.get_width(), 0);
    EXPECT_EQ(scenery.get_height(), 0);
    EXPECT_EQ(scenery.get_memory_demand(), 0);

    scenery.add_sprite(make("bg", "BACKGROUND_WITHOUT_Z", 64, 32));
    scenery.add_sprite(make("crate", "SPRITE_WITH_Z_VALUE", 8, 8, 10, 10, "z_value=0.25\n"));
    scenery.add_sprite(make("gull", "SPRITE_WITHOUT_Z", 8, 8, 14, 10));
    // The size is the background's 64 x 32; the smaller sprites inside it do not change it.
    EXPECT_EQ(scenery.get_width(), 64);
    EXPECT_EQ(scenery.get_height(), 32);

    struct Case
    {
        int x, y;
        const char* id;
        float depth;
    };
    // The gull has no depth: the crate under it answers the depth.
    const Case cases[] = {{1, 1, "bg", 1.0f}, {11, 11, "crate", 0.25f}, {15, 11, "gull", 0.25f},
                          {20, 11, "gull", 1.0f}, {30, 20, "bg", 1.0f}};
    // The gull covers 14..21 and the crate 10..17. At (15, 11) the gull is on top for the id, but
    // the depth comes from the crate at 0.25. At (20, 11) only the gull lies over the background,
    // so the depth is the background's 1.0.
    for (const Case& c : cases)
    {
        EXPECT_EQ(scenery.get_sprite_id(c.x, c.y), c.id) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(scenery.get_z_value(c.x, c.y), c.depth) << c.x << "," << c.y;
    }
    // A point outside every sprite gives an empty id.
    EXPECT_EQ(scenery.get_sprite_id(100, 100), "");
    // Disabled sprites are skipped by hit tests, so the crate under the gull answers.
    scenery.disable_sprite("gull");
    EXPECT_EQ(scenery.get_sprite_id(15, 11), "crate");
}

TEST_F(Scenery_test, memory_demand_by_kind)
{
    struct Case
    {
        const char* kind;
        int demand;
    };
    // a = 16 x 8 = 128
    const Case cases[] = {{"BACKGROUND_WITH_Z_BUFFER", 64 + 256}, {"SPRITE_WITH_Z_BUFFER", 64 + 256},
                          {"BACKGROUND_WITHOUT_Z", 64},           {"SPRITE_WITH_Z_VALUE", 64},
                          {"SPRITE_WITHOUT_Z", 64},               {"ALPHA_SPRITE_WITH_Z_BUFFER", 384},
                          {"ALPHA_SPRITE_WITH_Z_VALUE", 128},     {"ALPHA_SPRITE_WITHOUT_Z", 128}};
    int total = 0;
    Scenery scenery(nullptr);
    for (const Case& c : cases)
    {
        Scenery single(nullptr);
        // Z_VALUE kinds are refused without a z_value key, so those kinds get one here.
        const std::string extra = std::string(c.kind).find("Z_VALUE") != std::string::npos ? "z_value=0.5\n" : "";
        single.add_sprite(make(c.kind, c.kind, 16, 8, 0, 0, extra));
        EXPECT_EQ(single.get_memory_demand(), c.demand) << c.kind;
        // The "_2" id gives the copy its own resources and its own entry, so the combined scenery
        // sums one of each kind.
        scenery.add_sprite(make(std::string(c.kind) + "_2", c.kind, 16, 8, 0, 0, extra));
        total += c.demand;
    }
    EXPECT_EQ(scenery.get_memory_demand(), total);

    // Sprites of the largest size (reduced copies, so that the pictures stay
    // small) add up beyond the int range: the estimate stays at its largest.
    Scenery large(nullptr);
    // Each sprite counts 16384 x 16384 = 268435456 pixels, giving 134217728 for colour plus
    // 536870912 for depth, 671088640 in all. Four of them make 2684354560, which is past INT_MAX
    // (2147483647), so the sum has to stop at INT_MAX.
    for (const char* id : {"l1", "l2", "l3", "l4"})
    {
        add_resource(std::string("s/") + id + ".sprite", sprite_manifest("BACKGROUND_WITH_Z_BUFFER", 16384, 16384));
        add_resource(std::string("s/") + id + ".dds", dxt1_solid(4, 4));
        add_resource(std::string("s/") + id + "_z.dds", depth_flat(4, 4, 0.5f));
        large.add_sprite(new Sprite(std::string("s/") + id + ".sprite", id));
    }
    EXPECT_EQ(large.get_memory_demand(), INT_MAX);
}

TEST_F(Scenery_test, drawing_clips_to_the_doubled_target_and_needs_a_background_first)
{
    // The hub's window is 100 x 100: the clip is 200 x 200.
    Scenery scenery(nullptr);
    scenery.add_sprite(make("bg", "BACKGROUND_WITHOUT_Z", 600, 200));
    scenery.add_sprite(make("small", "SPRITE_WITHOUT_Z", 8, 8, 300, 0));
    // With 256-pixel tiles, only the background's first tile (0..256) reaches the 200-pixel clip,
    // and the sprite at x=300 lies outside it. The return value leaves out the background's call:
    // 0 here with one call, and 1 with two calls after the scroll below.
    EXPECT_EQ(scenery.render(0, 0), 0);
    ASSERT_EQ(m_render->calls.size(), 1u);
    m_render->calls.clear();
    // At -300 the background tile spanning -44..212 and the small sprite at 0..8 both fall inside
    // the clip.
    EXPECT_EQ(scenery.render(-300, 0), 1);
    EXPECT_EQ(m_render->calls.size(), 2u);

    // When the first sprite is not a background, the scenery draws nothing and logs the failed
    // check.
    Scenery wrong(nullptr);
    wrong.add_sprite(make("front", "SPRITE_WITHOUT_Z", 8, 8));
    m_render->calls.clear();
    wrong.render(0, 0);
    EXPECT_TRUE(m_render->calls.empty());
    EXPECT_TRUE(log_contains("Assertion failed! (iter!=m_sprites.begin() || (*iter)->get_type()"))
        << log_text();
}
