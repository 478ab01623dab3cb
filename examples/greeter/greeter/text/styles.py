from greeter.text.colors import red


def plain(text):
    return text


def shout(text):
    return text.upper()


def whisper(text):
    return text.lower() + "..."


def alarm(text):
    return red(shout(text))
