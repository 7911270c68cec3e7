#!/usr/bin/python3
"""Inspects the Windows executable's header and resources with Debian's python3-pefile.

    inspect_executable.py <program.exe> <icons folder> <icon_dump.exe> <wine-run script>

Checks the header (GUI subsystem, versions 6.0, address randomisation with high-entropy addresses, no-execute,
terminal-server aware, 1 MiB / 4 KiB stack and heap, no certificate), the version record (fixed part, exactly
five strings under 000004b0, one translation), the icon group 32512 (six PNG entries 32, 16, 24, 48, 64, 256, each
with only IHDR, IDAT and IEND, the same bytes as icons/icon.ico), the manifest (only the common-controls 6.0
dependency), and that the default window icon compiled into the program equals the icon group's first image.
"""

import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import pefile

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
LANGUAGE = 1033
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def resources(pe):
    """{(type, id): {language: bytes}}"""
    out = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return out
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                entry = language.data.struct
                data = pe.get_data(entry.OffsetToData, entry.Size)
                out.setdefault((kind.id, name.id), {})[language.id] = data
    return out


def png_chunks(data):
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "icon image is not a PNG file")
    pos, chunks = 8, []
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        chunks.append((data[pos + 4 : pos + 8], data[pos + 8 : pos + 8 + length]))
        pos += 12 + length
    return chunks


def check_header(pe):
    header = pe.OPTIONAL_HEADER
    check(header.Subsystem == 2, "subsystem %d, expected 2 (Windows GUI)" % header.Subsystem)
    versions = (
        header.MajorSubsystemVersion,
        header.MinorSubsystemVersion,
        header.MajorOperatingSystemVersion,
        header.MinorOperatingSystemVersion,
    )
    check(versions == (6, 0, 6, 0), "subsystem and OS versions %r, expected 6.0 and 6.0" % (versions,))
    wanted = {0x0020: "high-entropy VA", 0x0040: "dynamic base", 0x0100: "NX compatible", 0x8000: "terminal-server aware"}
    for bit, name in wanted.items():
        check(header.DllCharacteristics & bit, "DllCharacteristics lacks %s" % name)
    sizes = (header.SizeOfStackReserve, header.SizeOfStackCommit, header.SizeOfHeapReserve, header.SizeOfHeapCommit)
    check(sizes == (0x100000, 0x1000, 0x100000, 0x1000), "stack/heap %r" % (tuple(hex(s) for s in sizes),))
    security = header.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    check(security.VirtualAddress == 0 and security.Size == 0, "the file carries a certificate")
    check(pe.FILE_HEADER.Machine == 0x8664, "not an x86-64 executable")


def check_languages(found):
    for key, by_language in found.items():
        check(list(by_language) == [LANGUAGE], "resource %r has languages %r" % (key, list(by_language)))


def check_version(pe, found):
    check((RT_VERSION, 1) in found, "no version record 1")
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        return
    fixed = pe.VS_FIXEDFILEINFO[0]
    values = (
        fixed.Signature,
        fixed.StrucVersion,
        fixed.FileVersionMS,
        fixed.FileVersionLS,
        fixed.ProductVersionMS,
        fixed.ProductVersionLS,
        fixed.FileFlagsMask,
        fixed.FileFlags,
        fixed.FileOS,
        fixed.FileType,
        fixed.FileSubtype,
        fixed.FileDateMS,
        fixed.FileDateLS,
    )
    expected = (0xFEEF04BD, 0x10000, 1, 0, 1, 0, 0x3F, 0, 0x40004, 1, 0, 0, 0)
    check(values == expected, "version fixed part %r" % (tuple(hex(v) for v in values),))
    tables, translations = [], []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            tables.extend(info.StringTable)
        elif info.Key == b"VarFileInfo":
            for var in info.Var:
                translations.append(var.entry)
    check(len(tables) == 1 and tables[0].LangID == b"000004b0", "string tables %r" % [t.LangID for t in tables])
    strings = list(tables[0].entries.items()) if tables else []
    check(
        strings
        == [
            (b"CompanyName", b"quillmere"),
            (b"FileDescription", b"Nolva"),
            (b"FileVersion", b"0.1.0"),
            (b"ProductName", b"Nolva"),
            (b"ProductVersion", b"0.1.0"),
        ],
        "version strings %r" % strings,
    )
    normalised = [{k: (v.decode() if isinstance(v, bytes) else v) for k, v in t.items()} for t in translations]
    check(normalised == [{b"Translation": "0x0000 0x04b0"}], "translations %r" % translations)


def check_icons(found, icons_dir):
    check(list(k for k in found if k[0] == RT_GROUP_ICON) == [(RT_GROUP_ICON, 32512)], "icon groups other than 32512")
    group = found.get((RT_GROUP_ICON, 32512), {}).get(LANGUAGE, b"")
    if len(group) < 6:
        check(False, "no icon group 32512")
        return []
    reserved, kind, count = struct.unpack("<HHH", group[:6])
    check((reserved, kind, count) == (0, 1, 6), "icon group header %r" % ((reserved, kind, count),))
    ico = (icons_dir / "icon.ico").read_bytes()
    images = []
    for i in range(count):
        width, height, colours, res, planes, bits, size, icon_id = struct.unpack(
            "<BBBBHHIH", group[6 + 14 * i : 20 + 14 * i]
        )
        edge = width or 256
        check((colours, res, planes, bits) == (0, 0, 1, 32), "entry %d: colours/planes/bits" % (i + 1))
        check(icon_id == i + 1, "entry %d names icon %d" % (i + 1, icon_id))
        data = found.get((RT_ICON, icon_id), {}).get(LANGUAGE, b"")
        check(len(data) == size, "entry %d: size %d, resource holds %d bytes" % (i + 1, size, len(data)))
        chunks = png_chunks(data)
        kinds = [c[0] for c in chunks]
        check(kinds == [b"IHDR", b"IDAT", b"IEND"], "entry %d: chunks %r" % (i + 1, kinds))
        ihdr = struct.unpack(">IIBBBBB", chunks[0][1])
        check(ihdr == (edge, edge, 8, 6, 0, 0, 0), "entry %d: IHDR %r" % (i + 1, ihdr))
        check(width == height, "entry %d is not square" % (i + 1))
        # The same bytes as the icon file's entry.
        _, _, _, _, _, _, ico_size, ico_offset = struct.unpack("<BBBBHHII", ico[6 + 16 * i : 22 + 16 * i])
        check(ico[ico_offset : ico_offset + ico_size] == data, "entry %d differs from icons/icon.ico" % (i + 1))
        images.append((edge, data))
    check([e for e, _ in images] == [32, 16, 24, 48, 64, 256], "icon order %r" % [e for e, _ in images])
    return images


def check_manifest(found):
    text = found.get((RT_MANIFEST, 1), {}).get(LANGUAGE, b"").decode("utf-8")
    check(text, "no manifest 1")
    if not text:
        return
    ns = {"asm": "urn:schemas-microsoft-com:asm.v1"}
    root = ElementTree.fromstring(text)
    check(root.tag == "{urn:schemas-microsoft-com:asm.v1}assembly", "manifest root %s" % root.tag)
    check(root.get("manifestVersion") == "1.0", "manifest version")
    children = [c.tag.split("}")[1] for c in root]
    check(children == ["dependency"], "manifest declares %r" % children)
    identity = root.find("asm:dependency/asm:dependentAssembly/asm:assemblyIdentity", ns)
    check(
        identity is not None
        and dict(identity.attrib)
        == {
            "type": "win32",
            "name": "Microsoft.Windows.Common-Controls",
            "version": "6.0.0.0",
            "processorArchitecture": "*",
            "publicKeyToken": "6595b64144ccf1df",
            "language": "*",
        },
        "manifest dependency %r" % (identity.attrib if identity is not None else None),
    )


# What docs/architecture.md says nolva.exe loads at start, and what it loads only on the first call of a function.
IMPORTED_AT_START = ["advapi32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "user32.dll"]
LOADED_ON_FIRST_CALL = ["comctl32.dll", "ole32.dll", "shell32.dll", "shlwapi.dll", "version.dll"]


def check_imports(pe, exe):
    imported = sorted(entry.dll.decode("ascii").lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []))
    check(imported == IMPORTED_AT_START, "libraries imported at start: %r" % imported)
    # The delay-load thunks name their library for LoadLibrary; none of them is in the import table.
    image = Path(exe).read_bytes().lower()
    missing = [dll for dll in LOADED_ON_FIRST_CALL if dll.encode("ascii") not in image]
    check(not missing, "no library name for the delay-loaded %r" % missing)


def check_default_icon(first_image, icon_dump, wine_run):
    from png_pixels import png_rgba

    width, height, pixels = png_rgba(first_image)
    # A file, not a pipe: Wine's service processes inherit the handle and would keep a pipe open.
    with tempfile.TemporaryFile() as stdout:
        code = subprocess.run([wine_run, icon_dump], stdout=stdout, stderr=subprocess.DEVNULL, timeout=300).returncode
        stdout.seek(0)
        fields = stdout.read().decode().split()
    check(code == 0 and len(fields) == 3, "icon_dump failed")
    if len(fields) == 3:
        check((int(fields[0]), int(fields[1])) == (32, 32) == (width, height), "default icon is not 32 x 32")
        dumped = bytes.fromhex(fields[2])
        check(len(dumped) == 4096, "default icon has %d bytes" % len(dumped))
        check(dumped == pixels, "default window icon differs from the icon group's first image")
        check(all(dumped[i] == 255 for i in range(3, len(dumped), 4)), "default icon is not fully opaque")


def main(argv):
    exe, icons_dir, icon_dump, wine_run = argv[0], Path(argv[1]), argv[2], argv[3]
    pe = pefile.PE(exe)
    found = resources(pe)
    check_header(pe)
    check_languages(found)
    check_version(pe, found)
    images = check_icons(found, icons_dir)
    check_manifest(found)
    check_imports(pe, exe)
    kinds = sorted({k[0] for k in found})
    check(kinds == [RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST], "resource types %r" % kinds)
    if images:
        check_default_icon(images[0][1], icon_dump, wine_run)
    size = Path(exe).stat().st_size
    print("%s: %d bytes" % (Path(exe).name, size))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
