"""How the wrapper finds the library; each case in a process of its own."""

import os
import subprocess
import sys
from pathlib import Path

PACKAGE = Path(__file__).resolve().parent.parent
LIBRARY = Path(os.environ["VELTORIX_LIBRARY"]).resolve()


def run(code, **env):
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("VELTORIX_LIBRARY", "LD_LIBRARY_PATH")}
    environment.update(env, PYTHONPATH=str(PACKAGE), PYTHONDONTWRITEBYTECODE="1")
    return subprocess.run([sys.executable, "-c", code], env=environment,
                          capture_output=True, text=True, check=False)


def test_importing_loads_nothing():
    done = run("import veltorix", VELTORIX_LIBRARY="/nonexistent/libveltorix.so")
    assert done.returncode == 0, done.stderr


def test_a_missing_library_is_an_os_error_at_the_first_call():
    done = run("import veltorix\n"
               "try:\n    veltorix.label('G09', '75')\n"
               "except OSError as e:\n    print('OSError', e)\n",
               VELTORIX_LIBRARY="/nonexistent/libveltorix.so")
    assert done.stdout.startswith("OSError") and "/nonexistent/libveltorix.so" in done.stdout


def test_without_the_variable_the_usual_search_finds_it():
    done = run("import veltorix; print(veltorix.label('G09', '75'))",
               LD_LIBRARY_PATH=str(LIBRARY.parent))
    assert done.stdout == "Paris (75)\n", done.stderr
