from .events import record

record("api loaded")


def run():
    # A name imported in a function in use stays with its definition.
    from .loud import whisper

    return whisper()
