from not_installed_native_xyz.core import go as native_go


def bridge_call():
    return native_go()
