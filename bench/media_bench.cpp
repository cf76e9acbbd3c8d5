// Sound and video costs, each against a baseline measured in the same run,
// as medians of interleaved pairs (the machine may be busy: medians of many
// pairs, not single runs):
//
//   - Vorbis decoding, CPU time per second of audio: the engine's decoder
//     (a sound player decoding a whole file) against a bare ov_read loop;
//   - Theora 320x240 pictures: decoding, the BT.601 conversion and the upload
//     of the picture's rows into the video texture, against decoding alone
//     (and, for comparison, the same with a lock of the whole texture);
//   - 32 mono 3D sources mixed on a loopback device through engine sound
//     buffers, against the same sources set up with bare OpenAL calls;
//   - anonymous memory per open stream of a 10 s and of a 120 s file
//     (resources are mapped, so a stream holds its decoder and its rings).
//
//     build/bin/bench_media [PAIRS]       # 15 pairs unless told
//
// Needs Debian's sound-theme-freedesktop; draws off screen.

#include "audio/openal/al_audio_context.h"
#include "audio/sound_buffer.h"
#include "device/gl/gl_texture.h"
#include "device/render_context.h"
#include "filesystem_provider.h"
#include "media/media_controller.h"
#include "media/media_stream.h"
#include "media/ogg_player.h"
#include "media/picture_conversion.h"
#include "resources.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The benchmark reads this folder two ways: the engine through the resource provider that main
// registers, and the baselines directly by full path.
const std::string k_theme = "/usr/share/sounds/freedesktop/stereo";
const char* const k_long_sound = "alarm-clock-elapsed.oga";
// Dividing by this length turns CPU seconds into CPU seconds per second of audio.
constexpr double k_long_sound_seconds = 6.127;
constexpr int k_rate = 48000;
constexpr int k_sources = 32;

// Counts only the calling thread's CPU time, so time spent waiting or running in other threads is
// not included.
double thread_cpu_seconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

// Wall time, so it includes any waiting inside the calls being timed.
double wall_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // With an even count the two middle values are averaged; for example, {1, 2, 3, 4} gives 2.5.
    // The vector must not be empty.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Runs the engine's and the baseline's measurement alternately, `pairs`
// times each, and answers the medians.
std::pair<double, double> interleaved(int pairs, const std::function<double()>& engine,
                                      const std::function<double()>& baseline)
{
    // Alternating engine and baseline inside each pair spreads any change in machine load over
    // both sides.
    std::vector<double> engine_times, baseline_times;
    for (int pair = 0; pair < pairs; ++pair)
    {
        engine_times.push_back(engine());
        baseline_times.push_back(baseline());
    }
    return {median(engine_times), median(baseline_times)};
}

void report(const char* what, const char* unit, double scale, std::pair<double, double> medians, const char* baseline,
            double aim)
{
    // The ratio uses the unscaled medians. For example, 0.0021 s against 0.0020 s prints 2.100 ms
    // and 2.000 ms with ratio 1.05.
    std::printf("%-44s engine %8.3f %s, %s %8.3f %s: ratio %.2f (aim <= %.2f)\n", what, medians.first * scale, unit,
                baseline, medians.second * scale, unit, medians.first / medians.second, aim);
}

// ---- Vorbis -----------------------------------------------------------------

double engine_decode()
{
    Ogg_player player;
    std::vector<int16_t> samples;
    // Opened (headers read) outside the measure, as ov_fopen is.
    if (player.open(k_long_sound) != 0)
        std::exit(1);
    // The clock starts after open, so only decoding is measured.
    const double start = thread_cpu_seconds();
    if (!player.decode_all(samples))
        std::exit(1);
    return (thread_cpu_seconds() - start) / k_long_sound_seconds;
}

double bare_ov_read()
{
    OggVorbis_File file;
    if (ov_fopen((k_theme + "/" + k_long_sound).c_str(), &file) != 0)
        std::exit(1);
    // The whole sound into memory, as the engine's sound player keeps it.
    std::vector<char> samples;
    char chunk[8192];
    int section = 0;
    const double start = thread_cpu_seconds();
    long read;
    // The arguments ask for little-endian, 2-byte, signed samples, so the result is 16-bit PCM
    // like the engine's int16_t samples.
    while ((read = ov_read(&file, chunk, sizeof chunk, 0, 2, 1, &section)) > 0)
        samples.insert(samples.end(), chunk, chunk + read);
    const double seconds = thread_cpu_seconds() - start;
    ov_clear(&file);
    return seconds / k_long_sound_seconds;
}

// ---- Theora -----------------------------------------------------------------

struct Theora_clip
{
    // These are copies of the first three packets; their packet pointers are moved to header_data
    // before the stream state is cleared.
    std::vector<ogg_packet> headers;
    std::vector<std::vector<unsigned char>> header_data;
    std::vector<std::vector<unsigned char>> packets;
};

// Reads the whole file into one sync buffer and follows the stream of the first page's serial
// number; libogg's pagein refuses pages of any other stream. The first three packets are kept as
// headers and the rest as picture packets.
Theora_clip read_clip(const std::string& path)
{
    Theora_clip clip;
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
    ogg_stream_state stream;
    bool started = false;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) > 0)
    {
        if (!started)
        {
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            started = true;
        }
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) > 0)
        {
            std::vector<unsigned char> data(packet.packet, packet.packet + packet.bytes);
            if (clip.header_data.size() < 3)
            {
                clip.header_data.push_back(data);
                clip.headers.push_back(packet);
            }
            else
                clip.packets.push_back(data);
        }
    }
    // The copied packets still point into the stream's memory, which ogg_stream_clear releases, so
    // they are pointed at header_data's own bytes.
    for (size_t i = 0; i < clip.headers.size(); ++i)
        clip.headers[i].packet = clip.header_data[i].data();
    ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return clip;
}

// Decodes every picture of the clip; `each` gets the planes of each one.
double decode_clip(const Theora_clip& clip, const std::function<void(th_ycbcr_buffer, const th_info&)>& each)
{
    th_info info;
    th_comment comment;
    th_setup_info* setup = nullptr;
    th_info_init(&info);
    th_comment_init(&comment);
    // Each header is taken by value because th_decode_headerin wants a non-const packet.
    for (ogg_packet header : clip.headers)
        th_decode_headerin(&info, &comment, &setup, &header);
    th_dec_ctx* decoder = th_decode_alloc(&info, setup);
    // The clock starts after the decoder is set up, and each callback's work falls inside the
    // timed loop.
    const double start = wall_seconds();
    for (const auto& data : clip.packets)
    {
        ogg_packet packet{};
        packet.packet = const_cast<unsigned char*>(data.data());
        packet.bytes = static_cast<long>(data.size());
        ogg_int64_t granule;
        th_decode_packetin(decoder, &packet, &granule);
        th_ycbcr_buffer planes;
        // The planes belong to the decoder and are only read before the next packet is decoded.
        th_decode_ycbcr_out(decoder, planes);
        each(planes, info);
    }
    // The result is seconds per picture, averaged over every packet of the clip.
    const double seconds = (wall_seconds() - start) / clip.packets.size();
    th_decode_free(decoder);
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    return seconds;
}

void convert_into(Texture* texture, th_ycbcr_buffer planes, const th_info& info, bool whole_texture)
{
    Picture_plane converted[3];
    for (int plane = 0; plane < 3; ++plane)
        converted[plane] = {planes[plane].data, planes[plane].width, planes[plane].height, planes[plane].stride};
    const int width = static_cast<int>(info.pic_width), height = static_cast<int>(info.pic_height);
    // The rectangle lock covers only the 320 x 240 picture; the whole-texture lock covers all 1024
    // x 1024 texels, about 4 MiB at 4 bytes per texel.
    const Lock_pointer lock = whole_texture ? texture->lock(false) : texture->lock_rect(0, 0, width, height);
    if (!lock.data)
        std::exit(1);
    // pic_x and pic_y place the visible picture inside the decoded frame; the lock's
    // scanline_width is the row pitch of the destination.
    convert_picture(converted, static_cast<int>(info.pic_x), static_cast<int>(info.pic_y), width, height,
                    static_cast<uint8_t*>(lock.data), lock.scanline_width);
    texture->unlock();
}

// ---- Mixing -----------------------------------------------------------------

Vector3 source_position(int index)
{
    // Sources sit at equal angles on a 300-unit circle at heights 0 to 80 in steps of 20; for
    // example, index 8 gives an angle of pi/2 and so (0, 300, 60).
    const double angle = 2.0 * M_PI * index / k_sources;
    return Vector3(static_cast<float>(300.0 * std::cos(angle)), static_cast<float>(300.0 * std::sin(angle)),
                   static_cast<float>(20 * (index % 5)));
}

// One second of sound from the device, rendered as a card would take it.
double render_second(ALCdevice* device)
{
    // One call renders 480 stereo float frames (10 ms at 48 kHz), and 100 calls make one second.
    std::vector<float> samples(2 * k_rate / 100);
    const double start = thread_cpu_seconds();
    for (int chunk = 0; chunk < 100; ++chunk)
        alcRenderSamplesSOFT(device, samples.data(), k_rate / 100);
    return thread_cpu_seconds() - start;
}

// ---- Memory -----------------------------------------------------------------

// Anonymous memory the program holds through the allocator (heap and mapped
// blocks in use), in KiB: unlike the resident size it goes down again when
// memory is freed, so that successive measurements do not hide each other.
long anonymous_kib()
{
    const struct mallinfo2 info = mallinfo2();
    // uordblks is the heap in use and hblkhd the bytes in mapped blocks; their sum is divided into
    // KiB.
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

// A stereo 44.1 kHz Vorbis file of `seconds` of noisy chords.
void write_vorbis(const std::string& path, int seconds)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // The file is stereo 44.1 kHz, encoded at VBR quality 0.3.
    vorbis_encode_init_vbr(&info, 2, 44100, 0.3f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_packet header, comment_header, code_header;
    // The three Vorbis header packets go in first, and the flush below puts them on their own
    // pages before any audio page.
    vorbis_analysis_headerout(&dsp, &comment, &header, &comment_header, &code_header);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &comment_header);
    ogg_stream_packetin(&stream, &code_header);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ogg_page page;
    while (ogg_stream_flush(&stream, &page))
    {
        std::fwrite(page.header, 1, page.header_len, file);
        std::fwrite(page.body, 1, page.body_len, file);
    }
    unsigned seed = 1;
    // Each step writes 1024 frames, except the last one, which writes what remains up to total.
    for (long frame = 0, total = 44100L * seconds; frame <= total; frame += 1024)
    {
        const int count = static_cast<int>(std::min<long>(1024, total - frame));
        if (count > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, count);
            for (int i = 0; i < count; ++i)
            {
                const double t = (frame + i) / 44100.0;
                // A linear congruential generator gives reproducible noise in [-0.5, 0.5); both
                // channels share the same noise value.
                seed = seed * 1103515245u + 12345u;
                const float noise = ((seed >> 16) & 0x7fff) / 32768.0f - 0.5f;
                // The left channel carries 220 Hz and the right 330 Hz, both at amplitude 0.3 plus
                // 0.05 of noise.
                buffer[0][i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * t) + 0.05 * noise);
                buffer[1][i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 330 * t) + 0.05 * noise);
            }
        }
        vorbis_analysis_wrote(&dsp, count);
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                // pageout only returns full pages; the final flush writes out whatever is left.
                while (ogg_stream_pageout(&stream, &page))
                {
                    std::fwrite(page.header, 1, page.header_len, file);
                    std::fwrite(page.body, 1, page.body_len, file);
                }
            }
        }
    }
    while (ogg_stream_flush(&stream, &page))
    {
        std::fwrite(page.header, 1, page.header_len, file);
        std::fwrite(page.body, 1, page.body_len, file);
    }
    std::fclose(file);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
}

// Anonymous KiB each of `count` streams of the file holds while it plays.
double memory_per_stream(AL_Audio_context* context, const std::string& file, int count)
{
    const long before = anonymous_kib();
    std::vector<Sound_buffer*> buffers;
    for (int i = 0; i < count; ++i)
    {
        Sound_buffer* buffer = context->create_sound_buffer();
        Media_Stream* stream = Media_Stream::create_media_stream(context);
        stream->connect(buffer);
        if (!stream->load(file))
            std::exit(1);
        Event idle("idle", nullptr);
        stream->handle_event(idle);
        buffers.push_back(buffer);
    }
    // Each decoding thread fills its rings within a few of its steps; the
    // threads' stacks are not the allocator's and are not counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Measured while all `count` streams are still open.
    const long after = anonymous_kib();
    for (Sound_buffer* buffer : buffers)
        while (!buffer->destroy())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // For example, 8 streams that grow the total by 1600 KiB give 200 KiB per stream.
    return double(after - before) / count;
}

} // namespace

int main(int argc, char** argv)
{
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    // The last argument, 0, keeps a driver that the caller already set.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The theme provider is a local, so it is removed again before main returns.
    Resources::init_instance(false);
    Filesystem_provider theme(k_theme);
    Resources::get_instance()->add_resource_provider(&theme);
    std::printf("media benchmarks: medians of %d interleaved pairs (a shared machine makes single runs noisy)\n",
                pairs);

    report("Vorbis decode, CPU per second of audio", "ms", 1e3,
           interleaved(pairs, engine_decode, bare_ov_read), "ov_read", 1.05);

    {
        // A hidden 64 x 48 context is made only so that a device texture can be created.
        std::unique_ptr<Render_context> render_context = Render_context::create_render_context();
        render_context->set_fullscreen(false);
        render_context->set_visible(false);
        render_context->set_resolution(64, 48);
        render_context->init();
        std::unique_ptr<Texture> texture(render_context->create_texture(1024, 1024, TF_X8R8G8B8, 0));
        // The texture on the device, as a drawn film's is.
        static_cast<GL_Texture*>(texture.get())->get_storage()->get_name();
        const Theora_clip clip = read_clip(std::string(BENCH_DATA_DIR) + "/media/detailed_320x240.ogv");
        // The empty callback makes the baseline decoding alone, on the same clip.
        auto decode_only = [&] { return decode_clip(clip, [](th_ycbcr_buffer, const th_info&) {}); };
        auto with_rows = [&] {
            return decode_clip(clip, [&](th_ycbcr_buffer planes, const th_info& info) {
                convert_into(texture.get(), planes, info, false);
            });
        };
        auto with_whole = [&] {
            return decode_clip(clip, [&](th_ycbcr_buffer planes, const th_info& info) {
                convert_into(texture.get(), planes, info, true);
            });
        };
        report("Theora 320x240 picture: decode+convert+upload", "ms", 1e3, interleaved(pairs, with_rows, decode_only),
               "th_decode", 2.5);
        report("  the same through a whole-texture lock", "ms", 1e3,
               interleaved(std::max(3, pairs / 5), with_whole, decode_only), "th_decode", 15.0);
    }

    {
        // A loopback context is rendered by render_second rather than by a sound card.
        std::unique_ptr<AL_Audio_context> engine(AL_Audio_context::create_loopback_context(k_rate));
        engine->get_audio_3d_listener()->set_distance_factor(0.01f);
        std::vector<std::unique_ptr<Sound_buffer>> voices;
        voices.emplace_back(engine->create_sound_buffer());
        // The sound is loaded once into the first voice; the other voices duplicate it.
        Media_controller(engine.get()).load_sound("audio-channel-front-left.oga", voices[0].get(), true);
        for (int i = 1; i < k_sources; ++i)
        {
            voices.emplace_back(engine->create_sound_buffer());
            voices.back()->duplicate(voices[0].get());
        }
        for (int i = 0; i < k_sources; ++i)
        {
            // A minimum distance of 100 matches the bare side's reference distance of 1.0 after
            // its 0.01 scale.
            voices[i]->set_min_distance(100.0f);
            voices[i]->set_position(source_position(i));
            voices[i]->play(true);
        }
        // The engine's context is current here; its device is the one render_second drives for the
        // engine side.
        ALCdevice* engine_device = alcGetContextsDevice(alcGetCurrentContext());

        // The same by hand, on a device of its own.
        ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
        // The attributes ask for stereo float output at 48 kHz with HRTF off.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY, k_rate, ALC_HRTF_SOFT, ALC_FALSE, 0};
        ALCcontext* bare = alcCreateContext(device, attributes);
        ALCcontext* engine_context = alcGetCurrentContext();
        // AL calls act on the current context, so the bare context is made current while it is set
        // up and the engine's context is restored afterwards.
        alcMakeContextCurrent(bare);
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        OggVorbis_File file;
        ov_fopen((k_theme + "/audio-channel-front-left.oga").c_str(), &file);
        std::vector<char> pcm;
        char chunk[8192];
        int section = 0;
        long read;
        while ((read = ov_read(&file, chunk, sizeof chunk, 0, 2, 1, &section)) > 0)
            pcm.insert(pcm.end(), chunk, chunk + read);
        ov_clear(&file);
        ALuint buffer;
        alGenBuffers(1, &buffer);
        // The decoded 16-bit data is handed over as mono at k_rate.
        alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size()), k_rate);
        ALuint sources[k_sources];
        alGenSources(k_sources, sources);
        for (int i = 0; i < k_sources; ++i)
        {
            const Vector3 position = source_position(i);
            alSourcei(sources[i], AL_BUFFER, static_cast<ALint>(buffer));
            alSourcei(sources[i], AL_SOURCE_SPATIALIZE_SOFT, AL_TRUE);
            alSourcei(sources[i], AL_LOOPING, AL_TRUE);
            // The engine's units are scaled by 0.01 here and z is negated by hand.
            alSource3f(sources[i], AL_POSITION, position.x * 0.01f, position.y * 0.01f, -position.z * 0.01f);
            alSourcef(sources[i], AL_REFERENCE_DISTANCE, 1.0f);
            alSourcePlay(sources[i]);
        }
        alcMakeContextCurrent(engine_context);
        report("32 mono 3D sources, CPU per second mixed", "ms", 1e3,
               interleaved(pairs, [&] { return render_second(engine_device); }, [&] { return render_second(device); }),
               "bare AL", 1.1);
        // The bare objects belong to the bare context, so it is made current to delete them.
        alcMakeContextCurrent(bare);
        alDeleteSources(k_sources, sources);
        alDeleteBuffers(1, &buffer);
        alcMakeContextCurrent(engine_context);
        // The bare context is made non-current before it is destroyed.
        alcDestroyContext(bare);
        alcCloseDevice(device);
    }

    {
        // mkdtemp replaces the XXXXXX with a unique name, creating the folder.
        char folder[] = "/tmp/bench-media-XXXXXX";
        if (!mkdtemp(folder))
            return 1;
        write_vorbis(std::string(folder) + "/ten.ogg", 10);
        write_vorbis(std::string(folder) + "/long.ogg", 120);
        Filesystem_provider generated(folder);
        // This provider lets the streams find ten.ogg and long.ogg by bare name.
        Resources::get_instance()->add_resource_provider(&generated);
        std::unique_ptr<AL_Audio_context> context(AL_Audio_context::create_loopback_context(k_rate));
        // Once for the allocator's arenas and the threads' stacks.
        memory_per_stream(context.get(), "ten.ogg", 8);
        std::vector<double> short_file, long_file;
        // Alternating the short and the long file in each round spreads any drift over both.
        for (int round = 0; round < 3; ++round)
        {
            short_file.push_back(memory_per_stream(context.get(), "ten.ogg", 8));
            long_file.push_back(memory_per_stream(context.get(), "long.ogg", 8));
        }
        // Decoded 16-bit stereo takes 120 * 44100 * 2 * 2 / 1024 = 20671.875 KiB for the 120 s
        // file.
        const double decoded_kib = 120.0 * 44100 * 2 * 2 / 1024.0;
        const double ten = median(short_file), hundred_twenty = median(long_file);
        std::printf("%-44s 10 s file %7.0f KiB, 120 s file %7.0f KiB: ratio %.2f (aim <= 1.10); "
                    "%.1f%% and %.1f%% of the 120 s file decoded (aim < 5%%)\n",
                    "anonymous memory per open stream", ten, hundred_twenty, hundred_twenty / ten,
                    100.0 * ten / decoded_kib, 100.0 * hundred_twenty / decoded_kib);
        // The context is released before its files and their provider go away.
        context.reset();
        Resources::get_instance()->remove_resource_provider(&generated);
        std::remove((std::string(folder) + "/ten.ogg").c_str());
        std::remove((std::string(folder) + "/long.ogg").c_str());
        rmdir(folder);
    }
    // Both providers must be removed before the locals they point to go out of scope.
    Resources::get_instance()->remove_resource_provider(&theme);
    Resources::release();
    return 0;
}
