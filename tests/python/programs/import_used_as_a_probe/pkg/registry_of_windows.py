import winreg


def read_setting(name):
    return winreg.QueryValue(winreg.HKEY_CURRENT_USER, name)
