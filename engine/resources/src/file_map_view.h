#pragma once

// One read-only window of a mapped file. Unmapped when destroyed; stays valid
// after the File_map that made it is gone.
class File_map_view
{
public:
    virtual ~File_map_view() = default;

    // The byte at the offset the view was requested for.
    virtual const void* get_data() const = 0;
};
