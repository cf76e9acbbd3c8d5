"""The ten save slots in the user's data folder (saves/slotNN.sav). A slot
file is a short text of "key=value" lines ending in a checksum of the lines
before it; it is written to a temporary file, flushed to disk and renamed
over the old one, so a slot holds either the old game or the new one. A
slot whose file cannot be read, misses a field or fails its checksum is
damaged: it is shown as such and cannot be loaded."""

import hashlib
import os
import time

SLOT_COUNT = 10
FIELDS = ("location", "saved")
HEADER = "tolbek4 save 1"


class Slot:
    def __init__(self, number, state, data=None):
        self.number = number
        self.state = state  # "empty", "saved" or "damaged"
        self.data = data or {}


def folder(app_data_path):
    return os.path.join(app_data_path, "saves")


def slot_path(app_data_path, number):
    return os.path.join(folder(app_data_path), "slot%02d.sav" % number)


def checksum(lines):
    return hashlib.sha256("\n".join(lines).encode("utf-8")).hexdigest()


def encode(data):
    lines = [HEADER] + ["%s=%s" % (key, str(data[key]).replace("\n", " ")) for key in sorted(data)]
    return "\n".join(lines + ["checksum=" + checksum(lines)]) + "\n"


def decode(text):
    """The fields of a slot file's text, or None when it is damaged."""
    lines = text.rstrip("\n").split("\n")
    if len(lines) < 2 or lines[0] != HEADER or not lines[-1].startswith("checksum="):
        return None
    if lines[-1][len("checksum="):] != checksum(lines[:-1]):
        return None
    data = {}
    for line in lines[1:-1]:
        key, separator, value = line.partition("=")
        if not separator:
            return None
        data[key] = value
    if any(field not in data for field in FIELDS):
        return None
    return data


def read(app_data_path, number):
    path = slot_path(app_data_path, number)
    if not os.path.exists(path):
        return Slot(number, "empty")
    try:
        with open(path, "r", encoding="utf-8") as f:
            data = decode(f.read())
    except (OSError, UnicodeDecodeError):
        data = None
    return Slot(number, "saved", data) if data is not None else Slot(number, "damaged")


def read_all(app_data_path):
    return [read(app_data_path, number) for number in range(1, SLOT_COUNT + 1)]


def write(app_data_path, number, data):
    """Writes the slot; its old content stays whole if anything fails."""
    data = dict(data)
    data.setdefault("saved", time.strftime("%Y-%m-%d %H:%M"))
    os.makedirs(folder(app_data_path), exist_ok=True)
    path = slot_path(app_data_path, number)
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(encode(data))
        f.flush()
        os.fsync(f.fileno())
    os.replace(temporary, path)
    directory = os.open(folder(app_data_path), os.O_RDONLY)
    try:
        os.fsync(directory)
    finally:
        os.close(directory)
