from . import ctx
