/*
 * Makes every audio context an OpenAL one; the caller owns it.
 */
#include "audio/audio_context.h"

#include "audio/openal/al_audio_context.h"

Audio_context* Audio_context::create_audio_context()
{
    return new AL_Audio_context();
}
