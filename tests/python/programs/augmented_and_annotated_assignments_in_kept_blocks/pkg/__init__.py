import os

from .base import START, bump

COUNT: int = START
if os.sep:
    COUNT += bump()
    LIMIT: int = COUNT * 2
