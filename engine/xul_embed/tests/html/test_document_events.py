"""Documents' events reach the handlers their elements name, through the
render context's input as the window manager routes it."""

import os

import pytest

from engine import utils, xul_embed

PAGE = """<html><head><style>
body { margin: 0; }
#outer { position: absolute; left: 0; top: 0; width: 100px; height: 60px; }
#inner { display: block; width: 50px; height: 30px; }
#free { position: absolute; left: 0; top: 100px; width: 100px; height: 40px; }
</style></head>
<body onload="HANDLERS:record" onunload="HANDLERS:record" onresize="HANDLERS:record"
      onfocus="HANDLERS:record" onblur="HANDLERS:record" onkeydown="HANDLERS:record" onkeyup="HANDLERS:record"
      onkeypress="HANDLERS:record" onclick="HANDLERS:record">
<div id="outer" onmousedown="HANDLERS:record" onmouseup="HANDLERS:record" onclick="HANDLERS:record"
     ondblclick="HANDLERS:record" onwheel="HANDLERS:record"><span id="inner"><b>text</b></span></div>
<div id="free"></div>
<script>HANDLERS.record(None)</script>
</body></html>"""


def test_pointer_events_go_to_the_nearest_handler_with_their_details(ui):
    window = ui.open("page.html", PAGE, 10, 20, 200, 200)
    assert ui.types() == ["load"]
    ui.events.clear()
    ui.mouse("button_down", 15, 25)
    ui.mouse("button_up", 15, 25)
    assert ui.types() == ["focus", "mousedown", "mouseup", "click"]
    down = ui.events[1]
    assert (down["element_id"], down["x"], down["y"], down["button"], down["click_count"]) == ("inner", 5, 5, 0, 1)
    assert down["window"].get_x() == 10
    ui.events.clear()
    ui.mouse("button_down", 15, 25)
    ui.mouse("button_up", 15, 25)
    assert ui.types() == ["mousedown", "mouseup", "click", "dblclick"]
    assert ui.events[-1]["click_count"] == 2
    ui.events.clear()
    # Right button: no click; the wheel turns three lines a notch.
    ui.click(90, 70, button=2)
    assert [(e["type"], e["button"]) for e in ui.events] == [("mousedown", 2), ("mouseup", 2)]
    ui.events.clear()
    ui.mouse("mouse_wheel", 15, 25, -1, 1.0)
    assert [(e["type"], e["delta"]) for e in ui.events] == [("wheel", -3)]
    ui.events.clear()
    # Where no element handles it, <body> does.
    ui.click(15, 130)
    assert [(e["type"], e["element_id"]) for e in ui.events] == [("click", "free")]
    window.close()


def test_window_events_go_to_body(ui):
    window = ui.open("page.html", PAGE, 0, 0, 200, 200)
    other = ui.open("other.html", "<body onload='HANDLERS:record'>other</body>", 250, 0, 60, 60)
    ui.events.clear()
    window.focus()
    window.resize(180, 150)
    other.focus()
    window.close()
    assert window.is_closed()
    assert ui.types() == ["focus", "resize", "blur", "unload"]


def test_keys_go_to_the_focused_window(ui):
    window = ui.open("page.html", PAGE, 0, 0, 200, 200)
    ui.events.clear()
    ui.type_key(65, "a")
    assert ui.events == []
    window.focus()
    ui.events.clear()
    ui.type_key(65, "a")
    ui.type_key(37)
    assert [(e["type"], e["key_code"], e["char"]) for e in ui.events] == [
        ("keydown", 65, ""), ("keypress", 0, "a"), ("keyup", 65, ""),
        ("keydown", 37, ""), ("keypress", 37, ""), ("keyup", 37, "")]


def test_missing_handlers_are_logged_once_and_never_evaluated(ui, tmp_path, capfd):
    marker = tmp_path / "evaluated"
    html = ("<body style='margin:0'>"
            "<div id='a' style='height:20px' onclick='no_such_module:go'></div>"
            "<div id='b' style='height:20px' onclick='HANDLERS:no_such_function'></div>"
            "<div id='c' style='height:20px' onclick=\"open(%r, 'w')\"></div></body>" % str(marker))
    window = ui.open("missing.html", html)
    for y in (5, 25, 45, 5, 25, 45):
        ui.click(5, y)
    output = capfd.readouterr().out
    assert output.count("names the missing module no_such_module") == 1
    assert output.count("names no function of module") == 1
    assert output.count("is no module:function") == 1
    assert not marker.exists()
    window.close()


def test_a_raising_handler_reaches_the_script_that_fed_the_input(ui):
    window = ui.open("raising.html", "<body style='margin:0' onclick='HANDLERS:fail'>x</body>")
    with pytest.raises(ValueError, match="the handler failed"):
        ui.click(5, 5)
    # The window goes on working.
    assert window.get_width() == 320
    window.close()


def test_a_handler_may_close_its_own_window(ui):
    window = ui.open("closing.html", "<body style='margin:0' onmousedown='HANDLERS:close_own' "
                                      "onclick='HANDLERS:record' onunload='HANDLERS:record'>x</body>")
    ui.click(5, 5)
    assert window.is_closed()
    assert ui.types() == ["mousedown", "unload"]
    ui.click(5, 5)
    ui.idle()


def test_a_closed_window_refuses_all_but_is_closed(ui):
    window = ui.open("page.html", PAGE)
    window.close()
    assert window.is_closed()
    for call in (lambda: window.get_x(), lambda: window.show(True), lambda: window.close(),
                 lambda: window.set_text("inner", "x"), lambda: window.navigate("gui/page.html"),
                 lambda: window.focus(), lambda: ui.manager.set_window_modal(window, True)):
        with pytest.raises(RuntimeError):
            call()


def test_open_refuses_bad_documents_naming_them(ui):
    cases = {
        "absent.html": None,
        "latin1.html": b"<p>caf\xe9</p>",
        "deep.html": b"<div>" * 257,
        "tables.html": b"<table><tr><td>" * 9,
        "large.html": b"x" * (1024 * 1024 + 1),
    }
    for name, content in cases.items():
        if content is not None:
            with open(os.path.join(ui.root, "gui", name), "wb") as f:
                f.write(content)
        with pytest.raises(RuntimeError, match="gui/" + name):
            xul_embed.Ui_window.open("gui/" + name, 0, 0, 100, 100)
    with pytest.raises(RuntimeError, match="offset 6"):
        xul_embed.Ui_window.open("gui/latin1.html", 0, 0, 100, 100)


def test_scripts_change_texts_attributes_and_values(ui):
    window = ui.open("form.html", "<body><p id='p' class='a'>old</p>"
                                   "<input type='range' id='r' min='0' max='10' value='3'></body>")
    assert window.get_text("p") == "old"
    assert window.set_text("p", "new <b>text</b>")
    assert window.get_text("p") == "new <b>text</b>"
    window.set_class("p", "b")
    window.set_attribute("p", "title", "hello")
    assert window.get_attribute("p", "class") == "b"
    ui.idle()
    assert window.get_attribute("p", "title") == "hello"
    assert window.get_text("p") == "new <b>text</b>"
    assert window.get_value("r") == "3"
    window.set_value("r", "7")
    ui.idle()
    assert window.get_value("r") == "7"
    for call in (lambda: window.set_text("none", "x"), lambda: window.get_value("p"),
                 lambda: window.set_attribute("p", "bad name", "x"), lambda: window.set_value("r", "lots")):
        with pytest.raises(RuntimeError):
            call()
    window.move(5, 6)
    window.resize(100, 80)
    assert (window.get_x(), window.get_y(), window.get_width(), window.get_height()) == (5, 6, 100, 80)
    window.show(False)
    assert not window.is_visible()
    window.navigate(ui.document("other.html", "<body><p id='q'>other</p></body>"))
    assert window.get_text("q") == "other"
    window.close()


def test_text_ids_take_the_current_language(ui):
    import __main__

    class Texts:
        def __init__(self, texts):
            self.texts = texts

        def get_text(self, id):
            return self.texts.get(id, id)

    saved = getattr(__main__, "text_database", None)
    __main__.text_database = Texts({"menu.hello": "Hello & <welcome>"})
    try:
        window = ui.open("texts.html", "<body><p id='p'>&menu.hello;</p><p id='q'>&menu.missing;</p></body>")
        assert window.get_text("p") == "Hello & <welcome>"
        assert window.get_text("q") == "menu.missing"
        __main__.text_database = Texts({"menu.hello": "Hallo"})
        xul_embed.Xul_embed.get_instance().reload_texts()
        ui.idle()
        assert window.get_text("p") == "Hallo"
        window.close()
    finally:
        __main__.text_database = saved


def test_the_window_manager_takes_windows_only(ui):
    window = ui.open("page.html", PAGE)
    manager = ui.manager
    with pytest.raises(TypeError):
        manager.set_window_modal(ui.context, True)
    with pytest.raises((TypeError, RuntimeError)):
        manager.set_window_modal(None, True)
    assert manager.set_window_modal(window, True)
    with pytest.raises(RuntimeError):
        manager.set_window_event_transparent(window, True)
    assert manager.get_modal_event_target(window) is not None
    window.close()


def test_scene_input_reaches_the_desktop_or_the_modal_window(ui):
    class Listener(utils.Event_listener):
        def __init__(self):
            super().__init__()
            self.seen = []

        def handle_event(self, event):
            self.seen.append((event.get_type(), event.get_x()))

    desktop = Listener()
    modal = Listener()
    ui.manager.get_desktop().add_event_listener("button_down", desktop)
    window = ui.open("small.html", "<body>x</body>", 0, 0, 100, 100)
    ui.mouse("button_down", 200, 50)
    ui.mouse("button_down", 50, 50)
    assert desktop.seen == [("button_down", 200)]
    ui.manager.set_window_modal(window, True)
    ui.manager.get_modal_event_target(window).add_event_listener("button_down", modal)
    ui.mouse("button_down", 210, 50)
    assert modal.seen == [("button_down", 210)]
    assert desktop.seen == [("button_down", 200)]
    ui.manager.get_modal_event_target(window).remove_event_listener("button_down", modal)
    ui.manager.get_desktop().remove_event_listener("button_down", desktop)
    window.close()


def test_starting_twice_is_refused(ui):
    with pytest.raises(RuntimeError):
        xul_embed.Xul_embed.get_instance().init()


def test_a_window_manager_made_by_a_script_stays_inert(ui):
    extra = xul_embed.Window_manager()
    window = ui.open("page.html", PAGE, 10, 20, 200, 200)
    ui.events.clear()
    ui.click(15, 25)
    assert "click" in ui.types()
    assert extra.get_desktop() is not None
    del extra
    assert xul_embed.Xul_embed.get_instance().get_window_manager() is not None
    assert not window.is_closed()
    window.close()
