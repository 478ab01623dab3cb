"""Command-line entry point of vorn."""

import sys


def main(argv=None):
    import _vorn_rs

    print("_vorn_rs provides:", ", ".join(_vorn_rs.__all__))
    return 0


if __name__ == "__main__":
    sys.exit(main())
