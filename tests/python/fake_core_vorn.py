"""`python -m vorn` on the stand-in core (fake_core.py), for tests that kill or stop a
real process. With VORN_TEST_NO_EXCHANGE set, the system is taken to have no way of
exchanging two folders in one step."""

import os
import sys
from pathlib import Path

sys.path[:0] = [str(Path(__file__).resolve().parent), str(Path(__file__).resolve().parents[2] / "python")]

import fake_core  # noqa: E402
import vorn.driver  # noqa: E402
from vorn import cli, output_swap  # noqa: E402
from vorn.folder_exchange import ExchangeUnsupported  # noqa: E402


def refuse_to_exchange(first, second):
    raise ExchangeUnsupported("refused for the test")


vorn.driver.load_core = fake_core.FakeCore
if os.environ.get("VORN_TEST_NO_EXCHANGE"):
    output_swap.exchange = refuse_to_exchange

if __name__ == "__main__":
    sys.exit(cli.main())
