"""Config_file from scripts: round trips, the parser's reports, typed access
and the refusals scripts see as exceptions."""

import os

import pytest

from engine import resources_api, utils


def parse(text):
    config = utils.Config_file()
    clean = config.read_buffer(text)
    return config, clean


ROUND_TRIP = (
    "# head\n"
    "\n"
    "# second\n"
    "[zeta]\n"
    'b="two words"  # trailing\n'
    "[alpha]\n"
    "key=a\\nb\n"
    'q="say \\"hi\\""\n'
)

WRITTEN = (
    "# head\n"
    "\n"
    "# second\n"
    "[zeta]\n"
    'b="two words"\n'
    "\n"
    "# trailing\n"
    "[alpha]\n"
    'key="a\\nb"\n'
    'q="say \\"hi\\""\n'
)


def test_round_trip_keeps_comments_quoting_escapes_and_order():
    config, clean = parse(ROUND_TRIP)
    assert clean
    assert list(config.get_sections()) == ["zeta", "alpha"]
    assert config.get_value("zeta.b") == "two words"
    assert config.get_value("alpha.key") == "a\nb"
    assert config.get_value("alpha.q") == 'say "hi"'
    assert config.write_buffer() == WRITTEN

    again, clean = parse(config.write_buffer())
    assert clean and again.write_buffer() == WRITTEN


def test_quoted_hash_belongs_to_the_value_and_the_trailing_comment_moves_on():
    config, _ = parse('[s]\nurl="a#b"  # note\nnext=1\n')
    assert config.get_value("s.url") == "a#b"
    # Written quoted, so that reading it again keeps the hash in the value.
    assert config.write_buffer() == '[s]\nurl="a#b"\n# note\nnext=1\n'


def test_deleted_and_recreated_section_is_written_last():
    config, _ = parse("[first]\na=1\n[second]\nb=2\n")
    config.delete_section("first")
    config.set_value("first.a", 3)
    assert list(config.get_sections()) == ["second", "first"]
    assert config.write_buffer() == "[second]\nb=2\n\n[first]\na=3\n"


def test_getters_create_missing_entries():
    config = utils.Config_file()
    assert not config.has_value("window.title")
    assert config.get_value("window.title") == ""
    assert config.get_value_int("window.width") == 0
    assert config.has_value("window.title")
    assert config.write_buffer() == "[window]\ntitle=\nwidth=\n"


@pytest.mark.parametrize("value, stored", [
    (7, "7"),
    (-3, "-3"),
    (1.5, "1.5"),
    (1e-7, "1e-07"),
    (123456789.0, "1.23457e+08"),
    ("text", "text"),
    (True, "1"),
    (False, "0"),
])
def test_set_value_tries_int_float_string_then_bool(value, stored):
    config = utils.Config_file()
    config.set_value("s.k", value)
    assert config.get_value("s.k") == stored


@pytest.mark.parametrize("value, as_int, as_float, as_bool", [
    ("12", 12, 12.0, True),
    ("abc", 0, None, True),
    ("1.5e2", None, 150.0, True),
    (".5", 0, 0.5, True),
    ("off", 0, None, True),
    ("FALSE", 0, None, False),
    ("-1", -1, -1.0, True),
    ("", 0, 0.0, False),
])
def test_typed_getters(value, as_int, as_float, as_bool):
    config, _ = parse("[s]\nk=%s\n" % value)
    if as_int is not None:
        assert config.get_value_int("s.k") == as_int
    if as_float is not None:
        assert config.get_value_float("s.k") == pytest.approx(as_float)
    assert config.get_value_bool("s.k") is as_bool


REPORTS = [
    ('[s]\nk="open\n', 'line 2: missing quotation mark', "[s]\n"),
    ("[Bad]\nk=1\n", "line 1: illegal character in section name 'Bad'", ""),
    ("[s]\n[s]\n", "line 2: section id 's' used twice", "[s]\n"),
    ("[s]\njust words\n", "line 2: missing assignment in 'just words'", "[s]\n"),
    ("[s]\nKey=1\n", "line 2: illegal character in key name 'Key'", "[s]\n"),
    ("k=1\n[s]\nm=2\n", "line 1: key 'k' not in a section", "[s]\nm=2\n"),
    ("[s]\nk=1\nk=2\n", "line 3: key 'k' used twice in section 's'", "[s]\nk=1\n"),
    ('[s]\nk="a" b\n', "line 2: missing quotation mark in key 'k'", "[s]\nk=\n"),
]


@pytest.mark.parametrize("text, report, written", REPORTS)
def test_malformed_lines_are_reported_and_dropped(capfd, text, report, written):
    config, clean = parse(text)
    out = capfd.readouterr().out
    assert not clean
    assert report + "\n\tCRITICAL in module 'config_file'" in out
    assert config.write_buffer() == written


@pytest.mark.parametrize("call, message", [
    (lambda c: c.get_value_int("s.num"), "illegal content s.num"),
    (lambda c: c.get_value_float("s.pad"), "illegal content s.pad"),
    (lambda c: c.has_value("S.k"),
     "Assertion failed! ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '.')."),
    (lambda c: c.get_value("nodot"), "Assertion failed! (dot_position != section_key.npos)."),
    (lambda c: c.set_value("a.b.c", 1), "Assertion failed! (key.find_first_of( '.', 0 ) == section_key.npos)."),
    (lambda c: c.delete_section("missing"), "Assertion failed! (iter != m_sections.end())."),
    (lambda c: c.delete_key("s.missing"), "Assertion failed! (key_index != -1)."),
])
def test_refusals_raise_the_logged_text(capfd, call, message):
    config, _ = parse('[s]\nnum=12abc\npad=" 1"\n')
    with pytest.raises(RuntimeError) as raised:
        call(config)
    assert str(raised.value) == message
    assert message in capfd.readouterr().out


def test_files_round_trip_and_a_missing_file_is_refused(tmp_path):
    path = str(tmp_path / "settings.conf")
    config, _ = parse(ROUND_TRIP)
    assert config.write_file(path)
    assert open(path).read() == WRITTEN

    reread = utils.Config_file()
    assert reread.read_file(path)
    assert reread.write_buffer() == WRITTEN

    missing = str(tmp_path / "missing.conf")
    with pytest.raises(RuntimeError, match="^failure on reading " + missing + "$"):
        utils.Config_file().read_file(missing)
    assert not os.path.exists(missing)


def test_manifest_read_through_the_registry(tmp_path):
    (tmp_path / "scenes").mkdir()
    (tmp_path / "scenes" / "manifest.conf").write_text("[scene]\nwidth=1024\n")
    registry = resources_api.Resources.get_instance()
    provider = resources_api.Filesystem_provider(str(tmp_path))
    registry.add_resource_provider(provider)
    try:
        manifest = utils.Config_file("scenes/manifest.conf")
        assert manifest.get_value_int("scene.width") == 1024
        with pytest.raises(RuntimeError, match="^failure on providing resource, scenes/none.conf does not exist$"):
            utils.Config_file("scenes/none.conf")
    finally:
        registry.remove_resource_provider(provider)
