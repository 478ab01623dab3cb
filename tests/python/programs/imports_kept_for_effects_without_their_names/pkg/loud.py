print("loud imported")


def shout():
    return "unused shout"


def whisper():
    return "whisper"
