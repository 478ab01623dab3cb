from .setup import setup


def used():
    return "used"


_ = setup()
_unused_result = setup()
