from .facade_impl import *
