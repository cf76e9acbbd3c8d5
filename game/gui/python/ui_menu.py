"""Handlers of the main menu (start.html) and the in-game menu (menu.html)."""

from tolbek4 import interface


def main_menu_loaded(event):
    interface.main_menu_opened(event.get_window())


def key(event):
    if interface.current:
        interface.current.on_key(event)


def new_game(event):
    if interface.current:
        interface.current.new_game()
    else:
        event.get_window().close()


def resume(event):
    if interface.current:
        interface.current.resume()


def load_game(event):
    if interface.current:
        interface.current.open_slots("load")


def save_game(event):
    if interface.current:
        interface.current.open_slots("save")


def open_settings(event):
    if interface.current:
        interface.current.open_settings()


def quit(event):
    if interface.current:
        interface.current.quit()
