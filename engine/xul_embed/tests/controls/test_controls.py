"""The interface's form controls driven through the window's input: what
they do with presses, drags and keys, and the input and change events that
reach the document's handlers."""

FORM = """<html><head><style>
body { margin: 0; }
div.row { height: 30px; }
input, select, button { margin: 0; }
</style></head><body>
<div class="row"><input type="range" id="r" min="0" max="100" step="10" value="50"
  style="width: 110px; height: 20px" oninput="HANDLERS:record" onchange="HANDLERS:record"></div>
<div class="row"><input type="checkbox" id="c" style="width: 16px; height: 16px; border: 1px solid #000"
  oninput="HANDLERS:record" onchange="HANDLERS:record"></div>
<div class="row"><input type="text" id="t" value="ab" maxlength="4" style="width: 150px; height: 20px"
  oninput="HANDLERS:record" onchange="HANDLERS:record"></div>
<div class="row"><select id="s" style="width: 100px; height: 20px" oninput="HANDLERS:record"
  onchange="HANDLERS:record"><option value="x">X</option><option value="y" selected>Y</option>
  <option value="z">Zed</option></select></div>
<div class="row"><button id="b" onclick="HANDLERS:record">Go</button></div>
<div class="row"><input type="range" id="off" disabled value="10" style="width: 110px; height: 20px"
  oninput="HANDLERS:record" onchange="HANDLERS:record"></div>
<div class="row"><input type="range" id="bad" min="low" max="high" step="0" value="none"></div>
<div class="row"><input type="range" id="upside" min="10" max="2"></div>
</body></html>"""

KEY_RETURN, KEY_BACK, KEY_END, KEY_HOME, KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_TAB = 13, 8, 35, 36, 37, 38, 39, 40, 9


def changes(ui):
    seen = [(event["type"], event["element_id"], event["value"]) for event in ui.events]
    ui.events.clear()
    return seen


def test_a_slider_jumps_to_a_press_follows_the_drag_and_commits_on_release(ui):
    window = ui.open("form.html", FORM)
    ui.mouse("button_down", 75, 10)
    assert window.get_value("r") == "70"
    ui.mouse("mouse_move", 95, 10)
    ui.mouse("mouse_move", 300, 10)
    ui.mouse("button_up", 300, 10)
    assert changes(ui) == [("input", "r", "70"), ("input", "r", "90"), ("input", "r", "100"),
                           ("change", "r", "100")]
    # A press that leaves the value where it was commits nothing.
    ui.click(105, 10)
    assert changes(ui) == []
    # Focused, keys step by the step and go to the ends.
    for code, value in ((KEY_LEFT, "90"), (KEY_HOME, "0"), (KEY_DOWN, "0"), (KEY_END, "100")):
        ui.type_key(code)
        assert window.get_value("r") == value
    assert changes(ui) == [("input", "r", "90"), ("change", "r", "90"), ("input", "r", "0"), ("change", "r", "0"),
                           ("input", "r", "100"), ("change", "r", "100")]
    window.set_value("r", "44")
    assert window.get_value("r") == "40"
    assert changes(ui) == []


def test_bad_slider_attributes_give_the_defaults(ui, capfd):
    window = ui.open("form.html", FORM)
    assert window.get_value("bad") == "50"
    assert window.get_value("upside") == "50"
    output = capfd.readouterr().out
    assert "min=\"low\" is no number" in output
    assert "step 0 is not positive" in output
    assert "max 2 lies below min 10" in output


def test_a_checkbox_toggles_on_click_and_space(ui):
    window = ui.open("form.html", FORM)
    assert window.get_value("c") == "false"
    ui.click(8, 38)
    assert window.get_value("c") == "true"
    ui.type_key(32, " ")
    assert window.get_value("c") == "false"
    assert changes(ui) == [("input", "c", "true"), ("change", "c", "true"), ("input", "c", "false"),
                           ("change", "c", "false")]


def test_a_text_field_edits_at_its_caret(ui):
    window = ui.open("form.html", FORM)
    ui.click(140, 70)
    ui.type_key(KEY_END)
    ui.type_key(67, "c")
    ui.type_key(KEY_HOME)
    ui.type_key(68, "\u00e9")
    ui.type_key(69, "e")
    assert window.get_value("t") == "\u00e9abc"
    ui.type_key(KEY_RIGHT)
    ui.type_key(KEY_BACK)
    ui.type_key(KEY_RETURN)
    assert window.get_value("t") == "\u00e9bc"
    assert changes(ui) == [("input", "t", "abc"), ("input", "t", "\u00e9abc"), ("input", "t", "\u00e9bc"),
                           ("change", "t", "\u00e9bc")]


def test_a_select_opens_its_list_and_takes_a_choice(ui):
    window = ui.open("form.html", FORM)
    assert window.get_value("s") == "y"
    # The list opens below the field, one option per 20 pixels.
    ui.click(50, 100)
    ui.click(50, 160)
    assert window.get_value("s") == "z"
    assert changes(ui) == [("input", "s", "z"), ("change", "s", "z")]
    # A press elsewhere rolls an open list up and goes no further.
    ui.click(50, 100)
    ui.click(250, 200)
    assert window.get_value("s") == "z"
    # Focused, the arrow keys choose; Escape closes an open list.
    ui.click(50, 100)
    ui.type_key(27)
    ui.click(50, 160)
    assert window.get_value("s") == "z"
    ui.click(50, 100)
    ui.type_key(27)
    ui.type_key(KEY_UP)
    assert window.get_value("s") == "y"
    assert changes(ui) == [("input", "s", "y"), ("change", "s", "y")]
    assert not window.set_value("s", "x") is False
    assert window.get_value("s") == "x"


def test_tab_moves_the_focus_and_enter_presses_a_button(ui):
    window = ui.open("form.html", FORM)
    ui.click(50, 100)
    ui.click(250, 200)
    ui.events.clear()
    ui.type_key(KEY_TAB)
    ui.type_key(KEY_RETURN)
    assert changes(ui) == [("click", "b", "")]
    window.close()


def test_disabled_controls_take_no_input(ui):
    window = ui.open("form.html", FORM)
    ui.click(100, 160)
    ui.type_key(KEY_HOME)
    assert window.get_value("off") == "10"
    assert changes(ui) == []
