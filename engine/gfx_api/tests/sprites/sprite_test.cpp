/*
 * Tests of Sprite, which reads a manifest and DDS pictures from the hub's resources, cuts the
 * picture into 256-pixel tiles and answers drawing, depth and hit-test queries. Each test
 * registers the resources first and then builds the Sprite from the manifest path, either at once
 * or deferred until commit_texture_data. The checks cover validity, geometry and tiles, draw calls
 * taken from the recording renderer, and assertion texts left in the log. One test drives
 * for_each_visible_tile directly, using hand-made Tile_grid values and positions at the ends of
 * the int range.
 */
#include "recording_render.h"
#include "scene_test_support.h"
#include "sprites/sprite.h"
#include "sprites/sprite_layout.h"

#include <climits>

#include <cstring>

using namespace scene_test;

namespace {

class Sprite_test : public Hub_test
{
protected:
    void SetUp() override
    {
        Hub_test::SetUp();
        // A fresh recorder for each test; tests clear and read its calls between renders.
        m_render = new Recording_render();
    }

    // "s/NAME.sprite" with its colour picture and, for kinds with one, its
    // depth picture of the same size.
    void add_sprite(const std::string& name, const std::string& manifest, int picture_width, int picture_height,
                    bool with_depth)
    {
        add_resource("s/" + name + ".sprite", manifest);
        add_resource("s/" + name + ".dds", dxt1_solid(picture_width, picture_height));
        // The depth picture is flat at 0.25 and has the colour picture's size.
        if (with_depth)
            add_resource("s/" + name + "_z.dds", depth_flat(picture_width, picture_height, 0.25f));
    }

    // With defer set, the sprite has no tiles until commit_texture_data, as the deferred test
    // below checks.
    std::unique_ptr<Sprite> load(const std::string& name, bool defer = false)
    {
        return std::make_unique<Sprite>("s/" + name + ".sprite", name, defer);
    }

    Recording_render* m_render = nullptr;
};

} // namespace

TEST_F(Sprite_test, manifest_keys_by_kind)
{
    struct Case
    {
        const char* type;
        const char* extra;
        Sprite::Sprite_type kind;
        int offset_x, offset_y;
        float z_value;
        bool depth_picture;
    };
    // Backgrounds ignore the manifest's offsets (5, 6 reads back as 0, 0), and
    // BACKGROUND_WITHOUT_Z ignores z_value and answers 1.0. Z_BUFFER kinds list a z_value of 0
    // only so that the depth check is skipped for them.
    const Case cases[] = {
        {"BACKGROUND_WITH_Z_BUFFER", "offset_x=5\noffset_y=6\n", Sprite::BACKGROUND_WITH_Z_BUFFER, 0, 0, 0, true},
        {"BACKGROUND_WITHOUT_Z", "z_value=0.3\n", Sprite::BACKGROUND_WITHOUT_Z, 0, 0, 1.0f, false},
        {"SPRITE_WITH_Z_BUFFER", "offset_x=5\noffset_y=6\n", Sprite::SPRITE_WITH_Z_BUFFER, 5, 6, 0, true},
        {"ALPHA_SPRITE_WITH_Z_BUFFER", "offset_x=-5\noffset_y=6\n", Sprite::ALPHA_SPRITE_WITH_Z_BUFFER, -5, 6, 0,
         true},
        {"ALPHA_SPRITE_WITH_Z_VALUE", "offset_x=1\noffset_y=2\nz_value=0.5\n", Sprite::ALPHA_SPRITE_WITH_Z_VALUE, 1,
         2, 0.5f, false},
        {"SPRITE_WITH_Z_VALUE", "offset_x=1\noffset_y=2\nz_value=0.75\n", Sprite::SPRITE_WITH_Z_VALUE, 1, 2, 0.75f,
         false},
        {"ALPHA_SPRITE_WITHOUT_Z", "offset_x=3\noffset_y=4\n", Sprite::ALPHA_SPRITE_WITHOUT_Z, 3, 4, 0, false},
        {"SPRITE_WITHOUT_Z", "offset_x=3\noffset_y=4\nenabled=false\n", Sprite::SPRITE_WITHOUT_Z, 3, 4, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        add_sprite(c.type, sprite_manifest(c.type, 40, 20, c.extra), 40, 20, c.depth_picture);
        std::unique_ptr<Sprite> sprite = load(c.type);
        ASSERT_TRUE(sprite->is_valid());
        EXPECT_EQ(sprite->get_type(), c.kind);
        EXPECT_EQ(sprite->get_width(), 40);
        EXPECT_EQ(sprite->get_height(), 20);
        EXPECT_EQ(sprite->get_x(), c.offset_x);
        EXPECT_EQ(sprite->get_y(), c.offset_y);
        // Only constant-depth answers are compared here; a zero in the case means the depth is not
        // checked.
        if (c.z_value)
        {
            // The query point is one pixel inside the sprite's top-left corner, so it falls on the
            // sprite whatever the offset.
            EXPECT_FLOAT_EQ(sprite->get_z_value(c.offset_x + 1, c.offset_y + 1), c.z_value);
        }
        // Only the SPRITE_WITHOUT_Z case sets enabled=false in its manifest, so it is the only
        // disabled sprite.
        EXPECT_EQ(sprite->is_enabled(), c.kind != Sprite::SPRITE_WITHOUT_Z);
        // A 40 x 20 picture fits within a single 256-pixel tile.
        EXPECT_EQ(sprite->get_tile_count(), 1);
    }
}

// A broken manifest or picture leaves the sprite out with the check's text
// in the log, instead of ending the game.
TEST_F(Sprite_test, broken_sprites_are_refused_with_the_failed_check)
{
    struct Case
    {
        const char* name;
        std::string manifest;
        int picture_width, picture_height;
        const char* logged;
    };
    // The refusals checked: each required key in turn, unknown kinds, a picture larger than the
    // manifest, a reduced picture for an alpha kind, width and height outside 1..16384, offsets
    // outside ±1048576, and z_value outside 0..1. The value -1e39 is below the float range, so it
    // reads as -inf.
    const Case cases[] = {
        {"no_type", "[sprite]\nwidth=8\nheight=8\n", 8, 8, "Assertion failed! (manifesto.has_value(\"sprite.type\"))."},
        {"no_width", "[sprite]\ntype=SPRITE_WITHOUT_Z\nheight=8\noffset_x=0\noffset_y=0\n", 8, 8,
         "Assertion failed! (manifesto.has_value(\"sprite.width\"))."},
        {"no_offset", sprite_manifest("SPRITE_WITHOUT_Z", 8, 8, "offset_x=1\n"), 8, 8,
         "Assertion failed! (manifesto.has_value(\"sprite.offset_y\"))."},
        {"no_z_value", sprite_manifest("SPRITE_WITH_Z_VALUE", 8, 8, "offset_x=1\noffset_y=1\n"), 8, 8,
         "Assertion failed! (manifesto.has_value(\"sprite.z_value\"))."},
        {"unknown_kind", sprite_manifest("ANIMATION", 8, 8), 8, 8, "Assertion failed! (false)."},
        {"larger_picture", sprite_manifest("BACKGROUND_WITHOUT_Z", 8, 6), 12, 8,
         "picture s/larger_picture.dds is 12 x 8, larger than the manifest's 8 x 6"},
        {"reduced_alpha", sprite_manifest("ALPHA_SPRITE_WITHOUT_Z", 16, 16, "offset_x=0\noffset_y=0\n"), 8, 8,
         "Assertion failed! (!sprite_type_has_alpha(m_type))."},
        // Values that would overflow the geometry's arithmetic.
        {"zero_width", sprite_manifest("BACKGROUND_WITHOUT_Z", 0, 8), 8, 8, "width 0 is outside 1..16384"},
        {"negative_height", sprite_manifest("BACKGROUND_WITHOUT_Z", 8, -8), 8, 8, "height -8 is outside 1..16384"},
        {"widest", sprite_manifest("BACKGROUND_WITHOUT_Z", 2147483647, 8), 8, 8,
         "width 2147483647 is outside 1..16384"},
        {"too_wide", sprite_manifest("BACKGROUND_WITHOUT_Z", 16385, 8), 8, 8, "width 16385 is outside 1..16384"},
        {"far_right", sprite_manifest("SPRITE_WITHOUT_Z", 8, 8, "offset_x=2147483647\noffset_y=0\n"), 8, 8,
         "offset_x 2147483647 is outside -1048576..1048576"},
        {"far_up", sprite_manifest("SPRITE_WITHOUT_Z", 8, 8, "offset_x=0\noffset_y=-1048577\n"), 8, 8,
         "offset_y -1048577 is outside -1048576..1048576"},
        {"far_left", sprite_manifest("SPRITE_WITHOUT_Z", 8, 8, "offset_x=-2147483648\noffset_y=0\n"), 8, 8,
         "offset_x -2147483648 is outside -1048576..1048576"},
        {"deep", sprite_manifest("SPRITE_WITH_Z_VALUE", 8, 8, "offset_x=0\noffset_y=0\nz_value=1.5\n"), 8, 8,
         "z_value 1.5 is outside 0..1"},
        {"no_depth", sprite_manifest("SPRITE_WITH_Z_VALUE", 8, 8, "offset_x=0\noffset_y=0\nz_value=-1e39\n"), 8, 8,
         "z_value -inf is outside 0..1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        add_sprite(c.name, c.manifest, c.picture_width, c.picture_height, false);
        std::unique_ptr<Sprite> sprite = load(c.name);
        // A refused sprite has no tiles, draws nothing and misses every hit test.
        EXPECT_FALSE(sprite->is_valid());
        EXPECT_EQ(sprite->get_tile_count(), 0);
        EXPECT_EQ(sprite->render(0, 0, 100, 100, false), 0);
        EXPECT_FALSE(sprite->contains(1, 1));
        EXPECT_TRUE(log_contains(c.logged)) << log_text();
    }
}

TEST_F(Sprite_test, broken_pictures_are_refused)
{
    // An 8 x 8 DXT1 picture is four 8-byte blocks, 32 bytes of texels, so dropping the last byte
    // leaves 31. By the DDS layout, bytes 4..7 hold the header size (124) and bytes 84..87 the
    // pixel format's four-character code.
    const std::string good = dxt1_solid(8, 8);
    std::string truncated = good.substr(0, good.size() - 1);
    std::string dxt3 = good;
    std::memcpy(&dxt3[84], "DXT3", 4);
    std::string bad_size_field = good;
    bad_size_field[4] = 100;
    struct Case
    {
        const char* name;
        std::string picture;
        const char* logged;
    };
    // "tiny" is only the four-byte magic, shorter than any header.
    const Case cases[] = {
        {"truncated", truncated, "holds 31 bytes of texels, its header asks for 32"},
        {"dxt3", dxt3, "Assertion failed! (false)."},
        {"header", bad_size_field, "Assertion failed! (read_u32(data, 4) == 124)."},
        {"tiny", "DDS ", "is too short for a DDS file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        add_resource(std::string("s/") + c.name + ".sprite", sprite_manifest("BACKGROUND_WITHOUT_Z", 8, 8));
        add_resource(std::string("s/") + c.name + ".dds", c.picture);
        EXPECT_FALSE(load(c.name)->is_valid());
        EXPECT_TRUE(log_contains(c.logged)) << log_text();
    }

    // A depth picture must match the colour picture's size: here 4 x 8 against 8 x 8 is refused.
    add_sprite("depth_mismatch", sprite_manifest("BACKGROUND_WITH_Z_BUFFER", 8, 8), 8, 8, false);
    add_resource("s/depth_mismatch_z.dds", depth_flat(4, 8, 0.5f));
    EXPECT_FALSE(load("depth_mismatch")->is_valid());
    EXPECT_TRUE(log_contains("depth picture s/depth_mismatch_z.dds is 4 x 8, the colour picture 8 x 8"));
}

TEST_F(Sprite_test, tile_geometry_stays_in_range_for_any_arguments)
{
    // A 16384 x 16384 background (64 x 64 tiles) and a small sprite at the
    // farthest offsets; positions and clip sizes from scripts at the ends of
    // the int range. Every rectangle handed on must fit the int range (the
    // sanitizer run catches any overflow on the way).
    Tile_grid background;
    background.type = Sprite::BACKGROUND_WITH_Z_BUFFER;
    background.width = background.height = background.texture_width = background.texture_height = 16384;
    background.tiles = 64 * 64;
    Tile_grid sprite;
    sprite.type = Sprite::SPRITE_WITHOUT_Z;
    sprite.width = sprite.texture_width = 300;
    sprite.height = sprite.texture_height = 100;
    sprite.tiles = 2;
    // Positions and clip sizes are taken from these values at both ends of the int range, so that
    // every sum and difference inside the tile arithmetic is exercised.
    const int ends[] = {INT_MIN, -k_largest_sprite_offset, -1, 0, 1, 2048, k_largest_sprite_offset, INT_MAX};
    // The grid is copied for each loop pass, so setting its offsets below does not touch
    // background or sprite.
    for (Tile_grid grid : {background, sprite})
        for (int offset : {-k_largest_sprite_offset, 0, k_largest_sprite_offset})
            for (int position : ends)
                for (int clip : ends)
                    for (bool fit : {false, true})
                    {
                        // Only the sprite kind takes offsets, because backgrounds keep theirs at
                        // 0.
                        grid.offset_x = grid.offset_y = grid.type == Sprite::SPRITE_WITHOUT_Z ? offset : 0;
                        const int drawn = for_each_visible_tile(
                            grid, position, position, clip, clip, fit,
                            [&](int, int x1, int y1, int x2, int y2, float u2, float v2) {
                                EXPECT_LT(x1, x2);
                                EXPECT_LT(y1, y2);
                                EXPECT_GT(u2, 0.0f);
                                EXPECT_LE(v2, 1.0f);
                            });
                        // No call draws more tiles than the grid holds.
                        EXPECT_LE(drawn, grid.tiles);
                    }

    // A script's position beyond the bounds is refused and changes nothing.
    add_sprite("movable", sprite_manifest("SPRITE_WITHOUT_Z", 8, 8, "offset_x=3\noffset_y=4\n"), 8, 8, false);
    std::unique_ptr<Sprite> movable = load("movable");
    // INT_MAX is outside ±1048576, so it is refused and x keeps its manifest value of 3.
    movable->set_position(INT_MAX, 0);
    EXPECT_EQ(movable->get_x(), 3);
    EXPECT_TRUE(log_contains("Assertion failed! (is_sprite_offset(x) && is_sprite_offset(y)).")) << log_text();
    // -100000 lies within ±1048576 and is accepted.
    movable->set_position(-100000, 7);
    EXPECT_EQ(movable->get_x(), -100000);
    // A query point at the ends of the int range is simply outside the sprite.
    EXPECT_FALSE(movable->contains(INT_MAX, INT_MIN));
}

TEST_F(Sprite_test, a_background_is_cut_into_tiles_and_drawn_whole)
{
    add_sprite("bg", sprite_manifest("BACKGROUND_WITH_Z_BUFFER", 1024, 768), 1024, 768, true);
    std::unique_ptr<Sprite> sprite = load("bg");
    // 1024 x 768 in 256-pixel tiles gives 4 columns x 3 rows = 12.
    ASSERT_EQ(sprite->get_tile_count(), 12);
    EXPECT_NE(sprite->get_z_buffer_tile(11), nullptr);

    EXPECT_EQ(sprite->render(0, 0, 2048, 1536, false), 12);
    ASSERT_EQ(m_render->calls.size(), 12u);
    for (int n = 0; n < 12; ++n)
    {
        const Draw_call& call = m_render->calls[n];
        EXPECT_EQ(call.operation, "solid");
        EXPECT_EQ(call.texture, sprite->get_texture_tile(n));
        // Tiles run row by row: tile n sits at column n % 4 and row n / 4, so tile 5 starts at
        // (256, 256).
        EXPECT_EQ(call.x1, (n % 4) * 256);
        EXPECT_EQ(call.y1, (n / 4) * 256);
        EXPECT_EQ(call.x2 - call.x1, 256);
        // Full tiles use their whole texture, so both far texture coordinates are 1.
        EXPECT_EQ(call.tu2, 1.0f);
        EXPECT_EQ(call.tv2, 1.0f);
    }

    m_render->calls.clear();
    // The depth pass draws the same 12 rectangles with the depth tiles as textures.
    EXPECT_EQ(sprite->render_z_buffer(0, 0, 2048, 1536, false), 12);
    ASSERT_EQ(m_render->calls.size(), 12u);
    EXPECT_EQ(m_render->calls[5].texture, sprite->get_z_buffer_tile(5));

    // Drawn with fit into a clip twice as wide: tiles of 512 pixels.
    m_render->calls.clear();
    // Fit scales 1024 up to the 2048 clip, doubling each tile to 512: tile 1 spans 512..1024, and
    // tile 4 (row 1) starts at y 512.
    sprite->render(0, 0, 2048, 1536, true);
    EXPECT_EQ(m_render->calls[1].x1, 512);
    EXPECT_EQ(m_render->calls[1].x2, 1024);
    EXPECT_EQ(m_render->calls[4].y1, 512);
}

TEST_F(Sprite_test, partial_tiles_clip_and_offsets)
{
    add_sprite("box", sprite_manifest("SPRITE_WITH_Z_VALUE", 300, 100, "offset_x=10\noffset_y=20\nz_value=0.5\n"),
               300, 100, false);
    std::unique_ptr<Sprite> sprite = load("box");
    ASSERT_EQ(sprite->get_tile_count(), 2);
    // 300 x 100 makes one full tile and one 44 pixels wide. With offset 10, the second tile spans
    // 266..310; its texture is still 256 wide, so u2 is 44/256 and v2 is 100/256.
    EXPECT_EQ(sprite->render(0, 0, 2048, 1536, false), 2);
    ASSERT_EQ(m_render->calls.size(), 2u);
    const Draw_call& second = m_render->calls[1];
    EXPECT_EQ(second.x1, 266);
    EXPECT_EQ(second.x2, 310);
    EXPECT_FLOAT_EQ(second.tu2, 44.0f / 256);
    EXPECT_EQ(second.y2 - second.y1, 100);
    EXPECT_FLOAT_EQ(second.tv2, 100.0f / 256);

    // Depth of a constant-depth kind is a fill over the same rectangles.
    m_render->calls.clear();
    // A Z_VALUE sprite has no depth picture, so its depth pass fills the same two rectangles with
    // the constant 0.5.
    sprite->render_z_buffer(0, 0, 2048, 1536, false);
    ASSERT_EQ(m_render->calls.size(), 2u);
    EXPECT_EQ(m_render->calls[1].operation, "z_fill");
    EXPECT_EQ(m_render->calls[1].z, 0.5f);

    // Scrolled so far left that only the second tile reaches the clip.
    m_render->calls.clear();
    // At -266 the first tile spans -256..-10, entirely left of the clip, while the second starts
    // at 0.
    EXPECT_EQ(sprite->render(-266, 0, 2048, 1536, false), 1);
    EXPECT_EQ(m_render->calls[0].x1, 0);
    // Right of the clip: nothing.
    EXPECT_EQ(sprite->render(2048, 0, 2048, 1536, false), 0);

    // Once disabled, the sprite draws nothing and misses hit tests.
    sprite->disable();
    EXPECT_EQ(sprite->render(0, 0, 2048, 1536, false), 0);
    EXPECT_FALSE(sprite->contains(20, 30));
}

// The renderer skips clearing a target that the background overwrites
// whole; a wrong "covers" would leave the last frame showing at the edges.
TEST_F(Sprite_test, a_background_covers_the_clip_only_where_its_tiles_reach)
{
    add_sprite("bg", sprite_manifest("BACKGROUND_WITH_Z_BUFFER", 1024, 768), 1024, 768, true);
    add_sprite("box", sprite_manifest("SPRITE_WITH_Z_VALUE", 1024, 768, "offset_x=0\noffset_y=0\nz_value=0.5\n"),
               1024, 768, false);
    add_sprite("glass", sprite_manifest("ALPHA_SPRITE_WITHOUT_Z", 1024, 768, "offset_x=0\noffset_y=0\n"), 1024, 768,
               false);
    std::unique_ptr<Sprite> bg = load("bg"), box = load("box"), glass = load("glass");
    struct Case
    {
        const char* what;
        Sprite* sprite;
        int x, y, clip_width, clip_height;
        bool fit, depth, covers;
    };
    const Case cases[] = {
        {"exactly", bg.get(), 0, 0, 1024, 768, false, false, true},
        {"its depth", bg.get(), 0, 0, 1024, 768, false, true, true},
        {"inside a smaller clip", bg.get(), -10, -20, 800, 600, false, false, true},
        {"scrolled a pixel too far", bg.get(), -1, 0, 1024, 768, false, false, false},
        {"moved down a pixel", bg.get(), 0, 1, 1024, 768, false, false, false},
        {"a larger clip", bg.get(), 0, 0, 2048, 1536, false, false, false},
        {"stretched to fit", bg.get(), 0, 0, 2048, 1536, true, false, true},
        // 1030 / 1024 x 256 rounds down to 257: four tiles end at 1028.
        {"stretched with rounding", bg.get(), 0, 0, 1030, 768, true, false, false},
        {"not a background", box.get(), 0, 0, 1024, 768, false, false, false},
        {"see-through", glass.get(), 0, 0, 1024, 768, false, false, false},
    };
    // Covers holds only for an enabled, opaque background whose tiles reach every edge of the
    // clip. At (-10, -20) the background spans -10..1014 x -20..748, which encloses 800 x 600;
    // scrolling by -1 leaves column 1023 bare.
    for (const Case& c : cases)
        EXPECT_EQ(c.sprite->covers_clip(c.x, c.y, c.clip_width, c.clip_height, c.fit, c.depth), c.covers) << c.what;

    // Disabled and deferred backgrounds both report no cover.
    bg->disable();
    EXPECT_FALSE(bg->covers_clip(0, 0, 1024, 768, false, false)) << "disabled";
    std::unique_ptr<Sprite> deferred = load("bg", true);
    EXPECT_FALSE(deferred->covers_clip(0, 0, 1024, 768, false, false)) << "before its tiles are made";
}

// Compressed pictures come in whole blocks: 845 rows are stored as 848.
TEST_F(Sprite_test, pictures_padded_to_whole_blocks_are_accepted)
{
    // The 262 x 845 manifest comes with a picture padded to 264 x 848. That gives 2 columns x 4
    // rows = 8 tiles.
    add_sprite("padded", sprite_manifest("SPRITE_WITH_Z_BUFFER", 262, 845, "offset_x=0\noffset_y=0\n"), 264, 848,
               true);
    std::unique_ptr<Sprite> sprite = load("padded");
    ASSERT_TRUE(sprite->is_valid());
    EXPECT_EQ(sprite->get_tile_count(), 8);
    sprite->render(0, 0, 2048, 1536, false);
    ASSERT_EQ(m_render->calls.size(), 8u);
    // Drawing and hit tests stop at the manifest's size, never the padded one: the last pixel is
    // (261, 844), and 262 is outside.
    EXPECT_EQ(m_render->calls[7].x2, 262);
    EXPECT_EQ(m_render->calls[7].y2, 845);
    EXPECT_TRUE(sprite->contains(261, 844));
    EXPECT_FALSE(sprite->contains(262, 844));
}

TEST_F(Sprite_test, a_reduced_copy_is_stretched_to_the_manifest_size)
{
    // A 512 x 256 picture gives 2 tiles, each drawn at twice its size to fill 1024 x 512: tile 1
    // spans 512..1024 and reaches y 512.
    add_sprite("half", sprite_manifest("BACKGROUND_WITHOUT_Z", 1024, 512), 512, 256, false);
    std::unique_ptr<Sprite> sprite = load("half");
    ASSERT_TRUE(sprite->is_valid());
    EXPECT_EQ(sprite->get_tile_count(), 2);
    sprite->render(0, 0, 2048, 1536, false);
    ASSERT_EQ(m_render->calls.size(), 2u);
    EXPECT_EQ(m_render->calls[1].x1, 512);
    EXPECT_EQ(m_render->calls[1].x2, 1024);
    EXPECT_EQ(m_render->calls[1].y2, 512);
}

// Depth queries on a reduced copy read the texel the stretched picture shows
// at the point, also in its second tile.
TEST_F(Sprite_test, depth_queries_on_a_reduced_copy_read_the_stretched_texel)
{
    add_resource("s/half_z.sprite", sprite_manifest("BACKGROUND_WITH_Z_BUFFER", 1024, 512));
    add_resource("s/half_z.dds", dxt1_solid(512, 256));
    add_resource("s/half_z_z.dds", depth_picture(512, 256, [](int x, int y) { return uint16_t(100 * x + y); }));
    std::unique_ptr<Sprite> sprite = load("half_z");
    ASSERT_TRUE(sprite->is_valid());
    struct Case
    {
        int x, y;
        int texel_x, texel_y;
    };
    // A point maps to the texel at half its coordinates, rounded down: (9, 5) reads (4, 2), and
    // (1023, 511) reads (511, 255), which lies in the second tile. The depth word is then divided
    // by 65535.
    const Case cases[] = {{0, 0, 0, 0}, {9, 5, 4, 2}, {600, 300, 300, 150}, {1023, 511, 511, 255}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(sprite->get_z_value(c.x, c.y), uint16_t(100 * c.texel_x + c.texel_y) / 65535.0f)
            << c.x << "," << c.y;
}

// Tiles are the file's blocks, copied row by row of blocks.
TEST_F(Sprite_test, tiles_hold_the_pictures_blocks)
{
    // Each block's colour endpoints encode its own position, so a copied block shows which block
    // of the file it came from.
    auto block = [](int bx, int by) { return dxt1_block(uint16_t(bx * 2 + 1), uint16_t(by * 2), 1); };
    add_resource("s/blocks.sprite", sprite_manifest("SPRITE_WITHOUT_Z", 300, 260, "offset_x=0\noffset_y=0\n"));
    add_resource("s/blocks.dds", dxt1_picture(300, 260, block));
    std::unique_ptr<Sprite> sprite = load("blocks");
    // 300 x 260 gives 2 x 2 tiles. Tile 3 starts at pixel (256, 256), which is block (64, 64), and
    // it is 300 - 256 = 44 pixels, or 11 blocks, wide. Each DXT1 block takes 8 bytes.
    ASSERT_EQ(sprite->get_tile_count(), 4);
    Texture* tile = sprite->get_texture_tile(3);
    ASSERT_EQ(tile->get_format(), TF_DXT1);
    const Lock_pointer lock = tile->lock(true);
    ASSERT_NE(lock.data, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(lock.data);
    // Tile 3 starts at block (64, 64); its row 0 holds blocks 64..74.
    for (int bx = 0; bx < 11; ++bx)
        EXPECT_EQ(std::vector<uint8_t>(bytes + bx * 8, bytes + bx * 8 + 8), block(64 + bx, 64)) << bx;
    // The lock is released once the bytes have been compared.
    tile->unlock();
}

TEST_F(Sprite_test, hit_tests_follow_the_pictures_alpha)
{
    // Block column 0 transparent, column 1 three-colour opaque, column 2
    // four-colour (always opaque).
    auto block = [](int bx, int) {
        return bx == 0 ? dxt1_block(0x0000, 0xFFFF, 3) : bx == 1 ? dxt1_block(0x0000, 0xFFFF, 2)
                                                                   : dxt1_block(0xFFFF, 0x0000, 3);
    };
    for (const char* kind : {"ALPHA_SPRITE_WITH_Z_BUFFER", "ALPHA_SPRITE_WITHOUT_Z"})
    {
        add_resource(std::string("s/") + kind + ".sprite",
                     sprite_manifest(kind, 12, 4, "offset_x=100\noffset_y=50\n"));
        add_resource(std::string("s/") + kind + ".dds", dxt1_picture(12, 4, block));
        add_resource(std::string("s/") + kind + "_z.dds",
                     depth_picture(12, 4, [](int x, int y) { return uint16_t(1000 * x + y); }));
    }
    std::unique_ptr<Sprite> keyed = load("ALPHA_SPRITE_WITH_Z_BUFFER");
    std::unique_ptr<Sprite> unkeyed = load("ALPHA_SPRITE_WITHOUT_Z");
    struct Case
    {
        int x, y;
        bool keyed_hit;
        bool unkeyed_hit;
    };
    // The sprite covers 100..111 x 50..53. (101, 51) is in the transparent block column 0: the
    // Z_BUFFER alpha kind misses there, but ALPHA_SPRITE_WITHOUT_Z still hits. (99, 51), (112, 51)
    // and (105, 54) each fall just outside the sprite.
    const Case cases[] = {{101, 51, false, true}, {105, 51, true, true}, {110, 53, true, true},
                          {99, 51, false, false}, {112, 51, false, false}, {105, 54, false, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(keyed->contains(c.x, c.y), c.keyed_hit) << c.x << "," << c.y;
        EXPECT_EQ(unkeyed->contains(c.x, c.y), c.unkeyed_hit) << c.x << "," << c.y;
    }
    // The depth picture's word at the texel, over 65535.
    EXPECT_FLOAT_EQ(keyed->get_z_value(106, 53), (6000 + 3) / 65535.0f);
    // A transparent texel answers depth 0.
    EXPECT_EQ(keyed->get_z_value(101, 51), 0.0f);
}

TEST_F(Sprite_test, reset_rereads_the_manifest_and_keeps_the_tiles)
{
    add_sprite("moving", sprite_manifest("SPRITE_WITHOUT_Z", 16, 16, "offset_x=1\noffset_y=2\n"), 16, 16, false);
    std::unique_ptr<Sprite> sprite = load("moving");
    Texture* tile = sprite->get_texture_tile(0);
    // The manifest is replaced after loading; reset picks up the new offsets but keeps the same
    // tile texture.
    add_resource("s/moving.sprite", sprite_manifest("SPRITE_WITHOUT_Z", 16, 16, "offset_x=30\noffset_y=40\n"));
    EXPECT_TRUE(sprite->reset());
    EXPECT_EQ(sprite->get_x(), 30);
    EXPECT_EQ(sprite->get_texture_tile(0), tile);
    EXPECT_TRUE(sprite->contains(31, 41));
    EXPECT_FALSE(sprite->contains(2, 3));
    // reset(true) also succeeds, and the sprite still ends with its single tile.
    EXPECT_TRUE(sprite->reset(true));
    EXPECT_EQ(sprite->get_tile_count(), 1);
}

TEST_F(Sprite_test, a_deferred_sprite_draws_nothing_until_committed)
{
    add_sprite("later", sprite_manifest("BACKGROUND_WITHOUT_Z", 16, 16), 16, 16, false);
    std::unique_ptr<Sprite> sprite = load("later", true);
    // A deferred sprite has no tiles yet, so it draws nothing; after commit_texture_data its one
    // tile draws.
    EXPECT_EQ(sprite->get_tile_count(), 0);
    EXPECT_EQ(sprite->render(0, 0, 100, 100, false), 0);
    sprite->commit_texture_data();
    EXPECT_EQ(sprite->get_tile_count(), 1);
    EXPECT_EQ(sprite->render(0, 0, 100, 100, false), 1);
}
