from . import autoregister
