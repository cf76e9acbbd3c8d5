#pragma once

#include "audio/audio_context.h"

class AL_Audio_context;

// The OpenAL listener of one context. A change applies at once; without
// sound each operation is refused ("m_listener").
class AL_Audio_3d_listener : public Audio_3d_listener
{
public:
    explicit AL_Audio_3d_listener(AL_Audio_context* context) : m_context(context) {}

    void set_position(const Vector3& position) override;
    void set_orientation(const Vector3& front, const Vector3& top) override;
    void set_distance_factor(float factor) override;

private:
    bool ready();

    AL_Audio_context* m_context;
    Vector3 m_position{0, 0, 0};
    float m_distance_factor = 1.0f;
};
