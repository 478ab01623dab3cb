def not_reached():
    return "not reached"
