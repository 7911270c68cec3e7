#!/usr/bin/python3
"""Builds the installers from the cross build: the per-user setup program (NSIS) and the per-machine MSI (wixl).

    package.py --build-dir build/windows [--out-dir DIR] [--version X.Y.Z] [--only setup|msi]

Writes to <build-dir>/package (or --out-dir):
    nolva.exe                       the program the installers carry (signed when a certificate is configured,
                                    otherwise the build's file byte for byte)
    nolva-setup-<version>.exe       per-user setup program
    nolva-<version>-x64.msi         per-machine MSI
    SHA256SUMS                      their checksums, for `sha256sum -c`
    winget/                         a winget manifest (version, default locale, installer) for both packages

The version, application identifier and runtime link are read from the build's generated settings header, the
very values compiled into nolva.exe; the product name and publisher from the package identity's source. --version
replaces the version and exists for upgrade tests, which need an older package.

Signing (optional): a PKCS#12 file named by --certificate, the environment's NOLVA_SIGNING_CERTIFICATE or the
build option of the same name; its password comes from the file named by NOLVA_SIGNING_PASSWORD_FILE or from
NOLVA_SIGNING_PASSWORD, and reaches openssl and osslsigncode on their standard input, never on a command line or
in a file of ours. --timestamp-url, NOLVA_SIGNING_TIMESTAMP_URL or the build option adds an RFC 3161 timestamp.

Reproducible output: file times come from SOURCE_DATE_EPOCH (else the commit's time), the MSI's GUIDs are derived
from the identifier and version, and the MSI's summary dates and package code are fixed after wixl writes them.
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid
from xml.sax.saxutils import escape
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE_DIR = HERE.parent
DOS_EPOCH = 315532800  # 1980-01-01, the earliest time a cabinet can hold
BOOTSTRAPPER = "MicrosoftEdgeWebview2Setup.exe"


class PackagingError(Exception):
    pass


def read_constant(path, pattern, what):
    match = re.search(pattern, path.read_text(encoding="utf-8"))
    if not match:
        raise PackagingError("cannot find %s in %s" % (what, path))
    # The literals are plain C++ strings whose only escapes (\uXXXX, \") mean the same in JSON.
    return json.loads('"' + match.group(1) + '"')


def product_values(build_dir, version_override):
    generated = build_dir / "config" / "generated" / "config" / "build_options.hpp"
    if not generated.exists():
        raise PackagingError("%s is missing: configure and build the windows preset first" % generated)

    def option(name):
        return read_constant(generated, r'\.%s = "((?:[^"\\]|\\.)*)"' % name, name)

    version = version_override or option("version_text")
    if not re.fullmatch(r"(0|[1-9][0-9]{0,4})\.(0|[1-9][0-9]{0,4})\.(0|[1-9][0-9]{0,4})", version):
        # Both installers keep numeric versions only (MSI: major.minor.build, each at most 255.255.65535).
        raise PackagingError("version %r is not MAJOR.MINOR.PATCH" % version)
    major, minor, patch = (int(part) for part in version.split("."))
    if major > 255 or minor > 255 or patch > 65535:
        raise PackagingError("version %s is beyond what an MSI can hold (255.255.65535)" % version)
    program_version = option("version_text")
    identity = SOURCE_DIR / "config" / "package_identity.cpp"
    identity_header = SOURCE_DIR / "config" / "package_identity.hpp"
    return {
        "version": version,
        # The version compiled into nolva.exe, whatever --version says.
        "program_version4": program_version + ".0",
        "build_options": generated.read_text(encoding="utf-8"),
        "identifier": option("app_identifier"),
        "runtime_url": option("runtime_download_url"),
        # The publisher's address for "More information" in Installed apps: the dashboard's origin.
        "about_url": "https://" + option("dashboard_host"),
        "product": read_constant(identity_header, r'kProductName = "((?:[^"\\]|\\.)*)"', "kProductName"),
        "publisher": read_constant(identity, r'kPublisher = "((?:[^"\\]|\\.)*)"', "kPublisher"),
        "description": read_constant(identity, r'kDescription = "((?:[^"\\]|\\.)*)"', "kDescription"),
    }


def source_date_epoch():
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    commit_time = subprocess.run(
        ["git", "-C", str(SOURCE_DIR), "log", "-1", "--format=%ct"],
        stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL,
        text=True,
    )
    if commit_time.returncode == 0 and commit_time.stdout.strip():
        return int(commit_time.stdout.strip())
    return DOS_EPOCH


def guid(identifier, *names):
    namespace = uuid.uuid5(uuid.NAMESPACE_DNS, identifier)
    return "{%s}" % str(uuid.uuid5(namespace, "/".join(names))).upper()


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


# Signing -----------------------------------------------------------------------------------------------------


class Signer:
    def __init__(self, certificate, timestamp_url):
        self.certificate = Path(certificate)
        self.timestamp_url = timestamp_url
        if not self.certificate.is_file():
            raise PackagingError("signing certificate %s does not exist" % self.certificate)
        password_file = os.environ.get("NOLVA_SIGNING_PASSWORD_FILE")
        if password_file:
            try:
                self.password = Path(password_file).read_bytes().rstrip(b"\r\n")
            except OSError as error:
                raise PackagingError("cannot read NOLVA_SIGNING_PASSWORD_FILE: %s" % error.strerror)
        elif "NOLVA_SIGNING_PASSWORD" in os.environ:
            self.password = os.environ["NOLVA_SIGNING_PASSWORD"].encode()
        else:
            raise PackagingError(
                "a signing certificate is configured but no password: set NOLVA_SIGNING_PASSWORD_FILE "
                "(a file holding it) or NOLVA_SIGNING_PASSWORD"
            )
        self.check_password()

    def check_password(self):
        # openssl reads the password from standard input too; a wrong one fails here, before anything is built.
        result = subprocess.run(
            ["openssl", "pkcs12", "-in", str(self.certificate), "-noout", "-passin", "stdin"],
            input=self.password + b"\n",
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
        )
        if result.returncode != 0:
            raise PackagingError(
                "cannot open the signing certificate %s: wrong password or not a PKCS#12 file" % self.certificate
            )

    def sign(self, path, description):
        path = Path(path)
        signed = path.with_name(path.name + ".signed")
        command = ["osslsigncode", "sign", "-pkcs12", str(self.certificate), "-readpass", "/dev/stdin", "-h", "sha256",
                   "-n", description]
        if self.timestamp_url:
            command += ["-ts", self.timestamp_url]
        command += ["-in", str(path), "-out", str(signed)]
        result = subprocess.run(command, input=self.password, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if result.returncode != 0:
            signed.unlink(missing_ok=True)
            output = result.stdout.decode("utf-8", "replace").replace(self.password.decode("utf-8", "replace"), "***")
            raise PackagingError("signing %s failed:\n%s" % (path.name, output))
        os.replace(signed, path)


def build_options(args):
    """The packaging build options CMake wrote into the build folder."""
    if getattr(args, "build_dir", None):
        options = Path(args.build_dir) / "packaging" / "options.json"
        if options.exists():
            return json.loads(options.read_text())
    return {}


def signer_from(args):
    # The build options unless the command line or environment say more.
    configured = build_options(args)
    certificate = (args.certificate or os.environ.get("NOLVA_SIGNING_CERTIFICATE")
                   or configured.get("certificate", ""))
    timestamp_url = (args.timestamp_url or os.environ.get("NOLVA_SIGNING_TIMESTAMP_URL")
                     or configured.get("timestamp_url", ""))
    if not certificate:
        return None
    if timestamp_url and not re.fullmatch(r"https?://[^\s\"]+", timestamp_url):
        raise PackagingError("the timestamp server must be an http(s) address")
    if not timestamp_url:
        print("package: warning: signing without a timestamp server (NOLVA_SIGNING_TIMESTAMP_URL); the signatures "
              "stop being valid when the certificate expires", file=sys.stderr)
    return Signer(certificate, timestamp_url)


def runtime_bootstrapper(args):
    path = args.runtime_bootstrapper or build_options(args).get("runtime_bootstrapper", "")
    if not path:
        return None
    path = Path(path).resolve()
    if not path.is_file():
        raise PackagingError("the runtime bootstrapper %s does not exist" % path)
    return path


# The MSI's summary information --------------------------------------------------------------------------------

SUMMARY_STREAM = "\x05SummaryInformation"
PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13
VT_LPSTR, VT_FILETIME = 0x1E, 0x40


def fix_summary_information(msi, package_code, epoch):
    """wixl stamps the package with the time of the build and a random package code (its Package Id is ignored);
    both are rewritten in place, the stream keeping its size."""
    import olefile

    filetime = struct.pack("<Q", (epoch + 11644473600) * 10_000_000)
    with olefile.OleFileIO(str(msi), write_mode=True) as ole:
        data = bytearray(ole.openstream(SUMMARY_STREAM).read())
        (section_offset,) = struct.unpack_from("<I", data, 44)
        _, count = struct.unpack_from("<II", data, section_offset)
        seen = set()
        for index in range(count):
            pid, offset = struct.unpack_from("<II", data, section_offset + 8 + 8 * index)
            at = section_offset + offset
            (kind,) = struct.unpack_from("<I", data, at)
            if pid == PID_REVNUMBER and kind == VT_LPSTR:
                (length,) = struct.unpack_from("<I", data, at + 4)
                code = package_code.encode("ascii") + b"\0"
                if length != len(code):
                    raise PackagingError("unexpected package code length in the MSI's summary")
                data[at + 8 : at + 8 + length] = code
                seen.add(pid)
            elif pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM) and kind == VT_FILETIME:
                data[at + 4 : at + 12] = filetime
                seen.add(pid)
        if seen != {PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM}:
            raise PackagingError("the MSI's summary lacks the package code or its dates")
        ole.write_stream(SUMMARY_STREAM, bytes(data))


# Building -----------------------------------------------------------------------------------------------------


def nsis_text(value):
    # A define's value is expanded inside NSIS strings, where $ starts a variable.
    return value.replace("$", "$$")


def build_setup(values, stage, out, signer, epoch, args):
    name = "nolva-setup-%s.exe" % values["version"]
    target = out / name
    defines = {
        "VERSION": values["version"],
        "VERSION4": values["version"] + ".0",
        "IDENTIFIER": values["identifier"],
        "PRODUCT": values["product"],
        "PUBLISHER": values["publisher"],
        "DESCRIPTION": values["description"],
        "RUNTIME_URL": values["runtime_url"],
        "ABOUT_URL": values["about_url"],
        "PAYLOAD": str(stage),
        "OUTFILE": str(target),
    }
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch), LC_ALL="C.UTF-8")
    if (stage / BOOTSTRAPPER).exists():
        defines["RUNTIME_BOOTSTRAPPER"] = str(stage / BOOTSTRAPPER)
    if signer:
        # The uninstaller is written out while makensis runs; it is signed through this script again, which
        # finds the certificate and the password in its environment.
        command = [sys.executable, str(Path(__file__).resolve()), "sign-uninstaller", "%1", "--certificate",
                   str(signer.certificate.resolve())]
        if signer.timestamp_url:
            command += ["--timestamp-url", signer.timestamp_url]
        defines["UNINSTALL_SIGN_COMMAND"] = " ".join('"%s"' % part for part in command)
    command = ["makensis", "-V2", "-INPUTCHARSET", "UTF8", "-NOCD"]
    command += ["-D%s=%s" % (key, nsis_text(value)) for key, value in defines.items()]
    command.append(str(HERE / "nolva.nsi"))
    result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=stage)
    if result.returncode != 0:
        raise PackagingError("makensis failed:\n" + result.stdout.decode("utf-8", "replace"))
    if signer:
        signer.sign(target, values["product"] + " Setup")
    return target


def streams_digest(msi):
    """SHA-256 over every stream of the MSI but its summary: all tables and the cabinet."""
    import olefile

    digest = hashlib.sha256()
    with olefile.OleFileIO(str(msi)) as ole:
        for entry in sorted(ole.listdir(streams=True, storages=False)):
            name = "/".join(entry)
            if name == SUMMARY_STREAM:
                continue
            data = ole.openstream(entry).read()
            digest.update(name.encode("utf-8") + b"\0" + struct.pack("<Q", len(data)) + data)
    return digest.hexdigest()


def msi_query(msi, *queries):
    for query in queries:
        result = subprocess.run(["msibuild", str(msi), "-q", query], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        if result.returncode != 0:
            raise PackagingError("msibuild %r failed:\n%s" % (query, result.stdout.decode("utf-8", "replace")))


# The categories a validator checks columns against; every other string column is Text, every integer unchecked.
VALIDATION_CATEGORIES = {
    ("Component", "ComponentId"): "Guid",
    ("Upgrade", "UpgradeCode"): "Guid",
    ("Directory", "DefaultDir"): "DefaultDir",
    ("File", "FileName"): "Filename",
    ("File", "Version"): "Version",
    ("Shortcut", "Name"): "Filename",
    ("Shortcut", "Target"): "Shortcut",
    ("Registry", "Key"): "RegPath",
    ("Registry", "Value"): "Formatted",
    ("RegLocator", "Key"): "RegPath",
    ("Media", "Cabinet"): "Cabinet",
    ("Component", "Condition"): "Condition",
    ("LaunchCondition", "Condition"): "Condition",
    ("InstallExecuteSequence", "Condition"): "Condition",
    ("InstallUISequence", "Condition"): "Condition",
    ("AdminExecuteSequence", "Condition"): "Condition",
    ("AdminUISequence", "Condition"): "Condition",
    ("AdvtExecuteSequence", "Condition"): "Condition",
    ("LaunchCondition", "Description"): "Formatted",
    ("CustomAction", "Target"): "Formatted",
    ("Property", "Value"): "Text",
}


def table_columns(msi, table):
    """[(column, type)] from the header msiinfo exports, e.g. ("FileSize", "i4")."""
    # msiinfo writes a binary column's streams into its working folder: a scratch one.
    with tempfile.TemporaryDirectory() as scratch:
        out = subprocess.run(["msiinfo", "export", str(Path(msi).resolve()), table], stdout=subprocess.PIPE,
                             check=True, cwd=scratch).stdout
    names, types = (line.split("\t") for line in out.decode("utf-8").split("\r\n")[:2])
    return list(zip(names, types))


def write_validation_table(msi, work):
    """The _Validation table: a row for every column of every table, so that validation (ICE03) has something to
    check the data against. wixl writes none."""
    tables = subprocess.run(["msiinfo", "tables", str(msi)], stdout=subprocess.PIPE, check=True,
                            text=True).stdout.split()
    rows = []
    for table in sorted(name for name in tables if not name.startswith("_")):
        for column, kind in table_columns(msi, table):
            nullable = "Y" if kind[0].isupper() else "N"
            category = ""
            if kind[0] in "sSlL":
                category = VALIDATION_CATEGORIES.get((table, column), "Identifier" if column.endswith("_") else "Text")
            elif kind[0] in "vV":
                category = "Binary"
            rows.append("\t".join((table, column, nullable, "", "", "", "", category, "", "")))
    idt = work / "_Validation.idt"
    idt.write_bytes(("Table\tColumn\tNullable\tMinValue\tMaxValue\tKeyTable\tKeyColumn\tCategory\tSet\tDescription\r\n"
                     "s32\ts32\ts4\tI4\tI4\tS255\tI2\tS32\tS255\tS255\r\n"
                     "_Validation\tTable\tColumn\r\n" + "".join(row + "\r\n" for row in rows)).encode("ascii"))
    # The strings are already stored in Windows-1252 (the product's code page); the database says so too.
    codepage = work / "_ForceCodepage.idt"
    codepage.write_bytes(b"\r\n\r\n1252\t_ForceCodepage\r\n")
    for file in (idt, codepage):
        result = subprocess.run(["msibuild", str(msi), "-i", str(file)], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        if result.returncode != 0:
            raise PackagingError("msibuild -i %s failed:\n%s" % (file.name, result.stdout.decode("utf-8", "replace")))


# The runtime's release channels, most stable first, as the program's loader knows them.
RUNTIME_CHANNELS = (("Stable", "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"),
                    ("Beta", "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}"),
                    ("Dev", "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}"),
                    ("Canary", "{65C35B14-6C1D-4122-AC46-7148CC9D6497}"),
                    ("Internal", "{BE59E8FD-089A-411B-A3B0-051D9E417818}"))
RUNTIME_MODULE = "EmbeddedBrowserWebView.dll"


def runtime_search_queries(msi):
    """The MSI's runtime search, the program's own as far as AppSearch can follow it: WEBVIEW2RUNTIME is set when,
    for some channel per machine (the 32-bit view) or per user, the folder ClientState's EBWebView names holds
    EBWebView\\x64\\EmbeddedBrowserWebView.dll, or Clients' pv is set and not 0.0.0.0 and a version folder under
    Clients' location holds that module. (AppSearch cannot join location and pv into one path, so it looks in every
    version folder there.) wixl writes no nested searches: the rows, and the tables it lacks, are made here."""
    existing = subprocess.run(["msiinfo", "tables", str(msi)], stdout=subprocess.PIPE, check=True,
                              text=True).stdout.split()
    tables = {
        "Signature": "CREATE TABLE `Signature` (`Signature` CHAR(72) NOT NULL, `FileName` CHAR(255) NOT NULL, "
                     "`MinVersion` CHAR(20), `MaxVersion` CHAR(20), `MinSize` LONG, `MaxSize` LONG, `MinDate` LONG, "
                     "`MaxDate` LONG, `Languages` CHAR(255) PRIMARY KEY `Signature`)",
        "DrLocator": "CREATE TABLE `DrLocator` (`Signature_` CHAR(72) NOT NULL, `Parent` CHAR(72), `Path` CHAR(255), "
                     "`Depth` SHORT PRIMARY KEY `Signature_`, `Parent`, `Path`)",
    }
    queries = [create for table, create in tables.items() if table not in existing]
    sequence = 51  # after AppSearch (50), before LaunchConditions (100)
    for channel, guid_text in RUNTIME_CHANNELS:
        for place, root in (("Machine", 2), ("User", 1)):
            name = channel + place
            state, clients = "Software\\Microsoft\\EdgeUpdate\\ClientState\\" + guid_text, \
                "Software\\Microsoft\\EdgeUpdate\\Clients\\" + guid_text
            module_property, version_property = ("RUNTIMEMODULE" + name).upper(), ("RUNTIMEVERSION" + name).upper()
            queries += [
                # EBWebView: the version folder (type 0, a folder that exists), and the module below it.
                "INSERT INTO `RegLocator` (`Signature_`, `Root`, `Key`, `Name`, `Type`) VALUES ('RuntimeState%s', %d, "
                "'%s', 'EBWebView', 0)" % (name, root, state),
                "INSERT INTO `DrLocator` (`Signature_`, `Parent`, `Path`, `Depth`) VALUES ('RuntimeStateModule%s', "
                "'RuntimeState%s', 'EBWebView\\x64', 0)" % (name, name),
                "INSERT INTO `Signature` (`Signature`, `FileName`) VALUES ('RuntimeStateModule%s', '%s')"
                % (name, RUNTIME_MODULE),
                "INSERT INTO `AppSearch` (`Property`, `Signature_`) VALUES ('WEBVIEW2RUNTIME', 'RuntimeStateModule%s')"
                % name,
                # Clients: location's folder with the module three levels down (<version>\\EBWebView\\x64), and pv.
                "INSERT INTO `RegLocator` (`Signature_`, `Root`, `Key`, `Name`, `Type`) VALUES ('RuntimeClients%s', "
                "%d, '%s', 'location', 0)" % (name, root, clients),
                "INSERT INTO `DrLocator` (`Signature_`, `Parent`, `Path`, `Depth`) VALUES ('RuntimeClientsModule%s', "
                "'RuntimeClients%s', '', 3)" % (name, name),
                "INSERT INTO `Signature` (`Signature`, `FileName`) VALUES ('RuntimeClientsModule%s', '%s')"
                % (name, RUNTIME_MODULE),
                "INSERT INTO `AppSearch` (`Property`, `Signature_`) VALUES ('%s', 'RuntimeClientsModule%s')"
                % (module_property, name),
                "INSERT INTO `RegLocator` (`Signature_`, `Root`, `Key`, `Name`, `Type`) VALUES ('RuntimeVersion%s', "
                "%d, '%s', 'pv', 2)" % (name, root, clients),
                "INSERT INTO `AppSearch` (`Property`, `Signature_`) VALUES ('%s', 'RuntimeVersion%s')"
                % (version_property, name),
                # Both found, and pv names an installed version: the runtime is there.
                "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('RuntimeFromClients%s', 51, "
                "'WEBVIEW2RUNTIME', '[%s]')" % (name, module_property),
            ]
            condition = '%s AND %s AND %s <> "0.0.0.0"' % (module_property, version_property, version_property)
            for table in ("InstallUISequence", "InstallExecuteSequence"):
                queries.append("INSERT INTO `%s` (`Action`, `Condition`, `Sequence`) VALUES ('RuntimeFromClients%s', "
                               "'%s', %d)" % (table, name, condition, sequence))
            sequence += 1
    return queries


def build_msi(values, stage, out, signer, epoch, args):
    name = "nolva-%s-x64.msi" % values["version"]
    target = out / name
    identifier, version = values["identifier"], values["version"]
    defines = {
        "ProductName": values["product"],
        "Publisher": values["publisher"],
        "Description": values["description"],
        "Identifier": identifier,
        "AboutUrl": values["about_url"],
        "RuntimeUrl": values["runtime_url"],
        "Version": version,
        # Stable across versions: the upgrade code (what a newer MSI looks for) and the component.
        "UpgradeCode": guid(identifier, "msi", "upgrade-code"),
        "ProgramComponent": guid(identifier, "msi", "component", "program", "2"),
        "PayloadDir": ".",
    }
    # The product code follows everything the package is made from: every build option, the descriptor and this
    # script, the version and every carried file's bytes (so signed and unsigned builds differ too).
    inputs = hashlib.sha256()
    inputs.update(values["build_options"].encode("utf-8"))
    for part in (json.dumps(defines, sort_keys=True).encode(), (HERE / "nolva.wxs").read_bytes(),
                 Path(__file__).read_bytes()):
        inputs.update(hashlib.sha256(part).digest())
    for file in sorted(stage.iterdir()):
        inputs.update(file.name.encode() + b"\0" + hashlib.sha256(file.read_bytes()).digest())
    defines["ProductCode"] = guid(identifier, "msi", "product-code", version, inputs.hexdigest())
    # A placeholder of the final length; the real package code is derived from the finished tables below.
    defines["PackageCode"] = guid(identifier, "msi", "package-code", "placeholder")
    # wixl resolves sources against the descriptor's folder and takes no absolute paths: it works in the stage.
    # wixl's preprocessor breaks on ifdef: the block that does not apply is cut out here instead.
    drop = "without bootstrapper" if (stage / BOOTSTRAPPER).exists() else "with bootstrapper"
    descriptor = re.sub(r"\n *<!-- %s[ :].*?<!-- end %s -->" % (drop, drop), "", (HERE / "nolva.wxs").read_text(),
                        flags=re.S)
    (stage / "nolva.wxs").write_text(descriptor, encoding="utf-8")
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<Include>"]
    for key, value in defines.items():
        if '"' in value or "$(" in value or "?>" in value:
            raise PackagingError("%s holds characters the MSI descriptor cannot quote: %r" % (key, value))
        lines.append('  <?define %s = "%s" ?>' % (key, escape(value)))
    lines.append("</Include>")
    (stage / "values.wxi").write_text("\n".join(lines) + "\n", encoding="utf-8")
    command = ["wixl", "-a", "x64", "-o", str(target), "nolva.wxs"]
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
    result = subprocess.run(command, cwd=stage, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0 or not target.exists():
        raise PackagingError("wixl failed:\n" + result.stdout.decode("utf-8", "replace"))
    msi_query(
        target,
        # A versioned file is compared by its version, and a hash row is for unversioned files only.
        "UPDATE `File` SET `Version` = '%s' WHERE `File` = 'nolva.exe'" % values["program_version4"],
        "DELETE FROM `MsiFileHash` WHERE `File_` = 'nolva.exe'",
        # Another build of the same version (another product code) replaces this one instead of sitting beside
        # it: the older-products row includes its upper bound.
        # wixl appends the action at the end whatever After says; the folder is resolved at CostFinalize (1000) and
        # RegisterProduct must see the property.
        "UPDATE `InstallExecuteSequence` SET `Sequence` = 1001 WHERE `Action` = 'SetInstallLocation'",
        # Public properties a managed (elevated) install takes from its command line.
        "UPDATE `Property` SET `Value` = 'WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;INSTALLDIR;REQUIRERUNTIME;"
        "REFUSEPERUSER' WHERE `Property` = 'SecureCustomProperties'",
        "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'",
        "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) VALUES ('%s', '%s', 513, "
        "'WIX_UPGRADE_DETECTED')" % (defines["UpgradeCode"], version),
        *runtime_search_queries(target),
    )
    if (stage / BOOTSTRAPPER).exists():
        msi_query(
            target,
            # The bootstrapper from the Binary table (2), deferred (1024), not impersonated (2048), so that it
            # installs per machine; its failure fails the install.
            "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('InstallRuntime', 3074, "
            "'RuntimeBootstrapper', '/silent /install')",
            "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('InstallRuntime', "
            "'NOT Installed AND NOT WEBVIEW2RUNTIME', 6599)",
        )
    write_validation_table(target, stage)
    # The package code names these exact tables and files.
    package_code = guid(identifier, "msi", "package-code", defines["ProductCode"], streams_digest(target))
    values["product_code"], values["upgrade_code"] = defines["ProductCode"], defines["UpgradeCode"]
    fix_summary_information(target, package_code, epoch)
    if signer:
        signer.sign(target, values["product"])
    return target


# The winget manifest -----------------------------------------------------------------------------------------

MANIFEST_VERSION = "1.28.0"
# The setup program's own exit codes (nolva.nsi, README: IT) as winget understands them.
SETUP_RETURN_CODES = ((5, "packageInUse"), (6, "downgrade"), (7, "alreadyInstalled"), (8, "missingDependency"),
                      (9, "invalidParameter"), (10, "invalidParameter"))


def yaml_text(value):
    return json.dumps(value, ensure_ascii=False)  # a JSON string is a YAML string


def write_winget_manifest(values, out, setup, msi, url_base):
    """The multi-file manifest (version, default locale, installer) for both packages, in <out>/winget."""
    folder = out / "winget"
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir()
    package_id = "%s.%s" % (re.sub(r"[^A-Za-z0-9]", "", values["publisher"]), values["product"])
    head = "PackageIdentifier: %s\nPackageVersion: %s\n" % (package_id, values["version"])
    tail = "ManifestVersion: %s\n" % MANIFEST_VERSION
    (folder / (package_id + ".yaml")).write_text(
        head + "DefaultLocale: en-US\nManifestType: version\n" + tail, encoding="utf-8")
    (folder / (package_id + ".locale.en-US.yaml")).write_text(
        head + "PackageLocale: en-US\nPublisher: %s\nPublisherUrl: %s\nPackageName: %s\nLicense: Proprietary\n"
        "ShortDescription: %s\nManifestType: defaultLocale\n" % (
            yaml_text(values["publisher"]), yaml_text(values["about_url"]), yaml_text(values["product"]),
            yaml_text(values["description"])) + tail, encoding="utf-8")
    codes = "".join("      - InstallerReturnCode: %d\n        ReturnResponse: %s\n" % pair
                    for pair in SETUP_RETURN_CODES)
    installers = (
        "Installers:\n"
        "  - Architecture: x64\n    InstallerType: nullsoft\n    Scope: user\n"
        "    InstallerUrl: %s\n    InstallerSha256: %s\n"
        "    InstallerSwitches:\n      Log: /LOG=\"<LOGPATH>\"\n"
        "    UpgradeBehavior: install\n    ElevationRequirement: elevationProhibited\n"
        "    ProductCode: %s\n    ExpectedReturnCodes:\n%s"
        "    AppsAndFeaturesEntries:\n      - DisplayName: %s\n        Publisher: %s\n        ProductCode: %s\n"
        "        InstallerType: nullsoft\n" % (
            yaml_text(url_base + setup.name), sha256(setup).upper(), yaml_text(values["identifier"]), codes,
            yaml_text(values["product"]), yaml_text(values["publisher"]), yaml_text(values["identifier"])))
    installers += (
        "  - Architecture: x64\n    InstallerType: wix\n    Scope: machine\n"
        "    InstallerUrl: %s\n    InstallerSha256: %s\n"
        # TARGETDIR, winget's default for this type, does not move a folder under Program Files.
        "    InstallerSwitches:\n      InstallLocation: INSTALLDIR=\"<INSTALLPATH>\"\n"
        "    UpgradeBehavior: install\n    ElevationRequirement: elevationRequired\n"
        "    ProductCode: \"%s\"\n"
        "    AppsAndFeaturesEntries:\n      - DisplayName: %s\n        Publisher: %s\n        ProductCode: \"%s\"\n"
        "        UpgradeCode: \"%s\"\n        InstallerType: wix\n" % (
            yaml_text(url_base + msi.name), sha256(msi).upper(), values["product_code"], yaml_text(values["product"]),
            yaml_text(values["publisher"]), values["product_code"], values["upgrade_code"]))
    (folder / (package_id + ".installer.yaml")).write_text(
        head + installers + "ManifestType: installer\n" + tail, encoding="utf-8")
    return folder


def stage_payload(build_dir, stage, signer, values, epoch, bootstrapper):
    if stage.exists():
        shutil.rmtree(stage)
    stage.mkdir(parents=True)
    program = build_dir / "nolva.exe"
    if not program.exists():
        raise PackagingError("%s is missing: build the windows preset first" % program)
    shutil.copyfile(program, stage / "nolva.exe")
    shutil.copyfile(SOURCE_DIR / "icons" / "icon.ico", stage / "nolva.ico")
    if signer:
        signer.sign(stage / "nolva.exe", values["product"])
    if bootstrapper:
        shutil.copyfile(bootstrapper, stage / BOOTSTRAPPER)
    for file in stage.iterdir():
        os.utime(file, (epoch, epoch))


def package(args):
    build_dir = Path(args.build_dir).resolve()
    out = Path(args.out_dir).resolve() if args.out_dir else build_dir / "package"
    values = product_values(build_dir, args.version)
    signer = signer_from(args)
    epoch = max(source_date_epoch(), DOS_EPOCH)
    out.mkdir(parents=True, exist_ok=True)
    stage = out / "stage"
    stage_payload(build_dir, stage, signer, values, epoch, runtime_bootstrapper(args))
    results = [out / "nolva.exe"]
    shutil.copyfile(stage / "nolva.exe", results[0])
    if args.only in (None, "setup"):
        results.append(build_setup(values, stage, out, signer, epoch, args))
    if args.only in (None, "msi"):
        results.append(build_msi(values, stage, out, signer, epoch, args))
    shutil.rmtree(stage)
    if args.only is None:
        url_base = args.installer_url_base or values["about_url"] + "/downloads/"
        write_winget_manifest(values, out, results[1], results[2], url_base)
    sums = "".join("%s  %s\n" % (sha256(path), path.name) for path in results)
    (out / "SHA256SUMS").write_text(sums)
    for path in results:
        print("%s (%d bytes%s)" % (path, path.stat().st_size, ", signed" if signer else ""))


def sign_uninstaller(args):
    signer = signer_from(args)
    if not signer:
        raise PackagingError("no signing certificate")
    signer.sign(args.file, "Uninstall")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", nargs="?", default="package", choices=("package", "sign-uninstaller"))
    parser.add_argument("file", nargs="?", help="sign-uninstaller: the file makensis hands over")
    parser.add_argument("--build-dir", help="the windows preset's build folder")
    parser.add_argument("--out-dir")
    parser.add_argument("--version", help="another version (upgrade tests)")
    parser.add_argument("--only", choices=("setup", "msi"))
    parser.add_argument("--installer-url-base", help="where the packages are published, for the winget manifest "
                        "(default: the publisher's address + /downloads/)")
    parser.add_argument("--runtime-bootstrapper", help="the runtime's bootstrapper to carry (else the build option)")
    parser.add_argument("--certificate", help="PKCS#12 file (else NOLVA_SIGNING_CERTIFICATE)")
    parser.add_argument("--timestamp-url", help="RFC 3161 server (else NOLVA_SIGNING_TIMESTAMP_URL)")
    args = parser.parse_args()
    try:
        if args.command == "sign-uninstaller":
            sign_uninstaller(args)
        else:
            if not args.build_dir:
                parser.error("--build-dir is required")
            package(args)
    except PackagingError as error:
        print("package: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
