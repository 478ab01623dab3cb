try:
    from .fast import x, speed
except ImportError:
    from .slow import x, speed
