// The engine library's plug-in entry points: a plug-in host loads the
// library, initialises it, asks for the plug-in's function table and hands
// the plug-in its window through it.

#include "core/assertion.h"
#include "plugin/npapi_types.h"
#include "plugin/xul_plugin.h"
#include "resources.h"

// extern "C" keeps the names unmangled, and default visibility keeps them exported even from a
// library built with hidden symbols, so a host's dlsym finds them by name.
#define ENGINE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The host's table as handed to NP_Initialize; only the pointer is kept, so the host keeps the
// table alive until NP_Shutdown clears it.
NPNetscapeFuncs* s_browser_functions = nullptr;

NPError new_instance(NPMIMEType, NPP, uint16_t, int16_t, char*[], char*[], NPSavedData*)
{
    return NPERR_NO_ERROR;
}

NPError destroy_instance(NPP, NPSavedData**)
{
    return NPERR_NO_ERROR;
}

// An SDL record carries an SDL_Window pointer; any other type, window or drawable, carries a
// native id in the pointer's bits, which from_native takes as an integer.
Host_window host_window_of(const NPWindow& record)
{
    if (record.type == NPWindowTypeSDL)
        return Host_window::from_sdl(record.window);
    return Host_window::from_native(reinterpret_cast<uintptr_t>(record.window));
}

NPError set_window(NPP, NPWindow* record)
{
    if (!DATA_CHECK(record != nullptr))
        return NPERR_GENERIC_ERROR;
    Xul_plugin* plugin = Xul_plugin::get_instance();
    const Host_window window = host_window_of(*record);
    // The first window goes to Xul_plugin, which also hands it to the render context when the game
    // hub exists.
    if (!plugin->get_window())
        return plugin->set_window(window) ? NPERR_NO_ERROR : NPERR_GENERIC_ERROR;
    // The plug-in never changes windows.
    const Host_window current = plugin->get_window();
    // Kind and handle must both match: the same window again succeeds with nothing logged, and any
    // other is refused with a message that tests look for.
    if (current.kind != window.kind || current.handle != window.handle)
    {
        REFUSE("assert", "Assertion failed! (%s).", "Xul_plugin::get_instance()->get_window() == window->window");
        return NPERR_GENERIC_ERROR;
    }
    return NPERR_NO_ERROR;
}

NPError new_stream(NPP, NPMIMEType, NPStream*, NPBool, uint16_t*)
{
    return NPERR_NO_ERROR;
}

NPError destroy_stream(NPP, NPStream*, NPError)
{
    return NPERR_NO_ERROR;
}

void stream_as_file(NPP, NPStream*, const char*)
{
}

// No stream data is taken: zero tells the host there is no room for any bytes.
int32_t write_ready(NPP, NPStream*)
{
    return 0;
}

int32_t write(NPP, NPStream*, int32_t, int32_t, void*)
{
    return 0;
}

void print(NPP, NPPrint*)
{
}

} // namespace

ENGINE_EXPORT NPError NP_Initialize(NPNetscapeFuncs* browser_functions)
{
    s_browser_functions = browser_functions;
    return NPERR_NO_ERROR;
}

ENGINE_EXPORT NPError NP_GetEntryPoints(NPPluginFuncs* functions)
{
    // A table of another size is another layout: writing into it would
    // overrun the host's memory.
    if (!functions || functions->size != sizeof(*functions))
    {
        REFUSE("assert", "Assertion failed! (%s).", "funcs->size == sizeof( *funcs )");
        return NPERR_INVALID_FUNCTABLE_ERROR;
    }
    functions->version = NP_ENGINE_TABLE_VERSION;
    functions->newp = new_instance;
    functions->destroy = destroy_instance;
    functions->setwindow = set_window;
    functions->newstream = new_stream;
    functions->destroystream = destroy_stream;
    functions->asfile = stream_as_file;
    functions->writeready = write_ready;
    functions->write = write;
    functions->print = print;
    functions->event = nullptr;
    return NPERR_NO_ERROR;
}

// Resources is released only when one was made, so shutting down a plug-in that never started the
// engine leaves it alone.
ENGINE_EXPORT NPError NP_Shutdown()
{
    if (Resources::find_instance())
        Resources::release();
    s_browser_functions = nullptr;
    return NPERR_NO_ERROR;
}

ENGINE_EXPORT const NPNetscapeFuncs* NP_GetBrowserFunctions()
{
    return s_browser_functions;
}
