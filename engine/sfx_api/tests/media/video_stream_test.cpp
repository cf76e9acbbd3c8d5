// Ogg streams with pictures, drawn into a texture: each picture's texels are
// the BT.601 conversion of its planes, the end comes once as "media", and
// the last picture stays.

#include "device/render_context.h"
#include "event_counter.h"
#include "log_capture.h"
#include "media/ogg_stream.h"
#include "sfx_test_support.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Clamps a converted channel to 0..255; for example 270 becomes 255 and -3 becomes 0.
int clip(int value)
{
    return value < 0 ? 0 : value > 255 ? 255 : value;
}

// Every picture of the file's Theora track as 0x00RRGGBB texels, converted
// pixel by pixel with the formula.
std::vector<std::vector<uint32_t>> reference_pictures(const std::string& path, int& width, int& height)
{
    // Returns nothing if the file cannot be opened. Only the track of the first page is followed.
    // Its first three packets are headers, and the decoder exists from the third on. The file is
    // read in 4096-byte chunks until a short read.
    std::vector<std::vector<uint32_t>> pictures;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return pictures;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_stream_state stream;
    bool have_stream = false;
    th_info info;
    th_comment comment;
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    th_info_init(&info);
    th_comment_init(&comment);
    int headers = 0;
    for (;;)
    {
        char* buffer = ogg_sync_buffer(&sync, 4096);
        const size_t read = std::fread(buffer, 1, 4096, file);
        ogg_sync_wrote(&sync, static_cast<long>(read));
        ogg_page page;
        while (ogg_sync_pageout(&sync, &page) > 0)
        {
            if (!have_stream)
            {
                ogg_stream_init(&stream, ogg_page_serialno(&page));
                have_stream = true;
            }
            if (ogg_page_serialno(&page) != stream.serialno)
                continue;
            ogg_stream_pagein(&stream, &page);
            ogg_packet packet;
            while (ogg_stream_packetout(&stream, &packet) > 0)
            {
                if (headers < 3)
                {
                    th_decode_headerin(&info, &comment, &setup, &packet);
                    if (++headers == 3)
                        decoder = th_decode_alloc(&info, setup);
                    continue;
                }
                ogg_int64_t granule;
                th_decode_packetin(decoder, &packet, &granule);
                th_ycbcr_buffer planes;
                th_decode_ycbcr_out(decoder, planes);
                width = static_cast<int>(info.pic_width);
                height = static_cast<int>(info.pic_height);
                // sx and sy are 1 when the chroma planes are subsampled in that direction. 4:2:0
                // sets both, 4:2:2 only sx and 4:4:4 neither. With 4:2:0, pixel (5, 7) reads
                // chroma at (2, 3).
                const int sx = planes[1].width < planes[0].width;
                const int sy = planes[1].height < planes[0].height;
                std::vector<uint32_t> picture;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                    {
                        // Offsets the visible picture inside the possibly larger coded frame.
                        const int px = x + int(info.pic_x), py = y + int(info.pic_y);
                        const int luma = planes[0].data[py * planes[0].stride + px];
                        const int u = planes[1].data[(py >> sy) * planes[1].stride + (px >> sx)];
                        const int v = planes[2].data[(py >> sy) * planes[2].stride + (px >> sx)];
                        // Fixed point with 8 fraction bits, where 298 / 256 is the luma gain and
                        // +128 rounds before the shift. Luma 235 with u = v = 128 gives c = 65262,
                        // and (65262 + 128) >> 8 = 255, white. Luma 16 gives 0, black.
                        const int c = 298 * (luma - 16);
                        const int r = clip((c + 409 * (v - 128) + 128) >> 8);
                        const int g = clip((c - 100 * (u - 128) - 208 * (v - 128) + 128) >> 8);
                        const int b = clip((c + 516 * (u - 128) + 128) >> 8);
                        picture.push_back(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
                    }
                pictures.push_back(std::move(picture));
            }
        }
        if (read < 4096)
            break;
    }
    if (decoder)
        th_decode_free(decoder);
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    if (have_stream)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    std::fclose(file);
    return pictures;
}

// Parameterised by clip file name; each run gets its own hidden render context and texture.
class Video_streams : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        m_context = Render_context::create_render_context();
        m_context->set_fullscreen(false);
        m_context->set_visible(false);
        m_context->set_resolution(64, 48);
        m_context->init();
        // The texture is 1024 square, large enough to hold a 320-pixel-wide picture at its
        // top-left corner.
        m_texture.reset(m_context->create_texture(1024, 1024, TF_X8R8G8B8, 0));
    }
    void TearDown() override
    {
        m_texture.reset();
        m_context.reset();
    }

    // Index of the reference picture the texture shows; -1 for none.
    int shown_picture(const std::vector<std::vector<uint32_t>>& pictures, int width, int height)
    {
        // Compares only the picture-sized top-left area. Texels are stored as bytes B, G, R, X,
        // and the fourth byte must be 0. The first matching reference picture wins.
        const Lock_pointer lock = m_texture->lock(true);
        int found = -1;
        for (size_t index = 0; index < pictures.size() && found < 0; ++index)
        {
            bool same = true;
            for (int y = 0; y < height && same; ++y)
            {
                const uint8_t* row = static_cast<const uint8_t*>(lock.data) + y * lock.scanline_width;
                for (int x = 0; x < width && same; ++x)
                {
                    const uint32_t texel = uint32_t(row[4 * x + 2]) << 16 | uint32_t(row[4 * x + 1]) << 8 | row[4 * x];
                    same = texel == pictures[index][y * width + x] && row[4 * x + 3] == 0;
                }
            }
            if (same)
                found = static_cast<int>(index);
        }
        m_texture->unlock();
        return found;
    }

    Sound_registry m_registry;
    std::unique_ptr<Render_context> m_context;
    std::unique_ptr<Texture> m_texture;
};

} // namespace

TEST_P(Video_streams, show_each_picture_as_converted_end_once_and_keep_the_last)
{
    const std::string clip = std::string("data/clips/") + GetParam();
    int width = 0, height = 0;
    const auto pictures = reference_pictures(std::string(SFX_TEST_DIR) + "/" + clip, width, height);
    // Every layout's clip must decode to ten pictures 320 wide, so the same expectations hold for
    // each parameter.
    ASSERT_EQ(pictures.size(), 10u);
    ASSERT_EQ(width, 320);

    // The stream is made without an audio context and loaded before it is connected to the
    // texture.
    auto* stream = static_cast<Ogg_stream*>(Media_Stream::create_media_stream(nullptr));
    ASSERT_TRUE(stream->load(clip));
    ASSERT_TRUE(stream->connect(m_texture.get()));
    Event_counter counter;
    stream->add_event_listener("media", &counter);

    std::vector<int> shown;
    Event idle("idle", nullptr);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    // Idles every 5 ms until the media event or 4 s. A picture is recorded only when it differs
    // from the last one seen, so a picture held across polls counts once.
    while (!counter.count("media") && std::chrono::steady_clock::now() < give_up)
    {
        stream->handle_event(idle);
        const int picture = shown_picture(pictures, width, height);
        if (picture >= 0 && (shown.empty() || shown.back() != picture))
            shown.push_back(picture);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(counter.count("media"), 1);
    EXPECT_EQ(counter.targets[0], stream);
    std::vector<int> every(10);
    for (int i = 0; i < 10; ++i)
        every[i] = i;
    // All ten pictures must appear in order, with none skipped or repeated.
    EXPECT_EQ(shown, every);

    // Twenty more idles after the end must bring no second media event and must not clear the last
    // picture.
    for (int i = 0; i < 20; ++i)
        stream->handle_event(idle);
    EXPECT_EQ(counter.count("media"), 1);
    EXPECT_EQ(shown_picture(pictures, width, height), 9);
    // The texture is detached before the stream is destroyed, because the fixture still owns it
    // and frees it in TearDown.
    stream->disconnect_texture();
    stream->destroy_now();
}

// One run for each chroma layout: 4:2:0, 4:2:2 and 4:4:4.
INSTANTIATE_TEST_SUITE_P(Layouts, Video_streams,
                         ::testing::Values("video_420.ogv", "video_422.ogv", "video_444.ogv"));
