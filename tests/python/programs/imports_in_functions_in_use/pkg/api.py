import importlib

from pkg.decorators import registered


def used():
    from pkg.lazy_used import deeper, value

    return value + deeper()


def unused():
    from pkg import only_in_unused
    import pkg.only_in_unused_too

    return only_in_unused, pkg.only_in_unused_too


class Widget:
    def render(self):
        import pkg.method_import as m

        return m.text


class UnusedClass:
    def method(self):
        from pkg import only_in_unused_class

        return only_in_unused_class


def with_default(module=importlib.import_module("pkg.default_argument")):
    return module.__name__


@registered
def decorated():
    return "decorated"


by_lambda = lambda: importlib.import_module("pkg.lambda_import").__name__  # noqa: E731


def outer():
    def inner():
        from pkg import nested_import

        return nested_import.value

    return inner()


def dynamic():
    return importlib.import_module("pkg.dynamic_import").__name__
