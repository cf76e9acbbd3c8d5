#pragma once

// The browser plug-in interface (NPAPI) as far as the engine library takes
// part in it: the entry points a host looks up by name, the plug-in's
// function table they fill and the window record a host hands over. Hosts
// written against the engine include this header.

#include <cstdint>

extern "C" {

typedef int16_t NPError;
typedef unsigned char NPBool;
typedef char* NPMIMEType;

enum
{
    NPERR_NO_ERROR = 0,
    NPERR_GENERIC_ERROR = 1,
    NPERR_INVALID_INSTANCE_ERROR = 2,
    NPERR_INVALID_FUNCTABLE_ERROR = 3
};

// The version the engine's function table reports.
enum
{
    NP_ENGINE_TABLE_VERSION = 18
};

struct NPP_t
{
    void* pdata; // the plug-in's
    void* ndata; // the host's
};
typedef NPP_t* NPP;

struct NPRect
{
    uint16_t top;
    uint16_t left;
    uint16_t bottom;
    uint16_t right;
};

enum NPWindowType
{
    // `window` is a native window of the platform's window system: an X11
    // window id.
    NPWindowTypeWindow = 1,
    NPWindowTypeDrawable = 2,
    // `window` is an SDL_Window* made with SDL_WINDOW_OPENGL (hosts built
    // on SDL, such as embed_host).
    NPWindowTypeSDL = 0x5344
};

struct NPWindow
{
    void* window;
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
    NPRect clipRect;
    void* ws_info;
    NPWindowType type;
};

struct NPStream;
struct NPSavedData;
struct NPPrint;

typedef NPError (*NPP_NewProcPtr)(NPMIMEType type, NPP instance, uint16_t mode, int16_t argc, char* argn[],
                                  char* argv[], NPSavedData* saved);
typedef NPError (*NPP_DestroyProcPtr)(NPP instance, NPSavedData** save);
typedef NPError (*NPP_SetWindowProcPtr)(NPP instance, NPWindow* window);
typedef NPError (*NPP_NewStreamProcPtr)(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable,
                                        uint16_t* stype);
typedef NPError (*NPP_DestroyStreamProcPtr)(NPP instance, NPStream* stream, NPError reason);
typedef void (*NPP_StreamAsFileProcPtr)(NPP instance, NPStream* stream, const char* file_name);
typedef int32_t (*NPP_WriteReadyProcPtr)(NPP instance, NPStream* stream);
typedef int32_t (*NPP_WriteProcPtr)(NPP instance, NPStream* stream, int32_t offset, int32_t length, void* buffer);
typedef void (*NPP_PrintProcPtr)(NPP instance, NPPrint* print);
typedef int16_t (*NPP_HandleEventProcPtr)(NPP instance, void* event);
typedef void (*NPP_URLNotifyProcPtr)(NPP instance, const char* url, int16_t reason, void* notify_data);
typedef NPError (*NPP_GetValueProcPtr)(NPP instance, int variable, void* value);
typedef NPError (*NPP_SetValueProcPtr)(NPP instance, int variable, void* value);

// The plug-in's side; the host sets `size` to the size of the table it
// passes, and the entries after `event` stay as the host set them.
struct NPPluginFuncs
{
    uint16_t size;
    uint16_t version;
    NPP_NewProcPtr newp;
    NPP_DestroyProcPtr destroy;
    NPP_SetWindowProcPtr setwindow;
    NPP_NewStreamProcPtr newstream;
    NPP_DestroyStreamProcPtr destroystream;
    NPP_StreamAsFileProcPtr asfile;
    NPP_WriteReadyProcPtr writeready;
    NPP_WriteProcPtr write;
    NPP_PrintProcPtr print;
    NPP_HandleEventProcPtr event;
    NPP_URLNotifyProcPtr urlnotify;
    void* javaClass;
    NPP_GetValueProcPtr getvalue;
    NPP_SetValueProcPtr setvalue;
};

// The host's side; the engine only keeps it.
struct NPNetscapeFuncs
{
    uint16_t size;
    uint16_t version;
};

// Exported by the engine library.
NPError NP_Initialize(NPNetscapeFuncs* browser_functions);
NPError NP_GetEntryPoints(NPPluginFuncs* plugin_functions);
NPError NP_Shutdown();
// The host's table stored by NP_Initialize; null after NP_Shutdown.
const NPNetscapeFuncs* NP_GetBrowserFunctions();
}
