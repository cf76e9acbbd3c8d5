"""Volumes as the settings store them (hundredths of a decibel, -10000 to
0) and as the player sets them (percent), by the media controller's
formulas."""

import math

MIN_VOLUME = -10000
MAX_VOLUME = 0


def percent_to_volume(percent, minimum=MIN_VOLUME, maximum=MAX_VOLUME):
    fraction = percent * 0.01
    if fraction < 0.001:
        return minimum
    volume = int(math.log10(fraction) * 3333.3333)
    return max(minimum, min(maximum, volume))


def volume_2_percent(volume):
    return 10 ** (volume * 0.01 * 0.03) * 100
