#pragma once

#include "events/event.h"

// Where input that no window of the user interface takes goes: the engine's
// own input events ("button_down", "key_down", ...) of clicks and keys on
// the game scene, unchanged. Scripts listen on it instead of on the render
// context, so that clicks on the interface stay out of the scene.
class Desktop : public Event_target
{
};
