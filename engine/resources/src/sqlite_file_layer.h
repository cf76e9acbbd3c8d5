#pragma once

// SQLite's file layer over the resource registry: a database name is a
// resource id, opened with Resources::get_resource. The layer is strictly
// read-only: it never journals, never locks, and refuses every write,
// delete, sync, truncation and temporary file with an error code.
//
// Open databases with the URI "file:<id>?immutable=1", the flags
// SQLITE_OPEN_READONLY | SQLITE_OPEN_URI and this layer's name.

// Registers the layer with SQLite (not as the default layer). Safe to call
// again.
void install_sqlite_file_layer();

const char* sqlite_file_layer_name();
