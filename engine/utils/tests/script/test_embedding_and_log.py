"""The interpreter embedding and the log as scripts reach them inside the
running engine."""

import pytest

from engine import utils


def test_expressions_and_texts_go_through_the_main_namespace():
    embedder = utils.Python_embedder
    embedder.run_string("engine_script_test_value = 6 * 7\n")
    assert embedder.run_expression("engine_script_test_value") == 42
    # The start-up loaded the text database; a missing id comes back as itself.
    assert embedder.get_text("TXT_NO_SUCH_TEXT") == "TXT_NO_SUCH_TEXT"


def test_rewritable_buffer_is_writable_memory():
    buffer = utils.Python_embedder.get_rewritable_buffer(4)
    assert isinstance(buffer, memoryview) and not buffer.readonly and len(buffer) == 4
    assert buffer[0] == 0
    buffer[1:3] = b"ok"
    assert bytes(buffer[1:3]) == b"ok"


def test_failing_script_text_raises_its_error():
    with pytest.raises(ZeroDivisionError):
        utils.Python_embedder.run_string("1 / 0\n")


def test_log_message_writes_one_entry_as_given(capfd):
    utils.log_message("tolbek4", "WARN", "python/harbour.py", 12, "the tide %s is not formatted")
    assert ("the tide %s is not formatted\n\tWARN in module 'tolbek4' at python/harbour.py:12\n"
            in capfd.readouterr().out)


def test_key_without_a_platform_name():
    event = utils.Key_event("key_up", utils.Event_target(), utils.vk_F1, "", False, False, False, 0)
    assert event.get_key_name() == "UNKNOWN KEY"
