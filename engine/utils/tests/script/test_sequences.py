"""Stringvec, the script sequence of strings: Python's sequence protocols on
owned engine vectors."""

import pytest

from engine import utils


def pieces():
    return utils.string_split("a,b,,d,e", ",")


def test_returned_sequence_is_an_owned_stringvec():
    vec = pieces()
    assert isinstance(vec, utils.Stringvec)
    assert vec.thisown


def test_truth_length_and_iteration():
    vec = pieces()
    assert bool(vec) and len(vec) == 5 and vec.size() == 5
    assert list(vec) == ["a", "b", "", "d", "e"]
    assert [piece for piece in reversed(list(vec))] == ["e", "d", "", "b", "a"]
    assert not utils.Stringvec()


@pytest.mark.parametrize("index, expected", [
    (0, "a"),
    (2, ""),
    (-1, "e"),
    (slice(1, 3), ["b", ""]),
    (slice(None, None, 2), ["a", "", "e"]),
    (slice(None, None, -1), ["e", "d", "", "b", "a"]),
    (slice(3, 100), ["d", "e"]),
    (slice(4, 1), []),
])
def test_indexing_and_slicing(index, expected):
    result = pieces()[index]
    if isinstance(index, slice):
        assert isinstance(result, utils.Stringvec)
        result = list(result)
    assert result == expected


def test_index_out_of_range_raises_index_error():
    with pytest.raises(IndexError):
        pieces()[5]


def test_changes_through_the_sequence_methods():
    vec = pieces()
    vec[0] = "A"
    vec[1:3] = utils.Stringvec(["x"])
    del vec[-1]
    vec.append("tail")
    vec.push_back("end")
    assert list(vec) == ["A", "x", "d", "tail", "end"]
    assert vec.pop() == "end"
    assert (vec.front(), vec.back()) == ("A", "tail")


def test_iterator_objects_step_and_stop():
    vec = utils.string_split("p;q", ";")
    iterator = vec.iterator()
    assert type(iterator).__name__ == "SwigPyIterator"
    assert [next(iterator), next(iterator)] == ["p", "q"]
    with pytest.raises(StopIteration):
        next(iterator)


def test_a_python_list_is_accepted_where_a_sequence_is_expected():
    vec = utils.Stringvec(["one", "two"])
    vec.assign(3, "z")
    assert list(vec) == ["z", "z", "z"]
    vec.swap(utils.Stringvec(("s",)))
    assert list(vec) == ["s"]
