"""The fixture `ui` of the interface's script tests: a game hub with the
interface, documents and a handler module in a fresh game folder (gui/ and
gui/python/), a small off-screen window, and input fed through the render
context as the window feeds it."""

import importlib
import os

import pytest

from engine import gfx_api, resources_api, utils, xul_embed  # noqa: F401 (gfx_api: the context's class)

WIDTH = 320
HEIGHT = 240

HANDLERS = '''
events = []


def record(event):
    events.append({
        "type": event.get_type(), "element_id": event.get_element_id(), "value": event.get_value(),
        "x": event.get_x(), "y": event.get_y(), "button": event.get_button(),
        "click_count": event.get_click_count(), "delta": event.get_delta(), "key_code": event.get_key_code(),
        "char": event.get_char(), "shift": event.is_shift(), "ctrl": event.is_ctrl(), "alt": event.is_alt(),
        "window": event.get_window(),
    })


def close_own(event):
    record(event)
    event.get_window().close()


def fail(event):
    raise ValueError("the handler failed")
'''


class Ui:
    def __init__(self, root, handlers_module):
        self.root = root
        self.module_name = handlers_module
        self.hub = utils.Game_hub.get_instance()
        self.context = self.hub.get_render_context()
        self.manager = xul_embed.Xul_embed.get_instance().get_window_manager()
        self.handlers = importlib.import_module(handlers_module)
        self.handlers.events.clear()

    @property
    def events(self):
        return self.handlers.events

    def types(self):
        return [event["type"] for event in self.events]

    def document(self, name, html):
        path = os.path.join(self.root, "gui", name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(html.replace("HANDLERS", self.module_name))
        return "gui/" + name

    def open(self, name, html, x=0, y=0, width=WIDTH, height=HEIGHT, popup=False):
        return xul_embed.Ui_window.open(self.document(name, html), x, y, width, height, popup)

    def idle(self):
        self.hub.dispatch_event(utils.Event("idle", self.hub))

    def mouse(self, kind, x, y, button=1, wheel=0.0):
        self.context.dispatch_event(utils.Mouse_event(kind, self.context, button, x, y, wheel, False, False, False,
                                                      False))

    def click(self, x, y, button=1):
        self.mouse("button_down", x, y, button)
        self.mouse("button_up", x, y, button)

    def key(self, kind, code, char="", shift=False):
        self.context.dispatch_event(utils.Key_event(kind, self.context, code, char, False, False, shift))

    def type_key(self, code, char=""):
        self.key("key_down", code, char)
        if char:
            self.key("key_char", ord(char), char)
        self.key("key_up", code)


def start(tmp_path, handlers_module):
    """Makes the game folder and the hub; returns the Ui and a function that
    ends them."""
    (tmp_path / "gui" / "python").mkdir(parents=True)
    (tmp_path / "gui" / "python" / (handlers_module + ".py")).write_text(HANDLERS)
    (tmp_path / "uitest").mkdir()
    (tmp_path / "uitest" / "uitest.conf").write_text(
        "[graphics]\nfullscreen=false\nwidth=%d\nheight=%d\n" % (WIDTH, HEIGHT))
    previous_home = os.environ.get("XDG_DATA_HOME")
    os.environ["XDG_DATA_HOME"] = str(tmp_path)
    registry = resources_api.Resources.find_instance() or resources_api.Resources.init_instance(False)
    provider = resources_api.Filesystem_provider(str(tmp_path))
    registry.add_resource_provider(provider)
    utils.Game_hub.init_instance("uitest")
    ui = Ui(str(tmp_path), handlers_module)

    def stop():
        ui.handlers.events.clear()
        utils.Game_hub.release()
        registry.remove_resource_provider(provider)
        os.environ["XDG_DATA_HOME"] = previous_home or ""

    return ui, stop


@pytest.fixture
def ui(tmp_path, request):
    made, stop = start(tmp_path, "handlers_" + request.module.__name__.split(".")[-1])
    yield made
    stop()
