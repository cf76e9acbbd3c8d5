#pragma once

// How far below normal a background thread could go.
enum class Background_priority
{
    idle,    // runs only when no other thread wants the processor
    lowest,  // the lowest ordinary priority
    normal   // the platform granted no change
};

// Lowers the calling thread to the lowest scheduling priority the platform
// grants, so that it never competes with the main thread for the processor.
Background_priority lower_current_thread_priority();
