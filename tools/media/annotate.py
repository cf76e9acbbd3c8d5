#!/usr/bin/python3
"""Adds an annotation track to an Ogg file: timed packets the engine's media
streams deliver as "annotation" events while the file plays (the demo's film
carries its subtitle ids so).

    annotate.py INPUT OUTPUT --name NAME CUES

CUES is a text file with one annotation a line, "SECONDS DATA" (the data is
the rest of the line; blank lines and lines starting with # are skipped).

The track is a logical stream of its own. Its first page (beginning of
stream) holds "qev_annotation," followed by the track's name and goes after
the file's other first pages, so that all of them still come first. Each
annotation is one packet on a page of its own whose granule position is its
time in milliseconds (only a page's last packet carries a granule position,
and a packet without one would be due at once), placed before the first
audio page that ends at or after that time (video pages when the file has no
audio). An empty end-of-stream packet ends the track; the engine never
delivers it.
"""

import argparse
import struct
import sys

MAGIC = b"qev_annotation,"
FLAG_CONTINUED = 0x01
FLAG_BOS = 0x02
FLAG_EOS = 0x04


def _crc_table():
    table = []
    for index in range(256):
        value = index << 24
        for _ in range(8):
            value = ((value << 1) ^ 0x04C11DB7) if value & 0x80000000 else value << 1
        table.append(value & 0xFFFFFFFF)
    return table


CRC_TABLE = _crc_table()


def ogg_crc(data):
    crc = 0
    for byte in data:
        crc = ((crc << 8) & 0xFFFFFFFF) ^ CRC_TABLE[((crc >> 24) & 0xFF) ^ byte]
    return crc


class Page:
    """One Ogg page as read: its header fields and its raw bytes."""

    def __init__(self, raw):
        self.raw = raw
        (_, _, self.flags, self.granule, self.serial, self.sequence, _, segments) = struct.unpack_from(
            "<4sBBqIIIB", raw, 0)
        self.lacing = raw[27:27 + segments]
        self.body = raw[27 + segments:]

    def first_packet(self):
        """The bytes of the page's first packet (complete or not)."""
        size = 0
        for value in self.lacing:
            size += value
            if value < 255:
                break
        return self.body[:size]


def read_pages(data):
    pages = []
    position = 0
    while position < len(data):
        if data[position:position + 4] != b"OggS" or len(data) < position + 27:
            raise ValueError("not an Ogg file, or damaged at byte %d" % position)
        segments = data[position + 26]
        length = 27 + segments + sum(data[position + 27:position + 27 + segments])
        pages.append(Page(bytes(data[position:position + length])))
        position += length
    return pages


def make_page(packet, serial, sequence, granule, flags):
    """A page holding exactly one packet (at most 255 * 255 - 1 bytes)."""
    lacing = [255] * (len(packet) // 255) + [len(packet) % 255]
    if len(lacing) > 255:
        raise ValueError("an annotation of %d bytes does not fit on one page" % len(packet))
    header = struct.pack("<4sBBqIIIB", b"OggS", 0, flags, granule, serial, sequence, 0, len(lacing))
    page = bytearray(header + bytes(lacing) + packet)
    struct.pack_into("<I", page, 22, ogg_crc(page))
    return bytes(page)


def read_cues(path):
    cues = []
    with open(path, encoding="utf-8") as cue_file:
        for line in cue_file:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            seconds, _, data = line.partition(" ")
            cues.append((int(round(float(seconds) * 1000)), data.strip().encode("utf-8")))
    return sorted(cues, key=lambda cue: cue[0])


def page_end_times(pages):
    """The time (ms) at which each audio page ends (video pages when there is
    no audio track); None for pages of other tracks and header pages."""
    kinds = {}
    for page in pages:
        if page.flags & FLAG_BOS:
            packet = page.first_packet()
            if packet[:7] == b"\x01vorbis" and "audio" not in kinds.values():
                rate = struct.unpack_from("<I", packet, 12)[0]
                kinds[page.serial] = ("audio", rate)
            elif packet[:7] == b"\x80theora" and "video" not in kinds.values():
                numerator, denominator = struct.unpack_from(">II", packet, 22)
                shift = ((packet[40] & 0x03) << 3) | (packet[41] >> 5)
                kinds[page.serial] = ("video", (numerator, denominator, shift))
    timed = "audio" if any(kind == "audio" for kind, _ in kinds.values()) else "video"
    times = []
    for page in pages:
        kind = kinds.get(page.serial)
        if not kind or kind[0] != timed or page.granule < 0 or page.flags & FLAG_BOS:
            times.append(None)
        elif timed == "audio":
            times.append(page.granule * 1000 // kind[1])
        else:
            numerator, denominator, shift = kind[1]
            frames = (page.granule >> shift) + (page.granule & ((1 << shift) - 1))
            times.append(frames * denominator * 1000 // numerator)
    return times


def annotate(data, name, cues):
    pages = read_pages(data)
    serial = max(page.serial for page in pages) + 1
    first_data = next(index for index, page in enumerate(pages) if not page.flags & FLAG_BOS)
    times = page_end_times(pages)
    sequence = 0
    out = [page.raw for page in pages[:first_data]]
    out.append(make_page(MAGIC + name.encode("utf-8"), serial, sequence, 0, FLAG_BOS))
    sequence += 1
    pending = list(cues)
    for index in range(first_data, len(pages)):
        end = times[index]
        while pending and end is not None and end >= pending[0][0]:
            time, packet = pending.pop(0)
            out.append(make_page(packet, serial, sequence, time, 0))
            sequence += 1
        out.append(pages[index].raw)
    for time, packet in pending:
        out.append(make_page(packet, serial, sequence, time, 0))
        sequence += 1
    last = cues[-1][0] if cues else 0
    out.append(make_page(b"", serial, sequence, last, FLAG_EOS))
    return b"".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("--name", required=True, help="the track's name (the events' annotation id)")
    parser.add_argument("cues", help="text file of 'SECONDS DATA' lines")
    arguments = parser.parse_args()
    with open(arguments.input, "rb") as source:
        data = source.read()
    try:
        result = annotate(data, arguments.name, read_cues(arguments.cues))
    except ValueError as error:
        sys.exit("annotate.py: %s: %s" % (arguments.input, error))
    with open(arguments.output, "wb") as target:
        target.write(result)


if __name__ == "__main__":
    main()
