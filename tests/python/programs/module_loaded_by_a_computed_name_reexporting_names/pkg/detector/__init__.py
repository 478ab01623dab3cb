from .legacy import detect
