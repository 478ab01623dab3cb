import _vorn_rs


def test_module_imports():
    assert _vorn_rs.__doc__ == ""
