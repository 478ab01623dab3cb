from ._bridge import bridge_call


def call_through():
    return bridge_call()
