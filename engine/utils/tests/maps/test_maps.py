"""Area maps and height maps from scripts: packed data as bytes, script
buffers for pictures, output arguments as results, and refusals."""

import struct

import pytest

from engine import utils


def area_map(width, height, cells):
    area = utils.Area_map()
    assert area.set_from_array(struct.pack("<%di" % len(cells), *cells), width, height)
    return area


def test_cells_round_trip_as_bytes():
    cells = [0, 1, 2, 3, 4, 5]
    area = area_map(3, 2, cells)
    assert (area.get_width(), area.get_height()) == (3, 2)
    packed = area.get_as_array()
    assert isinstance(packed, bytes)
    assert list(struct.unpack("<6i", packed)) == cells
    assert area.get_element(2, 1) == 5
    with pytest.raises(RuntimeError):
        area.get_element(3, 0)


def test_points_and_cells_convert_both_ways():
    area = area_map(4, 4, [0] * 15 + [7])
    area.set_bounds(0.0, 0.0, 4.0, 4.0)
    ix, iy = area.to_internal(2.5, 1.5)
    x, y = area.to_world(ix, iy)
    assert [ix, iy] == area.to_internal(x, y)
    found, fx, fy = area.find_nearest_point_with_value(0, 0, 7)
    assert found and (fx, fy) == (3, 3)


def test_sections_cross_through_script_buffers():
    area = area_map(2, 2, [0, 1, 1, 0])
    assert area.change_mode(True)
    picture = bytearray(2 * 2 * 4)
    colours, flags = [0x11111111, 0x22222222], [0, 1]
    assert area.convert_section_to_buffer(picture, 8, 0, 0, 2, 2, 0, 0, 0xFFFFFFFF, 0, colours, flags)
    assert list(struct.unpack("<4I", picture)) == [0, 0x22222222, 0x22222222, 0]

    # Paint 9 wherever the picture's alpha is set: only its first pixel.
    stencil = struct.pack("<4I", 0xFF000000, 0, 0, 0)
    assert area.fill_section_from_buffer(stencil, 8, 0, 0, 2, 2, 0, 0, 0xFFFFFFFF, 9)
    assert area.change_mode(False)  # back to runs, which the cells are read from
    assert list(struct.unpack("<4i", area.get_as_array())) == [9, 1, 1, 0]
    assert area.change_mode(True)

    with pytest.raises(BufferError):
        area.convert_section_to_buffer(bytes(16), 8, 0, 0, 2, 2, 0, 0, 0xFFFFFFFF, 0, colours, flags)
    with pytest.raises(RuntimeError):  # the section reaches beyond the picture
        area.convert_section_to_buffer(bytearray(8), 8, 0, 0, 2, 2, 0, 0, 0xFFFFFFFF, 0, colours, flags)


def test_heightmap_without_data_reads_its_minimum():
    heights = utils.Heightmap()
    heights.set_min_max(2.0, 10.0)
    heights.set_bounds(0.0, 0.0, 1.0, 1.0)
    assert (heights.get_min(), heights.get_max()) == (2.0, 10.0)
    assert heights.get_height(0.5, 0.5) == 2.0
    assert (heights.get_data_width(), heights.get_data_height()) == (0, 0)
