import abc
import functools
import typing as t
from contextlib import contextmanager
from functools import lru_cache as memo


@memo(maxsize=None)
def square(x):
    return x * x


@contextmanager
def opened(name):
    yield name.upper()


@functools.cache
def unused_cached():
    return 1


@contextmanager
def unused_context():
    yield


@t.overload
def unused_overloaded(x: int) -> int: ...
@t.overload
def unused_overloaded(x: str) -> str: ...
def unused_overloaded(x):
    return x


@functools.wraps(square)
def unused_wrapper(x):
    return x


@staticmethod
@abc.abstractmethod
def unused_abstract():
    pass
