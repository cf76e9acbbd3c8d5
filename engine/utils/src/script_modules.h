#pragma once

// The engine's script modules (_utils, _gfx_api, ... and the game module
// _tolbek4). Their initialisers PyInit__utils etc. are exported by the
// engine library, so a plain interpreter can also import them as extension
// modules; inside the engine they are registered with the functions below.

// Creates _utils, _gfx_api, _sfx_api, _xul_plugin, _xul_embed and
// _resources_api, in this order, in the running interpreter (the caller
// holds the interpreter lock). Returns false, with the script error pending,
// when a module fails to initialise; the modules before it stay registered.
bool register_engine_script_modules();

// Creates the game module _tolbek4 the same way.
bool register_game_script_module();
