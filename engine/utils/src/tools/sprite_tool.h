#pragma once

#include "core/string_utils.h"

#include <string>

// Turns artists' pictures into the files the engine's sprites load: for an
// output name N (a path without extension) the colour picture N.dds (DXT5 for
// ALPHA_SPRITE_WITHOUT_Z, DXT1 for every other kind), for the kinds with a
// depth picture N_z.dds (R5G6B5 surface whose raw words are the 16-bit depth
// values), and the manifest N.sprite. Animations become frames N_0000,
// N_0001, ... (each a sprite of its own) and the manifest N.asprite. Kinds
// are the values of Sprite_types::Sprite_type, passed as plain integers.
//
// Colour pictures are any format the picture reader knows; depth pictures
// must hold 16 bits per channel (grey or colour) for sprites and backgrounds.
// Outputs are created or replaced; the surfaces are 4-aligned, padded with
// transparent black.
//
// Bad input (a missing or unreadable picture, a depth picture of too few bits
// or of another size than its colour picture, a kind the call does not take,
// a fully transparent picture to crop) is logged and refused: the call
// answers false and leaves in place what it has written so far.
class Sprite_tool
{
public:
    // One sprite of kind 2-7. The depth file is read for kinds 2 and 3 only,
    // the z value used for kinds 4 and 5 only. With `crop`, the sprite is cut
    // to the smallest rectangle holding every pixel that is not fully
    // transparent, and its manifest places it there.
    bool convert_sprite(int type, const std::string& output_name, const std::string& color_file,
                        const std::string& z_file, float z_value, bool crop);

    // A background: BACKGROUND_WITH_Z_BUFFER with a depth file,
    // BACKGROUND_WITHOUT_Z when `z_file` is empty.
    bool convert_background(const std::string& output_name, const std::string& color_file, const std::string& z_file);

    // An animation whose frames are sprites of kind 2-7, each cropped. The
    // depth list is empty or as long as the colour list (kinds 2 and 3 only).
    bool convert_anim(int type, const std::string& output_name, const Stringvec& color_files, const Stringvec& z_files,
                      float z_value);
};
