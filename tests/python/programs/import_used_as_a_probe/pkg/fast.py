import not_installed_speedups_xyz


def speed():
    return not_installed_speedups_xyz.go()


def unused():
    return "unused"
