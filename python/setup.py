# Builds the module from the repository's own sources: the player's core as CMakeLists.txt builds
# it into libtonvex, tonvex-render's song logic, and the binding. The metadata and what the build
# and the module need are in pyproject.toml. Without network, on Debian's python3:
#   /usr/bin/python3 -m venv --system-site-packages V && V/bin/pip install --no-build-isolation --no-index ./python
import concurrent.futures
import glob
import importlib.util
import os
import re
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)

CORE_FOLDERS = ["player", "platform", "midi", "fm", "fm/banks", "fm/banks/generated", "display", "emulator", "library"]
RENDER_SOURCES = ["render/SongFrames.cpp", "render/FadeOut.cpp", "render/RingOut.cpp", "render/SongFacts.cpp",
                  "render/Utf8.cpp"]


def project_version():
    """The project's one version, as the root CMakeLists.txt gives it to the library and the programs."""
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as lists:
        return re.search(r"project\(tonvex VERSION ([0-9.]+)", lists.read()).group(1)


def missing_build_requirements():
    """pyproject.toml's build requirements that this Python lacks. pip installs them where it
    builds in isolation; with --no-build-isolation they must be there already."""
    missing = []
    # setuptools makes wheels by itself from 70.1 on, through the wheel package before.
    if importlib.util.find_spec("wheel") is None and importlib.util.find_spec("setuptools.command.bdist_wheel") is None:
        missing.append("wheel")
    if importlib.util.find_spec("pybind11") is None:
        missing.append("pybind11")
    return missing


def sources():
    found = []
    for folder in CORE_FOLDERS:
        found += sorted(glob.glob(os.path.join(root, folder, "*.cpp")))
    found += [os.path.join(root, path) for path in RENDER_SOURCES]
    found += sorted(glob.glob(os.path.join(here, "src", "*.cpp")))
    return found


class ParallelBuildExt(build_ext):
    """Compiles the sources on every core: one at a time the core takes minutes."""

    def finalize_options(self):
        super().finalize_options()
        # Every build compiles all: setuptools does not see a changed header.
        self.force = True

    def build_extension(self, ext):
        compiler = self.compiler

        def compile_all(sources, output_dir=None, macros=None, include_dirs=None, debug=0,
                        extra_preargs=None, extra_postargs=None, depends=None):
            macros, objects, extra, pp_opts, build = compiler._setup_compile(
                output_dir, macros, include_dirs, sources, depends, extra_postargs)
            cc_args = compiler._get_cc_args(pp_opts, debug, extra_preargs)

            def compile_one(obj):
                source, source_ext = build[obj]
                compiler._compile(obj, source, source_ext, cc_args, extra, pp_opts)

            with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 1) as pool:
                list(pool.map(compile_one, objects))
            return objects

        compiler.compile = compile_all
        super().build_extension(ext)


missing = missing_build_requirements()
if missing:
    sys.exit(f"tonvex's build needs {' and '.join(missing)}, which the Python in {sys.base_prefix} lacks: "
             f"pip install {' '.join(missing)}, or on Debian /usr/bin/python3 with "
             f"{' '.join('python3-' + name for name in missing)} (scripts/install-deps.sh)")

import pybind11  # noqa: E402  (its absence is said above, in a line)

setup(
    version=project_version(),
    # The module is the extension alone: nothing under src/ is a Python package to look for.
    packages=[],
    ext_modules=[
        Extension(
            "tonvex",
            sources=sources(),
            include_dirs=[root, os.path.join(root, "include"), pybind11.get_include()],
            libraries=["adplug"],
            language="c++",
            extra_compile_args=["-std=c++20", "-fvisibility=hidden", "-Wall", "-Wextra"],
        )
    ],
    cmdclass={"build_ext": ParallelBuildExt},
    zip_safe=False,
)
