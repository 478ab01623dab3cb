EVENTS = []


def record(event):
    EVENTS.append(event)
