/* The script module _resources_api and its proxy engine.resources_api: the
 * resource registry, resources and their providers. */
%module(package="engine", moduleimport="import _resources_api") resources_api

%include "bindings.swg"
%import "utils.i"
