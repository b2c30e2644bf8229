"""setuptools' entry, for what pyproject.toml cannot say: where its work files go.

In the project's tree, setuptools' build/ and veltorix.egg-info are written
to the project's build folder (build/python), never beside the sources.
Everything else is in pyproject.toml.
"""

from pathlib import Path

from setuptools import setup

here = Path(__file__).resolve().parent
project = here.parent.parent
options = {}
if (project / "CMakePresets.json").is_file():
    work = project / "build" / "python"
    work.mkdir(parents=True, exist_ok=True)
    options = {
        "build": {"build_base": str(work / "build")},
        "egg_info": {"egg_base": str(work)},
    }

setup(options=options)
