"""Handlers of the settings page (settings.html)."""

from tolbek4 import interface


def loaded(event):
    if interface.current:
        interface.current.fill_settings(event.get_window())


def key(event):
    if interface.current:
        interface.current.on_key(event)


def volume_moved(event):
    if interface.current:
        interface.current.volume_moved(event)


def volume_changed(event):
    if interface.current:
        interface.current.volume_changed(event)


def fullscreen_changed(event):
    if interface.current:
        interface.current.fullscreen_changed(event)


def language_changed(event):
    if interface.current:
        interface.current.language_changed(event)


def close(event):
    if interface.current:
        interface.current.close_settings()
