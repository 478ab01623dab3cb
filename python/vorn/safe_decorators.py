"""Decorators of the standard library that register what they decorate nowhere: a
definition they decorate that nothing references can go, as one without a decorator
can. They are safe decorators in every run, beside those given with
``--safe-decorator``. Each is known by its fully qualified name, so the core finds it
through imports and aliases (``from functools import wraps as w``); a decorator of the
same plain name defined elsewhere (a package's own ``wraps``, a module's own
``property``) is another name and not safe."""

DEFAULT_SAFE_DECORATORS = frozenset(
    {
        "__builtin__.property",
        "__builtin__.staticmethod",
        "__builtin__.classmethod",
        "abc.abstractmethod",
        "abc.abstractclassmethod",
        "abc.abstractstaticmethod",
        "abc.abstractproperty",
        "contextlib.contextmanager",
        "contextlib.asynccontextmanager",
        "dataclasses.dataclass",
        "enum.unique",
        "functools.cache",
        "functools.cached_property",
        "functools.lru_cache",
        "functools.singledispatch",
        "functools.singledispatchmethod",
        "functools.total_ordering",
        "functools.wraps",
        "typing.dataclass_transform",
        "typing.final",
        "typing.no_type_check",
        "typing.overload",
        "typing.override",
        "typing.runtime_checkable",
        "typing_extensions.dataclass_transform",
        "typing_extensions.deprecated",
        "typing_extensions.final",
        "typing_extensions.overload",
        "typing_extensions.override",
        "typing_extensions.runtime_checkable",
        "warnings.deprecated",
    }
)
