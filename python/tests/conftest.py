"""Where the tests find the program, the example, the test data and the real-data files.
The build passes them in the environment (python/CMakeLists.txt); run by hand from the
repository's root, the defaults are the release build's."""

import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


def _path(variable, default):
    return pathlib.Path(os.environ.get(variable) or default)


PROGRAM = _path("HYSTREM_BINARY", ROOT / "build/release/src/app/hystrem")
EXAMPLES = _path("HYSTREM_EXAMPLES_DIR", ROOT / "examples")
TEST_DATA = _path("HYSTREM_TEST_DATA_DIR", ROOT / "tests/data")
REALDATA = _path("HYSTREM_REALDATA_DIR", ROOT.parent / "shared/realdata")


def run_program(*arguments, cwd=None):
    """The program's run: (status, stdout bytes, stderr text)."""
    done = subprocess.run([str(PROGRAM), *map(str, arguments)], capture_output=True, cwd=cwd)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")


def realdata_files():
    """The real measured files (HYSTREM_REALDATA_DIR), or one skipped case saying so."""
    files = sorted(REALDATA.glob("*.VSM")) if REALDATA.is_dir() else []
    if not files:
        return [pytest.param(None, marks=pytest.mark.skip(
            reason=f"no real-data files in {REALDATA} (set the CMake cache variable "
                   "HYSTREM_REALDATA_DIR to their folder)"))]
    return [pytest.param(f, id=f.name) for f in files]


@pytest.fixture
def example(tmp_path):
    """A copy of the example, so that nothing a test does reaches the committed file."""
    copy = tmp_path / "SED1.VSM"
    copy.write_bytes((EXAMPLES / "SED1.VSM").read_bytes())
    return copy
