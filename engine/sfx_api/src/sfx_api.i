/* The script module _sfx_api and its proxy engine.sfx_api: audio context,
 * sound buffers, the media controller and media streams. */
%module(package="engine", moduleimport="import _sfx_api") sfx_api

%include "script/bindings.swg"
%import "utils.i"

%include "audio/audio_bindings.i"
%include "media/media_bindings.i"
