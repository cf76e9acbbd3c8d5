"""Handlers of the save and load page (slots.html)."""

from tolbek4 import interface


def loaded(event):
    if interface.current:
        interface.current.fill_slots(event.get_window())


def key(event):
    if interface.current:
        interface.current.on_key(event)


def choose(event):
    if interface.current:
        interface.current.choose_slot(event)


def close(event):
    if interface.current:
        interface.current.close_slots()
