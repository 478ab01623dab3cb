def shown_by_dir():
    pass
