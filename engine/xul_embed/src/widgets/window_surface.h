#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct _cairo_surface;
typedef struct _cairo_surface cairo_surface_t;

class Texture;
class Ui_window;

// Cairo's view of a top-level window's texture. Locks nest: the first one
// locks the texture of the window's layer (a dynamic texture keeps its
// texels in memory, so nothing is read back), each lock hands out an image
// surface over that memory at the requested place with the texture's pitch,
// so drawing lands in the texture without a copy, and the last unlock sends
// the rows marked as changed to the device. It also tells the layer which
// part of the texture holds anything, so that the empty rest is not drawn.
class Window_surface
{
public:
    explicit Window_surface(Ui_window* owner) : m_owner(owner) {}
    ~Window_surface();

    Window_surface(const Window_surface&) = delete;
    Window_surface& operator=(const Window_surface&) = delete;

    // An ARGB32 (premultiplied) surface of w x h whose origin is (x, y) of
    // the texture, valid until the matching unlock; null (nothing locked)
    // when the window has no texture or the area lies outside it.
    cairo_surface_t* lock(int x, int y, int width, int height);
    void unlock();
    // Rows of the texture that the current locks changed.
    void mark_changed_rows(int y, int height);

    int get_lock_count() const { return static_cast<int>(m_surfaces.size()); }

private:
    Ui_window* m_owner;
    Texture* m_texture = nullptr;
    uint8_t* m_data = nullptr;
    int m_pitch = 0;
    int m_texture_width = 0;
    int m_texture_height = 0;
    std::vector<cairo_surface_t*> m_surfaces;
    int m_changed_first = 0;
    int m_changed_end = 0;

    // Looks at the rows the last unlock sends for texels not all zero.
    void learn_painted_area(int first_row, int end_row);
    // Hands the window's layer the box around every such texel.
    void give_layer_painted_area();
    // Per texture row, the texels [first, end) that are not all zero.
    std::vector<std::pair<int, int>> m_row_spans;
    // The texture's content serial when its rows were last looked at; any
    // other value means something else wrote to it, and every row is
    // looked at again.
    uint64_t m_learnt_serial = 0;
    bool m_learn_all_rows = false;
};
