#!/usr/bin/env python3
"""Checks the program's resources: the compiled Windows resources, the manifest, the
.desktop file and the icon images. Standard library only.

    check_resources.py --source-dir DIR --generated-dir DIR --work-dir DIR
                       [--windres PROG --preprocessor PROG] [--validator PROG] TestCase

The resource script, the manifest and the desktop entry are read as the build generated
them, from --generated-dir.
"""

import argparse
import configparser
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET
import zlib
from pathlib import Path

APP_ID = "org.morvik.Morvik"
LANG_EN_US = 1033
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_SIZES = [16, 24, 32, 48, 128]

ARGS = None  # filled in by main()


def source(*parts):
    return Path(ARGS.source_dir).joinpath(*parts)


def generated(*parts):
    return Path(ARGS.generated_dir).joinpath(*parts)


def align4(n):
    return (n + 3) & ~3


# --- images -------------------------------------------------------------------------

def read_png_rgba(path):
    """Returns (width, height, rows of RGBA bytes) for an 8-bit RGBA non-interlaced PNG."""
    data = Path(path).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, ihdr, idat = 8, None, b""
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = ihdr
    if (depth, colour, interlace) != (8, 6, 0):
        raise ValueError(f"{path}: depth {depth}, colour type {colour}, interlace {interlace};"
                         " expected 8-bit RGBA, not interlaced")
    raw = zlib.decompress(idat)
    stride, bpp = width * 4, 4
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def read_ico(path):
    """Returns [(width, height, bit count, image bytes)] from a .ico file."""
    data = Path(path).read_bytes()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if (reserved, kind) != (0, 1):
        raise ValueError(f"{path}: not an icon file")
    entries = []
    for i in range(count):
        w, h, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        entries.append((w or 256, h or 256, bits, data[offset:offset + size]))
    return entries


def dib_rgba_rows(dib, size):
    """Top-down RGBA rows of a 32-bit icon DIB, checking its header and AND mask."""
    header = struct.unpack_from("<IiiHHIIiiII", dib, 0)
    if header[:6] != (40, size, 2 * size, 1, 32, 0):
        raise ValueError(f"{size}px icon image: header {header[:6]}")
    pixels = dib[40:40 + size * size * 4]
    rows = []
    for y in range(size - 1, -1, -1):
        bgra = pixels[y * size * 4:(y + 1) * size * 4]
        rows.append(bytes(v for i in range(0, len(bgra), 4)
                          for v in (bgra[i + 2], bgra[i + 1], bgra[i], bgra[i + 3])))
    mask_stride = (size + 31) // 32 * 4
    mask = dib[40 + size * size * 4:]
    if len(mask) != mask_stride * size:
        raise ValueError(f"{size}px icon image: AND mask of {len(mask)} bytes")
    for y, row in enumerate(rows):
        line = mask[(size - 1 - y) * mask_stride:]
        for x in range(size):
            transparent = bool(line[x // 8] & (0x80 >> (x % 8)))
            if transparent != (row[x * 4 + 3] == 0):
                raise ValueError(f"{size}px icon image: AND mask disagrees with alpha at {x},{y}")
    return rows


class IconFiles(unittest.TestCase):
    def test_main_png_is_128_rgba_with_real_transparency(self):
        width, height, rows = read_png_rgba(source("resources", "icon", "morvik.png"))
        self.assertEqual((width, height), (128, 128))
        alphas = {row[x * 4 + 3] for row in rows for x in range(width)}
        self.assertEqual(rows[0][3], 0, "the rounded corner is transparent")
        self.assertEqual(rows[64][64 * 4 + 3], 255, "the tile is opaque")
        self.assertTrue(alphas - {0, 255}, "edges are anti-aliased, not cut out")

    def test_small_pngs_have_their_size(self):
        for size in ICON_SIZES[:-1]:
            with self.subTest(size=size):
                width, height, _ = read_png_rgba(source("resources", "icon", f"morvik-{size}.png"))
                self.assertEqual((width, height), (size, size))

    def test_ico_holds_every_size_as_32_bit_and_matches_the_pngs(self):
        entries = read_ico(source("resources", "icon", "morvik.ico"))
        self.assertEqual([(w, h, bits) for w, h, bits, _ in entries],
                         [(s, s, 32) for s in ICON_SIZES])
        for size, (_, _, _, dib) in zip(ICON_SIZES, entries):
            with self.subTest(size=size):
                name = "morvik.png" if size == 128 else f"morvik-{size}.png"
                _, _, png_rows = read_png_rgba(source("resources", "icon", name))
                self.assertEqual(dib_rgba_rows(dib, size), png_rows,
                                 f"morvik.ico and {name} differ: regenerate both")


# --- compiled Windows resources -------------------------------------------------------

def read_id(data, pos):
    if struct.unpack_from("<H", data, pos)[0] == 0xFFFF:
        return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
    end = pos
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[pos:end].decode("utf-16-le"), end + 2


def read_res(data):
    """Returns [(type, name, language, bytes)] from a 32-bit .res file."""
    resources, pos = [], 0
    while pos < len(data):
        data_size, header_size = struct.unpack_from("<II", data, pos)
        kind, p = read_id(data, pos + 8)
        name, p = read_id(data, p)
        language = struct.unpack_from("<IHH", data, align4(p))[2]
        body = data[pos + header_size:pos + header_size + data_size]
        resources.append((kind, name, language, body))
        pos = align4(pos + header_size + data_size)
    if not resources or resources[0][:2] != (0, 0) or resources[0][3]:
        raise ValueError(".res file does not start with the empty entry")
    return resources[1:]


def read_version_node(data, pos):
    """One node of a version record: (key, value bytes, [children])."""
    length, value_length, text = struct.unpack_from("<HHH", data, pos)
    end = pos + 6
    while data[end:end + 2] != b"\0\0":
        end += 2
    key = data[pos + 6:end].decode("utf-16-le")
    p = align4(end + 2)
    value_bytes = value_length * 2 if text else value_length
    value = data[p:p + value_bytes]
    p = align4(p + value_bytes)
    children = []
    while p < pos + length:
        child, child_end = read_version_node(data, p)
        children.append(child)
        p = align4(child_end)
    return (key, value, children), pos + length


def text_value(value):
    text = value.decode("utf-16-le")
    return text[:-1] if text.endswith("\0") else text


class WindowsResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not ARGS.windres:
            raise unittest.SkipTest("no windres given")
        out = Path(ARGS.work_dir) / "morvik.res"
        out.parent.mkdir(parents=True, exist_ok=True)
        # No Windows compiler here: the host compiler does the preprocessing.
        command = [ARGS.windres, f"--preprocessor={ARGS.preprocessor}",
                   "--preprocessor-arg=-E", "--preprocessor-arg=-xc",
                   "--preprocessor-arg=-DRC_INVOKED",
                   str(generated("morvik.rc")), "-O", "res", "-o", str(out)]
        try:
            subprocess.run(command, check=True, capture_output=True, text=True,
                           cwd=ARGS.work_dir)
        except FileNotFoundError:
            raise AssertionError(f"{ARGS.windres} not found: install binutils-mingw-w64-i686")
        except subprocess.CalledProcessError as error:
            raise AssertionError(f"windres failed:\n{error.stderr}")
        cls.resources = read_res(out.read_bytes())

    def find(self, kind, name):
        found = [r for r in self.resources if r[0] == kind and r[1] == name]
        self.assertEqual(len(found), 1, f"resource type {kind} name {name!r}")
        return found[0][3]

    def test_exactly_the_expected_resources_all_in_us_english(self):
        icon_ids = sorted(r[1] for r in self.resources if r[0] == RT_ICON)
        self.assertEqual(len(icon_ids), len(ICON_SIZES))
        expected = {(RT_GROUP_ICON, "MAINICON"), (RT_MANIFEST, 1), (RT_VERSION, 1)}
        expected |= {(RT_ICON, i) for i in icon_ids}
        self.assertEqual({(r[0], r[1]) for r in self.resources}, expected)
        self.assertEqual({r[2] for r in self.resources}, {LANG_EN_US})

    def test_mainicon_group_has_the_128_pixel_32_bit_image_of_the_ico(self):
        group = self.find(RT_GROUP_ICON, "MAINICON")
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual((reserved, kind), (0, 1))
        ico = read_ico(source("resources", "icon", "morvik.ico"))
        self.assertEqual(count, len(ico))
        seen = []
        for i, (w, h, bits, image) in enumerate(ico):
            gw, gh, _, _, planes, gbits, size, icon_id = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * i)
            self.assertEqual((gw or 256, gh or 256, planes, gbits, size), (w, h, 1, bits, len(image)))
            self.assertEqual(self.find(RT_ICON, icon_id), image)
            seen.append((gw, gh, gbits))
        self.assertIn((128, 128, 32), seen)

    def test_manifest_is_resource_1_byte_for_byte(self):
        self.assertEqual(self.find(RT_MANIFEST, 1),
                         generated("morvik.manifest").read_bytes())

    def test_version_record(self):
        (key, fixed, children), end = read_version_node(self.find(RT_VERSION, 1), 0)
        self.assertEqual(key, "VS_VERSION_INFO")
        self.assertEqual(struct.unpack("<13I", fixed), (
            0xFEEF04BD, 0x00010000,
            0x00010000, 0x00000000,  # file version 1.0.0.0
            0x00010000, 0x00000000,  # product version 1.0.0.0
            0x3F, 0,                 # flag mask, no flags
            0x4, 0x1, 0,             # 32-bit Windows, application, no subtype
            0, 0))                   # no file date
        self.assertEqual([c[0] for c in children], ["StringFileInfo", "VarFileInfo"])
        tables = children[0][2]
        self.assertEqual([t[0] for t in tables], ["040904E4"])
        strings = [(s[0], text_value(s[1])) for s in tables[0][2]]
        self.assertEqual(strings, [
            ("FileDescription", "Morvik"),
            ("FileVersion", "1.0.0.0"),
            ("ProgramID", APP_ID),
            ("ProductName", "Morvik"),
            ("ProductVersion", "1.0.0.0"),
        ])
        variables = children[1][2]
        self.assertEqual([(v[0], v[1]) for v in variables],
                         [("Translation", struct.pack("<HH", 0x0409, 1252))])


# --- manifest -------------------------------------------------------------------------

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
SUPPORTED_OS = [
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Windows Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10
]


class Manifest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.raw = generated("morvik.manifest").read_bytes()
        cls.root = ET.fromstring(cls.raw)

    def one(self, path):
        found = self.root.findall(path)
        self.assertEqual(len(found), 1, path)
        return found[0]

    def test_utf8_without_byte_order_mark(self):
        self.assertFalse(self.raw.startswith(b"\xef\xbb\xbf"))
        self.raw.decode("utf-8")
        self.assertTrue(self.raw.startswith(b'<?xml version="1.0" encoding="UTF-8"'))
        self.assertEqual(self.root.tag, ASM_V1 + "assembly")
        self.assertEqual(self.root.get("manifestVersion"), "1.0")

    def test_common_controls_6(self):
        identity = self.one(f"{ASM_V1}dependency/{ASM_V1}dependentAssembly/{ASM_V1}assemblyIdentity")
        self.assertEqual(identity.attrib, {
            "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
            "publicKeyToken": "6595b64144ccf1df", "language": "*", "processorArchitecture": "*"})

    def test_runs_as_invoker(self):
        level = self.one(f"{ASM_V3}trustInfo/{ASM_V3}security/{ASM_V3}requestedPrivileges/"
                         f"{ASM_V3}requestedExecutionLevel")
        self.assertEqual(level.attrib, {"level": "asInvoker", "uiAccess": "false"})

    def test_per_monitor_dpi_awareness(self):
        settings = f"{ASM_V3}application/{ASM_V3}windowsSettings/"
        self.assertEqual(self.one(settings + SETTINGS_2005 + "dpiAware").text, "true/pm")
        self.assertEqual(self.one(settings + SETTINGS_2016 + "dpiAwareness").text, "PerMonitorV2")

    def test_supported_operating_systems(self):
        ids = [e.get("Id") for e in self.root.findall(f"{COMPAT}compatibility/{COMPAT}application/"
                                                      f"{COMPAT}supportedOS")]
        self.assertEqual(ids, SUPPORTED_OS)


# --- Linux desktop entry --------------------------------------------------------------

class DesktopEntry(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.path = generated(APP_ID + ".desktop")
        parser = configparser.ConfigParser(interpolation=None, strict=True)
        parser.optionxform = str  # keys are case-sensitive
        parser.read_string(cls.path.read_text(encoding="utf-8"))
        cls.parser = parser

    def test_entry_names_the_program_and_its_themed_icon(self):
        self.assertEqual(self.parser.sections()[0], "Desktop Entry")
        entry = self.parser["Desktop Entry"]
        self.assertEqual(entry.get("Type"), "Application")
        self.assertEqual(entry.get("Name"), "Morvik")
        self.assertEqual(entry.get("Exec", "").split()[0], "morvik")
        self.assertEqual(entry.get("Terminal"), "false")
        # The icon is looked up by the id in the hicolor theme, where it is installed.
        self.assertEqual(entry.get("Icon"), APP_ID)
        # Qt's window class is the application name; it ties the windows to this entry.
        self.assertEqual(entry.get("StartupWMClass"), "Morvik")
        self.assertTrue(entry.get("Categories", "").endswith(";"))

    def test_desktop_file_validate(self):
        if not ARGS.validator:
            self.skipTest("desktop-file-validate not found (package desktop-file-utils)")
        result = subprocess.run([ARGS.validator, str(self.path)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("error", (result.stdout + result.stderr).lower())
        self.assertNotIn("warning", (result.stdout + result.stderr).lower())


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--generated-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--windres")
    parser.add_argument("--preprocessor", default="cpp")
    parser.add_argument("--validator")
    parser.add_argument("tests", nargs="*")
    ARGS = parser.parse_args()
    unittest.main(argv=[sys.argv[0], "-v"] + ARGS.tests)


if __name__ == "__main__":
    main()
