import os

import pytest


def pytest_configure(config: pytest.Config) -> None:
    if not os.environ.get("VELTORIX_LIBRARY"):
        raise pytest.UsageError(
            "set VELTORIX_LIBRARY to the library under test (bindings/test.sh does)")
