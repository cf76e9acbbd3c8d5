"""The demo's interface over the scene, HTML/CSS documents under gui/:

- the main menu (the start page, gui/start.html): new game, load, settings,
  quit; the game starts on it;
- the in-game menu (Escape): resume, save, load, settings, quit;
- settings: the four volume sliders in percent (stored by the media
  controller's formula), full screen, language;
- ten save slots in the user's data folder (see save_slots);
- the HUD: the inventory bar and the dialog line, which lets clicks through
  to the scene.

Menus and pages are modal windows: while one is open, clicks beside it do
not reach the scene. Document handlers (gui/python/ui_*.py) reach the
running interface through `current`."""

import __main__

from engine import sfx_api, utils, xul_embed
from tolbek4 import save_slots

MAIN_MENU = "gui/start.html"
MENU = "gui/menu.html"
SETTINGS = "gui/settings.html"
SLOTS = "gui/slots.html"
HUD = "gui/hud.html"
DIALOG = "gui/dialog.html"

MAIN_MENU_SIZE = (360, 330)
MENU_SIZE = (360, 380)
SETTINGS_SIZE = (520, 390)
SLOTS_SIZE = (460, 560)
HUD_HEIGHT = 72
DIALOG_HEIGHT = 40

KEY_ESCAPE = 27
# Volumes are stored in hundredths of a decibel between these.
MIN_VOLUME = -10000
MAX_VOLUME = 0
VOLUMES = (("volume_ambient", "sound.volume_ambient"), ("volume_music", "sound.volume_music"),
           ("volume_speech", "sound.volume_speech"), ("volume_sfx", "sound.volume_sfx"))
LANGUAGES = ("english", "german")
LANGUAGE_KEY = "options.language"
INVENTORY_SLOTS = 6

# The running interface, for the documents' handlers; None without one.
current = None
# The start page's window, until an interface takes it over.
_main_menu = None


def text(id):
    return __main__.text_database.get_text(id) if hasattr(__main__, "text_database") else id


def window_manager():
    return xul_embed.Xul_embed.get_instance().get_window_manager()


def screen_size():
    context = utils.Game_hub.get_instance().get_render_context()
    return context.get_width(), context.get_height()


def centre(window, size):
    width, height = screen_size()
    window.resize(*size)
    window.move(max(0, (width - size[0]) // 2), max(0, (height - size[1]) // 2))


def is_open(window):
    return window is not None and not window.is_closed()


def main_menu_opened(window):
    """The start page has loaded: it becomes the main menu, centred and modal."""
    global _main_menu
    _main_menu = window
    centre(window, MAIN_MENU_SIZE)
    manager = window_manager()
    if manager:
        manager.set_window_modal(window, True)
    if current:
        current.main_menu = window


def load_texts(language):
    """Loads the texts of a language; damaged texts leave the game showing
    their ids (the engine has logged why)."""
    try:
        return utils.Python_embedder.init_text_db(language)
    except RuntimeError:
        return False


def set_language(language):
    """Loads the texts of a language and shows every document in it."""
    if language not in LANGUAGES:
        return False
    load_texts(language)
    xul_embed.Xul_embed.get_instance().reload_texts()
    return True


class Interface:
    def __init__(self, demo):
        global current
        self.demo = demo
        self.hub = utils.Game_hub.get_instance()
        self.manager = window_manager()
        self.main_menu = _main_menu
        self.menu = self.settings = self.slots = self.hud = self.dialog = None
        self.slot_mode = "load"
        self.inventory = ["item.matches"]
        self.started = False
        current = self

    def available(self):
        return self.manager is not None

    def close(self):
        global current, _main_menu
        for window in (self.slots, self.settings, self.menu, self.main_menu, self.dialog, self.hud):
            if is_open(window):
                window.close()
        self.main_menu = self.menu = self.settings = self.slots = self.hud = self.dialog = None
        _main_menu = None
        current = None
        # The demo refers to the interface too: without this the pair (and
        # the game they hold) would wait for the cycle collector.
        self.demo = None

    def blocking(self):
        """Whether a menu or page is open, so that the scene takes no input."""
        return any(is_open(window) for window in (self.main_menu, self.menu, self.settings, self.slots))

    def open_page(self, document, size, focus=True):
        window = xul_embed.Ui_window.open(document, 0, 0, size[0], size[1])
        centre(window, size)
        self.manager.set_window_modal(window, True)
        if focus:
            window.focus()
        return window

    # The game

    def new_game(self):
        if is_open(self.main_menu):
            self.main_menu.close()
        self.main_menu = None
        self.start_play()
        self.say("dialog.wake")

    def start_play(self):
        if self.started:
            return
        self.started = True
        width, height = screen_size()
        self.hud = xul_embed.Ui_window.open(HUD, 0, height - HUD_HEIGHT, width, HUD_HEIGHT)
        self.dialog = xul_embed.Ui_window.open(DIALOG, 0, height - HUD_HEIGHT - DIALOG_HEIGHT, width, DIALOG_HEIGHT)
        # The dialog line lies over the scene: clicks go through it.
        self.manager.set_window_event_transparent(self.dialog, True)
        self.show_inventory()

    def say(self, text_id):
        if is_open(self.dialog):
            self.dialog.set_text("line", text(text_id))

    def show_inventory(self):
        if not is_open(self.hud):
            return
        for index in range(INVENTORY_SLOTS):
            item = self.inventory[index] if index < len(self.inventory) else None
            self.hud.set_text("item_%d" % (index + 1), text(item) if item else "")
            self.hud.set_class("item_%d" % (index + 1), "item filled" if item else "item")

    def quit(self):
        self.hub.quit()

    # Menus

    def on_escape(self):
        """Escape closes the page on top, or opens the in-game menu."""
        for name in ("slots", "settings", "menu"):
            window = getattr(self, name)
            if is_open(window):
                window.close()
                setattr(self, name, None)
                return
        if is_open(self.main_menu):
            return
        self.menu = self.open_page(MENU, MENU_SIZE)

    def on_key(self, event):
        if event.get_key_code() == KEY_ESCAPE:
            self.on_escape()

    def resume(self):
        if is_open(self.menu):
            self.menu.close()
        self.menu = None

    # Settings

    def open_settings(self):
        if not is_open(self.settings):
            self.settings = self.open_page(SETTINGS, SETTINGS_SIZE)

    def close_settings(self):
        if is_open(self.settings):
            self.settings.close()
        self.settings = None

    def fill_settings(self, window):
        config = self.hub.get_config()
        for control, key in VOLUMES:
            percent = int(round(sfx_api.Media_controller.volume_2_percent(config.get_value_int(key))))
            window.set_value(control, str(percent))
            window.set_text(control + "_percent", "%d%%" % percent)
        window.set_value("fullscreen", "true" if config.get_value_bool("graphics.fullscreen") else "false")
        language = config.get_value(LANGUAGE_KEY) if config.has_value(LANGUAGE_KEY) else LANGUAGES[0]
        window.set_value("language", language)

    def volume_moved(self, event):
        event.get_window().set_text(event.get_element_id() + "_percent", "%s%%" % event.get_value())

    def volume_changed(self, event):
        key = dict(VOLUMES).get(event.get_element_id())
        if key:
            percent = float(event.get_value())
            volume = sfx_api.Media_controller.percent_to_volume(percent, MIN_VOLUME, MAX_VOLUME)
            self.hub.get_config().set_value(key, str(volume))
            self.hub.write_config()
            soundscape = self.demo.soundscape if self.demo else None
            if soundscape:
                soundscape.apply_volumes()

    def fullscreen_changed(self, event):
        fullscreen = event.get_value() == "true"
        self.hub.get_config().set_value("graphics.fullscreen", "true" if fullscreen else "false")
        self.hub.write_config()
        context = self.hub.get_render_context()
        context.set_fullscreen(fullscreen)
        context.context_reset()

    def language_changed(self, event):
        language = event.get_value()
        if set_language(language):
            self.hub.get_config().set_value(LANGUAGE_KEY, language)
            self.hub.write_config()

    # Save slots

    def open_slots(self, mode):
        self.slot_mode = mode
        if not is_open(self.slots):
            self.slots = self.open_page(SLOTS, SLOTS_SIZE)

    def close_slots(self):
        if is_open(self.slots):
            self.slots.close()
        self.slots = None

    def fill_slots(self, window):
        window.set_text("title", text("slots.save_title" if self.slot_mode == "save" else "slots.load_title"))
        for slot in save_slots.read_all(self.hub.get_app_data_path()):
            id = "slot_%d" % slot.number
            if slot.state == "saved":
                label = "%s \u2013 %s" % (text("location." + slot.data["location"]), slot.data["saved"])
            else:
                label = text("slots." + slot.state)
            window.set_text(id + "_text", label)
            window.set_class(id, "slot " + slot.state)

    def choose_slot(self, event):
        element = event.get_element_id()
        if not element.startswith("slot_"):
            return
        number = int(element.split("_")[1])
        app_data = self.hub.get_app_data_path()
        if self.slot_mode == "save":
            save_slots.write(app_data, number, {"location": self.demo.current or "",
                                                "inventory": ",".join(self.inventory)})
            self.close_slots()
            self.resume()
            self.say("dialog.saved")
            return
        slot = save_slots.read(app_data, number)
        if slot.state != "saved":
            return
        self.close_slots()
        self.resume()
        if is_open(self.main_menu):
            self.main_menu.close()
        self.main_menu = None
        self.inventory = [item for item in slot.data.get("inventory", "").split(",") if item]
        self.start_play()
        self.show_inventory()
        if slot.data["location"]:
            self.demo.go_to(slot.data["location"])
        self.say("dialog.loaded")

    # The headless tour

    def tour_steps(self):
        """What the headless tour shows of the interface: (name, action)
        pairs, each action run before its screenshot."""
        def settings():
            self.open_settings()

        def hud():
            self.close_settings()
            self.new_game()

        return [("menu", lambda: None), ("settings", settings), ("hud", hud)]
