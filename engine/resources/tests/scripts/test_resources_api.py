"""The resource registry from scripts: ownership of what it hands out,
sequences and buffers that cross into scripts, and its refusals."""

import gc
import weakref

import _resources_api
import pytest

from engine import resources_api, utils


@pytest.fixture
def registry():
    existing = resources_api.Resources.find_instance()
    return existing if existing else resources_api.Resources.init_instance(False)


@pytest.fixture
def provider(registry, tmp_path):
    (tmp_path / "data").mkdir()
    (tmp_path / "data" / "ten.bin").write_bytes(b"0123456789")
    (tmp_path / "data" / "empty.bin").write_bytes(b"")
    (tmp_path / "data" / "other.txt").write_bytes(b"text")
    added = resources_api.Filesystem_provider(str(tmp_path))
    registry.add_resource_provider(added)
    yield added
    registry.remove_resource_provider(added)


def mapped(path):
    with open("/proc/self/maps") as maps:
        return str(path) in maps.read()


def test_registry_is_engine_owned_and_survives_its_script_object(registry, provider):
    instance = resources_api.Resources.get_instance()
    assert not instance.thisown
    del instance
    gc.collect()
    assert resources_api.Resources.get_instance().has_resource("data/ten.bin")


def test_resource_is_owned_and_destroyed_with_its_script_object(registry, provider, tmp_path):
    resource = registry.get_resource("data/ten.bin")
    assert resource.thisown
    assert mapped(tmp_path / "data" / "ten.bin")
    del resource
    gc.collect()
    assert not mapped(tmp_path / "data" / "ten.bin")


def test_found_ids_are_a_stringvec_of_the_utils_module(registry, provider):
    found = registry.find_resources("data/*.bin")
    assert isinstance(found, utils.Stringvec) and found.thisown
    assert sorted(found) == ["data/empty.bin", "data/ten.bin"]
    assert len(found) == 2 and len(found[:1]) == 1
    assert [found[i] for i in range(len(found))] == list(found)


def test_data_is_a_read_only_view_that_keeps_its_resource(registry, provider, tmp_path):
    view = registry.get_resource("data/ten.bin").get_data()
    assert isinstance(view, memoryview) and view.readonly
    gc.collect()
    assert bytes(view) == b"0123456789"
    assert mapped(tmp_path / "data" / "ten.bin")
    with pytest.raises(TypeError):
        view[0] = 1
    del view
    gc.collect()
    assert not mapped(tmp_path / "data" / "ten.bin")
    assert registry.get_resource("data/empty.bin").get_data() is None


def test_seek_read_and_eof(registry, provider):
    resource = registry.get_resource("data/ten.bin")
    assert (_resources_api.Resource_RES_SEEK_SET, _resources_api.Resource_RES_SEEK_CUR,
            _resources_api.Resource_RES_SEEK_END) == (0, 1, 2)
    assert resource.seek(4, resources_api.Resource.RES_SEEK_SET) == 0
    buffer = bytearray(100)
    assert resource.read(buffer, 100) == 6 and resource.eof()
    assert bytes(buffer[:6]) == b"456789"
    assert resource.seek(12, 0) == 2
    assert resource.seek(-3, 2) == 0
    assert resource.read(buffer, 3) == 3 and bytes(buffer[:3]) == b"789"


def test_read_is_bounded_by_the_script_buffer(registry, provider):
    resource = registry.get_resource("data/ten.bin")
    with pytest.raises(RuntimeError, match="^cannot read 8 bytes into a buffer of 4 bytes$"):
        resource.read(bytearray(4), 8)
    with pytest.raises(BufferError):
        resource.read(b"read-only", 2)


@pytest.mark.parametrize("call, error, message", [
    (lambda r: r.get_resource(5), TypeError,
     "in method 'Resources_get_resource', argument 2 of type 'std::string const &'"),
    (lambda r: r.find_resources(None), ValueError,
     "invalid null reference in method 'Resources_find_resources', argument 2 of type 'std::string const &'"),
    (lambda r: r.find_resources(7), TypeError,
     "in method 'Resources_find_resources', argument 2 of type 'std::string const &'"),
    (lambda r: r.get_resource("data/missing.bin"), RuntimeError,
     "failure on providing resource, data/missing.bin does not exist"),
    (lambda r: _resources_api.Resources_init_instance(True, 1), NotImplementedError,
     "No matching function for overloaded 'Resources_init_instance'"),
    (lambda r: resources_api.Resources.init_instance(), RuntimeError,
     "Assertion failed! (m_resources == NULL)."),
    (lambda r: r.add_resource_provider(None), RuntimeError, "Assertion failed! (provider)."),
])
def test_script_errors(registry, provider, call, error, message):
    with pytest.raises(error) as raised:
        call(registry)
    assert str(raised.value) == message


def test_archive_without_an_index_is_refused(registry, capfd):
    with pytest.raises(RuntimeError):
        resources_api.Archive_provider("no_such_archive", "")
    assert "failure on accessing archive meta db no_such_archive.meta" in capfd.readouterr().out


def test_registry_keeps_a_provider_the_script_dropped(registry, tmp_path):
    (tmp_path / "kept.txt").write_bytes(b"kept")
    provider = resources_api.Filesystem_provider(str(tmp_path))
    alive = weakref.ref(provider)
    registry.add_resource_provider(provider)
    del provider
    gc.collect()
    assert alive() is not None
    assert bytes(registry.get_resource("kept.txt").get_data()) == b"kept"
    registry.remove_resource_provider(alive())
    gc.collect()
    assert alive() is None
