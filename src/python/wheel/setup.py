"""Packs the module that CMake built, which lies beside this file, and its type stub
into a wheel for this Python and platform. Nothing is compiled here."""

import os
import shutil

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))


class PrebuiltModule(build_ext):
    def build_extension(self, ext):
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(HERE, os.path.basename(target)), target)
        shutil.copyfile(os.path.join(HERE, "morvik.pyi"), os.path.join(os.path.dirname(target), "morvik.pyi"))


setup(ext_modules=[Extension("morvik", sources=[])], cmdclass={"build_ext": PrebuiltModule})
