/*
 * Writes rendered float sound to a WAV file. The constructor writes a header with zero sizes,
 * write converts samples to 16 bits and appends them, and the destructor seeks back and rewrites
 * the header with the byte count.
 */
#include "audio/wav_capture.h"

#include "core/log.h"

#include <cstring>

namespace {

void put32(uint8_t* at, uint32_t value)
{
    // Little-endian: the lowest byte comes first.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

Wav_capture::Wav_capture(const std::string& path, int sample_rate)
    : m_file(std::fopen(path.c_str(), "wb")), m_rate(sample_rate)
{
    if (!m_file)
        LOG_WARN("AL_Audio_context", "cannot write the audio capture %s", path.c_str());
    else
        write_header(0);
}

Wav_capture::~Wav_capture()
{
    if (!m_file)
        return;
    std::fseek(m_file, 0, SEEK_SET);
    write_header(m_bytes);
    std::fclose(m_file);
}

void Wav_capture::write(const float* samples, int count)
{
    if (!m_file)
        return;
    m_buffer.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const float sample = samples[i] * 32767.0f;
        // Scaled to 16 bits and clamped, so 1.5 gives 32767.
        m_buffer[i] = static_cast<int16_t>(sample > 32767.0f ? 32767 : sample < -32768.0f ? -32768 : sample);
    }
    // Counts only what fwrite actually wrote, so after a short write the header's sizes still
    // match the file.
    m_bytes += static_cast<uint32_t>(std::fwrite(m_buffer.data(), 2, static_cast<size_t>(count), m_file) * 2);
}

void Wav_capture::write_header(uint32_t data_bytes)
{
    uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0};
    // The RIFF size counts every byte after its first eight: the remaining 36 bytes of the header
    // plus the data.
    put32(header + 4, 36 + data_bytes);
    put32(header + 24, static_cast<uint32_t>(m_rate));
    // Bytes per second: each stereo frame of two 16-bit samples takes 4 bytes.
    put32(header + 28, static_cast<uint32_t>(m_rate * 4));
    header[32] = 4;
    header[34] = 16;
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, data_bytes);
    std::fwrite(header, 1, sizeof header, m_file);
}
