"""The typing stub of the core module against the module itself.

The stub must name the same classes, each with the same methods, parameters (the
module's ``__text_signature__``s), attributes and docstrings. Both the stub in the
repository and the one installed beside the module are compared."""

import ast
import inspect
from pathlib import Path

import pytest

import _vorn_rs

REPOSITORY = Path(__file__).resolve().parents[2]
SOURCE_STUB = REPOSITORY / "src/module/_vorn_rs.pyi"
INSTALLED_STUB = Path(_vorn_rs.__file__).with_name("_vorn_rs.pyi")


def stub_classes(path):
    tree = ast.parse(path.read_text())
    return {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}


def parameters_of_stub(function):
    arguments = function.args
    names = [argument.arg for argument in [*arguments.posonlyargs, *arguments.args]][1:]  # without self
    return names + [argument.arg for argument in arguments.kwonlyargs]


def parameters_of_signature(text_signature):
    """The parameter names of a ``__text_signature__`` such as ``($self, module_spec)``
    (or ``($self, a, *, b=False)``)."""
    names = [part.partition("=")[0].strip() for part in text_signature.strip("()").split(",") if part.strip()]
    return [name for name in names if not name.startswith("$") and name not in ("/", "*")]


def members_of_stub(class_node):
    methods, attributes = {}, set()
    for node in class_node.body:
        if isinstance(node, ast.FunctionDef):
            if any(isinstance(decorator, ast.Name) and decorator.id == "property" for decorator in node.decorator_list):
                attributes.add(node.name)
            else:
                methods[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            attributes.add(node.target.id)
    return methods, attributes


def members_of_class(cls):
    methods, attributes = {}, set()
    for name, member in vars(cls).items():
        if inspect.isgetsetdescriptor(member) or inspect.ismemberdescriptor(member):
            if not name.startswith("__"):
                attributes.add(name)
        elif callable(member) or isinstance(member, (classmethod, staticmethod)):
            if not name.startswith("__"):
                methods[name] = member
    return methods, attributes


def docstring_of(member):
    """The module's docstring of a class or method, without the signature lines."""
    return (inspect.getdoc(member) or "").strip() if getattr(member, "__doc__", None) else ""


@pytest.fixture(params=["repository", "installed"])
def stub(request):
    path = SOURCE_STUB if request.param == "repository" else INSTALLED_STUB
    if not path.exists():
        pytest.skip(f"no typing stub beside the installed module yet ({path}); it is installed by the next build")
    return path


def test_stub_names_the_module_classes(stub):
    assert set(stub_classes(stub)) == set(_vorn_rs.__all__)
    module_all = ast.literal_eval(
        next(node.value for node in ast.parse(stub.read_text()).body if isinstance(node, ast.Assign) and node.targets[0].id == "__all__")
    )
    assert module_all == list(_vorn_rs.__all__)


@pytest.mark.parametrize("class_name", _vorn_rs.__all__)
def test_stub_matches_each_class(stub, class_name):
    cls = getattr(_vorn_rs, class_name)
    class_node = stub_classes(stub)[class_name]
    stub_methods, stub_attributes = members_of_stub(class_node)
    methods, attributes = members_of_class(cls)

    assert parameters_of_stub(stub_methods.pop("__init__")) == parameters_of_signature(cls.__text_signature__)
    assert set(stub_methods) == set(methods)
    for name, method in methods.items():
        assert parameters_of_stub(stub_methods[name]) == parameters_of_signature(method.__text_signature__), name
        assert (ast.get_docstring(stub_methods[name]) or "") == docstring_of(method), name
    assert stub_attributes == attributes
    assert (ast.get_docstring(class_node) or "") == docstring_of(cls)


def test_type_checkers_find_the_stub_of_the_package():
    import vorn

    assert (Path(vorn.__file__).parent / "py.typed").exists()
