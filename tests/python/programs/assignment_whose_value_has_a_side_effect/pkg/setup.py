def setup():
    print("setup ran")
    return 1
