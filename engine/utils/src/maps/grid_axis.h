#pragma once

// Conversions along one axis of a grid whose `cells` cells are spread evenly
// over a world range, the first cell at `first` and the last at `last`. All
// arithmetic is single precision, as the maps' own.

// The position in cell units (with its fraction) of a world coordinate.
// The coordinate is clamped to [first, last] first: below `first` it becomes
// `first`, then above `last` it becomes `last`, so an inverted range yields
// `last` for every input. A grid of one cell, or a range of zero width, puts
// every coordinate on cell 0 instead of dividing by zero; a NaN reads as
// `first`. The result always lies in [0, cells - 1], so it can index the grid.
inline float grid_axis_position(float value, float first, float last, int cells)
{
    if (!(value >= first))
        value = first;
    if (value > last)
        value = last;
    const float span = last - first;
    if (cells <= 1 || span == 0.0f)
        return 0.0f;
    const float position = (value - first) / span * static_cast<float>(cells - 1);
    // Only non-finite bounds can push the quotient outside the grid.
    if (!(position >= 0.0f))
        return 0.0f;
    if (position > static_cast<float>(cells - 1))
        return static_cast<float>(cells - 1);
    return position;
}

// The cell (truncated towards zero) that holds a world coordinate.
inline int grid_axis_cell(float value, float first, float last, int cells)
{
    return static_cast<int>(grid_axis_position(value, first, last, cells));
}

// The world coordinate of a cell; a grid of one cell has it at `first`.
inline float grid_axis_world(int cell, float first, float last, int cells)
{
    if (cells <= 1)
        return first;
    return (last - first) * static_cast<float>(cell) / static_cast<float>(cells - 1) + first;
}
