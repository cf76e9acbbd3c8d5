// What the demo's headless tour produced (run after it by game/CMakeLists.txt
// with DEMO_RUN_DIR and DEMO_TOUR_LOG): the gulls beat their wings between
// two pictures of the harbour, the closing film shows a subtitled picture,
// the tour's sound (captured from the silent device) carries the harbour's
// surf and the island's tune, and the log tells the subtitles.

#include "core/system_info.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Shot
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    int at(int x, int y, int channel) const { return rgb[(y * width + x) * 3 + channel]; }
};

std::string run_dir()
{
    const char* dir = std::getenv("DEMO_RUN_DIR");
    return dir ? dir : "";
}

Shot load_shot(const std::string& name)
{
    Shot shot;
    int channels = 0;
    const std::string path = run_dir() + "/screenshots/" + name + ".png";
    unsigned char* pixels = stbi_load(path.c_str(), &shot.width, &shot.height, &channels, 3);
    if (pixels)
        shot.rgb.assign(pixels, pixels + shot.width * shot.height * 3);
    stbi_image_free(pixels);
    return shot;
}

// Sum of absolute channel differences over a rectangle.
long difference(const Shot& a, const Shot& b, int x0, int y0, int x1, int y1)
{
    long total = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                total += std::abs(a.at(x, y, c) - b.at(x, y, c));
    return total;
}

int bright_pixels(const Shot& shot, int x0, int y0, int x1, int y1)
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            count += shot.at(x, y, 0) + shot.at(x, y, 1) + shot.at(x, y, 2) > 450;
    return count;
}

} // namespace

TEST(Demo_tour, the_gulls_beat_their_wings_between_two_pictures_of_the_harbour)
{
    const Shot first = load_shot("harbour");
    const Shot later = load_shot("harbour_later");
    ASSERT_EQ(first.width, 1024);
    ASSERT_EQ(later.width, 1024);
    // The gull flies at scenery (899, 143), 111 x 12: half that in the
    // window, which shows the doubled 2048 x 1536 view at 1024 x 768.
    EXPECT_GT(difference(first, later, 440, 64, 512, 82), 1000);
    // The sky away from the gull stands still.
    EXPECT_LT(difference(first, later, 80, 8, 240, 48), 2000);
}

TEST(Demo_tour, the_closing_film_shows_a_subtitled_picture)
{
    const Shot room = load_shot("lantern_room");
    const Shot film = load_shot("film");
    ASSERT_EQ(film.width, 1024);
    // The film covers the room.
    EXPECT_GT(difference(room, film, 0, 0, 1024, 768), 1024L * 768 * 30);
    // The lamp burns (bright pixels in the picture) and the subtitle is
    // written in the top left corner by the on-screen display.
    EXPECT_GT(bright_pixels(film, 100, 100, 1024, 700), 50);
    EXPECT_GT(bright_pixels(film, 0, 0, 300, 14), 40);
}

TEST(Demo_tour, its_sound_carries_the_surf_and_the_tune)
{
    const std::string wav = System_info::read_file(run_dir() + "/tour.wav");
    ASSERT_GT(wav.size(), 44u + 48000u * 4u) << "less than a second of sound";
    const size_t frames = (wav.size() - 44) / 4;
    double sum = 0.0;
    long clipped = 0;
    for (size_t frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < 2; ++channel)
        {
            int16_t sample;
            std::memcpy(&sample, wav.data() + 44 + frame * 4 + channel * 2, 2);
            sum += double(sample) * sample;
            clipped += sample == 32767 || sample == -32768;
        }
    const double rms = std::sqrt(sum / (2.0 * frames));
    EXPECT_GT(rms, 300.0);
    EXPECT_LT(clipped, long(frames / 100));
}

TEST(Demo_tour, the_log_tells_the_sounds_and_the_subtitles)
{
    const char* log_path = std::getenv("DEMO_TOUR_LOG");
    ASSERT_NE(log_path, nullptr);
    const std::string log = System_info::read_file(log_path);
    for (const char* line : {"the island's tune plays", "waves fades in at harbour", "wind fades in at path",
                             "the closing film plays", "subtitle: The storm has passed.",
                             "tolbek4: the closing film was shown"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // Whether a stream runs dry during the tour depends on the machine's load
    // (the frames are drawn on the CPU); the stream tests check refilling.
    EXPECT_EQ(log.find("Traceback"), std::string::npos);
}
