from .dir_impl import *
