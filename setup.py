"""The Python module `hystrem`, built by the project's CMake over the program's own
libraries: `python3 -m pip install --no-build-isolation .` from the repository's root.
Everything it needs comes from Debian's packages (scripts/bootstrap); nothing is
downloaded. The build lives in build/pip; the interpreter running pip is the one the module
is built for."""

import glob
import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def version():
    for line in (ROOT / "CMakeLists.txt").read_text().splitlines():
        if line.startswith("project(hystrem VERSION "):
            return line.split()[2]
    raise RuntimeError("no version in CMakeLists.txt")


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = ROOT / "build" / "pip"
        jobs = str(min(8, os.cpu_count() or 1))
        # A build folder keeps the generator it was made with.
        fresh = not (build / "CMakeCache.txt").exists()
        generator = ["-G", "Ninja"] if fresh and shutil.which("ninja") else []
        subprocess.check_call([
            "cmake", "-S", str(ROOT), "-B", str(build), *generator,
            "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
            f"-DHYSTREM_PYTHON={sys.executable}", "-DHYSTREM_BENCH=OFF",
            "-DHYSTREM_PYTHON_INSTALL_DIR=site"])
        subprocess.check_call(["cmake", "--build", str(build), "-j", jobs,
                               "--target", "hystrem_python_core"])
        staged = build / "pip-stage"
        shutil.rmtree(staged, ignore_errors=True)
        subprocess.check_call(["cmake", "--install", str(build), "--component", "python",
                               "--prefix", str(staged), "--strip"])
        built = glob.glob(str(staged / "site" / "hystrem" / "_core*.so"))
        if len(built) != 1:
            raise RuntimeError(f"the CMake build gave no module: {built}")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(built[0], target)


setup(
    name="hystrem",
    version=version(),
    description="Remanence curves and hysteresis loops of vibrating-sample magnetometer "
                "measurements: the HYSTREM program's analysis for Python",
    license="MIT",
    author="The HYSTREM developers",
    packages=["hystrem"],
    package_dir={"": "python"},
    ext_modules=[Extension("hystrem._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    install_requires=["numpy", "pandas"],
    python_requires=">=3.9",
    zip_safe=False,
)
