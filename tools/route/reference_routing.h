#pragma once

#include "maps/routing.h"

#include <vector>

// The routing rules written out as plainly as possible, without regard for
// speed: hash sets of nodes keyed by cell, an ordered multiset for the open
// queue, nodes in blocks of 1024 with eight child slots each, and every cell
// cost asked of the map each time it is needed. It exists to check the
// engine's `Routing` against (the two must give the same path for every
// grid) and to measure it against.
//
// Returns whether a path was found; `path` then holds the smoothed path,
// start first.
bool find_reference_path(const Routing::Map& map, Routing::Cell start, Routing::Cell target,
                         std::vector<Routing::Cell>& path);
