"""Packs the package that CMake laid out beside this file (morvik/: the compiled
module, the Python files, the stub and py.typed) into a wheel for this Python and
platform. Nothing is compiled here."""

import os
import shutil

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))


class PrebuiltModule(build_ext):
    def build_extension(self, ext):
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(HERE, "morvik", os.path.basename(target)), target)


setup(packages=["morvik"], package_data={"morvik": ["__init__.pyi", "py.typed"]},
      ext_modules=[Extension("morvik._morvik", sources=[])], cmdclass={"build_ext": PrebuiltModule})
