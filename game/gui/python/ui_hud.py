"""Handlers of the HUD (hud.html)."""

from tolbek4 import interface


def key(event):
    if interface.current:
        interface.current.on_key(event)
