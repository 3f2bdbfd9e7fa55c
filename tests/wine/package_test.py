#!/usr/bin/env python3
"""The Windows package: complete, as zipped, and with its version resource.

Every executable and DLL in the package folder (plugins included) imports only
DLLs that are either in the folder beside murvela.exe, where Windows finds
them, or Windows system DLLs. The zip holds exactly the folder. murvela.exe is
a windowed program, and its version resource says 1.0.2.0.

    package_test.py --package DIR --zip FILE [--objdump PROGRAM]
"""

import argparse
import re
import struct
import subprocess
import sys
import unittest
import zipfile
from pathlib import Path

# DLLs that come with Windows itself (lower case); the api-ms-win-* API sets
# are system DLLs too.
SYSTEM_DLLS = {
    "advapi32.dll", "authz.dll", "avrt.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll",
    "crypt32.dll", "d3d11.dll", "d3d12.dll", "d3d9.dll", "dwmapi.dll", "dwrite.dll",
    "dxgi.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "ksuser.dll", "mpr.dll",
    "msvcrt.dll", "netapi32.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll", "rpcrt4.dll",
    "setupapi.dll", "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "userenv.dll",
    "uxtheme.dll", "version.dll", "winmm.dll", "winspool.drv", "ws2_32.dll", "wtsapi32.dll",
}

ARGS = None


def imports_of(path):
    out = subprocess.run([ARGS.objdump, "-p", str(path)], check=True, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout
    return [m.group(1) for m in re.finditer(r"^\s*DLL Name:\s*(\S+)\s*$", out, re.M)]


def is_system(name):
    name = name.lower()
    return name in SYSTEM_DLLS or name.startswith(("api-ms-win-", "ext-ms-win-"))


class PackageTest(unittest.TestCase):
    def setUp(self):
        self.dir = Path(ARGS.package)
        self.files = sorted(p for p in self.dir.rglob("*") if p.is_file())

    def test_the_folder_holds_what_the_program_loads(self):
        for rel in ["murvela.exe", "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll", "Qt6Svg.dll",
                    "platforms/qwindows.dll", "iconengines/qsvgicon.dll",
                    "imageformats/qsvg.dll", "styles/qwindowsvistastyle.dll",
                    "libportaudio.dll", "libvosk.dll", "libstdc++-6.dll",
                    "libgcc_s_seh-1.dll", "libwinpthread-1.dll", "assets/icon.svg"]:
            with self.subTest(file=rel):
                self.assertTrue((self.dir / rel).is_file(), f"{rel} is not in the package")
        self.assertFalse((self.dir / "model").exists(), "the package must not hold a model")

    def test_every_imported_dll_is_beside_the_program_or_a_system_dll(self):
        beside = {p.name.lower() for p in self.dir.iterdir() if p.is_file()}
        binaries = [p for p in self.files if p.suffix.lower() in (".exe", ".dll")]
        self.assertGreater(len(binaries), 10)
        for binary in binaries:
            imports = imports_of(binary)
            self.assertTrue(imports, f"{binary.name}: no import table found")
            for dll in imports:
                with self.subTest(binary=str(binary.relative_to(self.dir)), imports=dll):
                    self.assertTrue(dll.lower() in beside or is_system(dll),
                                    f"{dll} is neither in the package nor a system DLL")

    def test_the_zip_holds_exactly_the_folder(self):
        with zipfile.ZipFile(ARGS.zip) as z:
            names = {n for n in z.namelist() if not n.endswith("/")}
            self.assertIsNone(z.testzip())
        top = self.dir.name
        expected = {f"{top}/{p.relative_to(self.dir).as_posix()}" for p in self.files}
        self.assertEqual(names, expected)

    def test_murvela_exe_is_a_windowed_program(self):
        out = subprocess.run([ARGS.objdump, "-p", str(self.dir / "murvela.exe")], check=True,
                             stdout=subprocess.PIPE, text=True).stdout
        self.assertRegex(out, r"(?m)^Subsystem\s+00000002\s+\(Windows GUI\)$")

    def test_the_version_resource_is_1_0_2_0(self):
        data = (self.dir / "murvela.exe").read_bytes()
        # VS_FIXEDFILEINFO: the signature, the structure version, then the
        # file and product versions as two 32-bit halves each.
        at = data.find(struct.pack("<I", 0xFEEF04BD))
        self.assertNotEqual(at, -1, "no fixed version information")
        _, _, fms, fls, pms, pls = struct.unpack_from("<6I", data, at)
        version = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
        self.assertEqual(version(fms, fls), "1.0.2.0")
        self.assertEqual(version(pms, pls), "1.0.2.0")
        # The string table: each value follows its key, both UTF-16, padded
        # to 32-bit boundaries.
        for key, value in [("FileVersion", "1.0.2.0"), ("ProductVersion", "1.0.2.0"),
                           ("ProductName", "Murvela")]:
            with self.subTest(key=key):
                pattern = re.escape((key + "\0").encode("utf-16-le")) + b"(?:\0\0)?" + \
                    re.escape((value + "\0").encode("utf-16-le"))
                self.assertRegex(data, pattern)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--package", required=True)
    parser.add_argument("--zip", required=True)
    parser.add_argument("--objdump", default="x86_64-w64-mingw32-objdump")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
