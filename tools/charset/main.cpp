// charset: renders the on-screen display's bitmap font into the DDS texture
// the engine loads as "graphics/common/charset.dds".

#include "charset_font.h"
#include "pictures/dds_file.h"

#include <cstdio>
#include <cstring>
#include <string>

// The font can only be chosen in the exact form OUTPUT --font FAMILY. Any count other than one
// argument, or a second argument other than --font, prints the usage.
int main(int argc, char** argv)
{
    std::string family = "DejaVu Sans Mono";
    if (argc == 4 && !std::strcmp(argv[2], "--font"))
        family = argv[3];
    else if (argc != 2)
    {
        std::fputs("usage: charset OUTPUT.dds [--font FAMILY]\n"
                   "\n"
                   "Writes the printable ASCII characters of a monospaced font (by default\n"
                   "DejaVu Sans Mono) in the layout of the on-screen display's charset: a\n"
                   "2048 x 32 A8R8G8B8 texture, one glyph every 13.33 texels.\n",
                   stderr);
        return 2;
    }
    // render gives an empty vector when cairo fails, so emptiness alone marks failure. Otherwise
    // it holds k_width × k_height texels of 4 bytes each, the layout passed to write_dds_file as
    // A8R8G8B8.
    const std::vector<uint8_t> texels = Charset_font::render(family);
    if (texels.empty())
    {
        std::fprintf(stderr, "charset: cannot render the font %s\n", family.c_str());
        return 1;
    }
    return write_dds_file(argv[1], Pixel_format::A8R8G8B8, Charset_font::k_width, Charset_font::k_height,
                          texels.data())
               ? 0
               : 1;
}
