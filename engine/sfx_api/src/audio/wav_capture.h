#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A 16-bit stereo WAV file written as sound is rendered; its header gets the
// sizes when it is closed. A file that cannot be written is logged once and
// the capture does nothing.
class Wav_capture
{
public:
    Wav_capture(const std::string& path, int sample_rate);
    ~Wav_capture();

    Wav_capture(const Wav_capture&) = delete;
    Wav_capture& operator=(const Wav_capture&) = delete;

    // Appends interleaved stereo float samples (-1 to 1), clamped.
    void write(const float* samples, int count);

private:
    void write_header(uint32_t data_bytes);

    std::FILE* m_file;
    int m_rate;
    uint32_t m_bytes = 0;
    std::vector<int16_t> m_buffer;
};
