#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The installed program and its Debian package, from a finished build.

The build is installed into a scratch folder (cmake --install, DESTDIR, prefix /usr) and packed
by CPack into a .deb in another; the package is unpacked with dpkg -x. Both trees must hold the
same files: the program, every file of data/ (the dialogue's source aside) and the tables and
greetings the build makes, the desktop entry, the icon as SVG and as a 48x48 PNG, and the
AppStream description, which desktop-file-validate and appstreamcli accept. The package names
in Depends the libraries dpkg-shlibdeps found and the data packages the program opens, each one
installed here, and carries its copyright file and a changelog of this version.

The program unpacked from the package is then started offscreen with a home, data, config and
runtime folder of its own: it must come up, copy its shipped data into $XDG_DATA_HOME/MyDvorlin/,
write nothing beside itself and end cleanly on SIGTERM. Beside it, the test's own build of the
program that answers every question by itself (copied into the unpacked bin/) starts on the same
shipped data at the same time and must get its window up without a single question.

  check_install.py --build BUILD --source SOURCE --version VERSION --autoanswer PROGRAM
"""
import argparse
import gzip
import hashlib
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

ARGS = None

METAINFO_ID = "org.example.mydvorlin"
# Made by the build next to the program, and so owed to the installed one too.
BUILT_DATA = ["BASE/ping.dbf", "BASE/pong.dbf", "BASE/pong.ntx",
              "WAV/RecGreet.wav", "WAV/greeting.wav", "WAV/beep.wav"]
# Opened at run time, out of dpkg-shlibdeps' sight.
RUNTIME_PACKAGES = ["gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good", "espeak-ng",
                    "espeak-ng-data", "breeze-icon-theme", "qt6-translations-l10n",
                    "sound-theme-freedesktop"]
# Linked, so only dpkg-shlibdeps can have put them there.
LINKED_PACKAGES = ["libqt6core6", "libqt6widgets6", "liblinphone++10", "libgcrypt20"]
SPLASH_SECONDS = 3


def run(command, **kwargs):
    """Runs a command and returns its output; a failure names the command and what it said."""
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, command))} exited with {result.returncode}:\n"
                             f"{result.stdout}{result.stderr}")
    return result.stdout + result.stderr


def files_under(folder):
    """The files of a tree as paths relative to it."""
    return sorted(str(path.relative_to(folder)) for path in folder.rglob("*")
                  if path.is_file() or path.is_symlink())


def contents(folder):
    """Every file of a tree with a digest of its bytes."""
    return {name: hashlib.sha256((folder / name).read_bytes()).hexdigest()
            for name in files_under(folder)}


def shipped_sources(source):
    """Every file of data/ that is shipped as it is (the dialogue is turned into tables)."""
    data = Path(source) / "data"
    return sorted(name for name in files_under(data)
                  if not name.startswith("dialogue/")
                  and not any(part.startswith(".") for part in Path(name).parts))


class Installed(unittest.TestCase):
    scratch = None
    destdir = None
    unpacked = None
    deb = None

    @classmethod
    def setUpClass(cls):
        cls.scratch = Path(tempfile.mkdtemp(prefix="mydvorlin-install-"))
        cls.destdir = cls.scratch / "destdir"
        environment = dict(os.environ, DESTDIR=str(cls.destdir))
        run(["cmake", "--install", ARGS.build, "--prefix", "/usr"], env=environment)

        output = cls.scratch / "package"
        run(["cpack", "--config", str(Path(ARGS.build) / "CPackConfig.cmake"), "-B", str(output)])
        debs = sorted(output.glob("*.deb"))
        if len(debs) != 1:
            raise AssertionError(f"cpack made {[str(deb) for deb in debs]}, not one package")
        cls.deb = debs[0]
        cls.unpacked = cls.scratch / "root"
        run(["dpkg-deb", "-x", str(cls.deb), str(cls.unpacked)])

    @classmethod
    def tearDownClass(cls):
        if cls.scratch and not os.environ.get("MYDVORLIN_KEEP_SCRATCH"):
            shutil.rmtree(cls.scratch, ignore_errors=True)

    def trees(self):
        return {"cmake --install": self.destdir / "usr", "the package": self.unpacked / "usr"}

    def test_package_and_install_hold_the_same_files(self):
        self.assertEqual(files_under(self.unpacked / "usr"), files_under(self.destdir / "usr"))
        listed = run(["dpkg-deb", "-c", str(self.deb)])
        self.assertRegex(listed, r"-rwxr-xr-x root/root .* \./usr/bin/mydvorlin\n")

    def test_control_fields(self):
        fields = {}
        for line in run(["dpkg-deb", "-f", str(self.deb)]).splitlines():
            match = re.match(r"^([A-Za-z-]+): (.*)$", line)
            if match:
                fields[match.group(1)] = match.group(2)
        self.assertEqual(fields.get("Package"), "mydvorlin")
        self.assertEqual(fields.get("Version"), ARGS.version)
        architecture = run(["dpkg", "--print-architecture"]).strip()
        self.assertEqual(fields.get("Architecture"), architecture)
        self.assertTrue(fields.get("Maintainer"))
        self.assertTrue(fields.get("Section"))
        self.assertTrue(fields.get("Description"))
        depends = [alternative.strip().split(" ")[0]
                   for item in fields.get("Depends", "").split(",")
                   for alternative in item.split("|")]
        for package in RUNTIME_PACKAGES + LINKED_PACKAGES:
            self.assertIn(package, depends)
        # The package installs here: of every dependency, one alternative at least is installed
        # (the build's own packages bring them all).
        names = sorted(set(depends))
        query = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${db:Status-Status}\n"]
                               + names, capture_output=True, text=True)
        installed = {line.split(" ")[0] for line in query.stdout.splitlines()
                     if line.endswith(" installed")}
        for item in fields.get("Depends", "").split(","):
            alternatives = {alternative.strip().split(" ")[0] for alternative in item.split("|")}
            self.assertTrue(alternatives & installed, item)
        documents = self.unpacked / "usr/share/doc/mydvorlin"
        self.assertIn("Copyright:", (documents / "copyright").read_text())
        changelog = subprocess.run(["dpkg-parsechangelog", "-l-"], capture_output=True,
                                   text=True, input=gzip.decompress(
                                       (documents / "changelog.gz").read_bytes()).decode())
        self.assertEqual(changelog.returncode, 0, changelog.stderr)
        self.assertIn(f"Version: {ARGS.version}\n", changelog.stdout)

    def test_tree_is_complete(self):
        source = Path(ARGS.source)
        for name, usr in self.trees().items():
            with self.subTest(tree=name):
                program = usr / "bin/mydvorlin"
                self.assertTrue(os.access(program, os.X_OK), program)
                shipped = usr / "share/MyDvorlin"
                for relative in shipped_sources(source):
                    self.assertEqual((shipped / relative).read_bytes(),
                                     (source / "data" / relative).read_bytes(), relative)
                for relative in BUILT_DATA:
                    self.assertTrue((shipped / relative).is_file(), relative)
                for greeting in (name for name in BUILT_DATA if name.endswith(".wav")):
                    self.assertEqual((shipped / greeting).read_bytes()[:4], b"RIFF", greeting)
                self.assertNotIn("dialogue", os.listdir(shipped))
                self.assertEqual(
                    (usr / "share/icons/hicolor/scalable/apps/mydvorlin.svg").read_bytes(),
                    (source / "src/app/resources/mydvorlin.svg").read_bytes())
                png = (usr / "share/icons/hicolor/48x48/apps/mydvorlin.png").read_bytes()
                self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(struct.unpack(">II", png[16:24]), (48, 48))

    def test_desktop_entry(self):
        for name, usr in self.trees().items():
            with self.subTest(tree=name):
                entry = usr / "share/applications/mydvorlin.desktop"
                run(["desktop-file-validate", str(entry)])
                keys = dict(line.split("=", 1) for line in entry.read_text().splitlines()
                            if "=" in line)
                self.assertEqual(keys["Exec"].split()[0], "mydvorlin")
                self.assertTrue((usr / "bin" / keys["Exec"].split()[0]).is_file())
                self.assertEqual(keys["Icon"], "mydvorlin")

    def test_metainfo(self):
        for name, usr in self.trees().items():
            with self.subTest(tree=name):
                metainfo = usr / f"share/metainfo/{METAINFO_ID}.metainfo.xml"
                said = run(["appstreamcli", "validate", "--no-net", "--pedantic", str(metainfo)])
                # Pedantic hints may stay; errors and warnings may not.
                self.assertNotRegex(said, r"^\s*[EW]: ", said)
                said = run(["appstreamcli", "validate-tree", "--no-net", str(usr.parent)])
                self.assertNotRegex(said, r"^\s*[EW]: ", said)

                component = ElementTree.parse(metainfo).getroot()
                self.assertEqual(component.get("type"), "desktop-application")
                self.assertEqual(component.findtext("id"), METAINFO_ID)
                launchable = component.find("launchable[@type='desktop-id']").text
                self.assertTrue((usr / "share/applications" / launchable).is_file(), launchable)
                # The newest release is the version the build makes.
                newest = component.find("releases/release")
                self.assertEqual(newest.get("version"), ARGS.version)
                lang = "{http://www.w3.org/XML/1998/namespace}lang"
                for element in ("summary", "description/p"):
                    languages = {item.get(lang) for item in component.findall(element)}
                    self.assertEqual(languages, {None, "ru"}, element)

    def test_installed_program_starts_on_its_shipped_data(self):
        # A tree of its own, so that whatever the program writes is seen here alone.
        root = self.scratch / "started"
        run(["dpkg-deb", "-x", str(self.deb), str(root)])
        shipped = root / "usr/share/MyDvorlin"
        before = contents(root)
        # The test's program that answers questions by itself, as if installed beside it: it
        # finds the same shipped data from its own folder.
        answering = root / "usr/bin/mydvorlin_autoanswer"
        shutil.copy2(ARGS.autoanswer, answering)
        sessions = []
        try:
            real = Session(self.scratch / "real", root / "usr/bin/mydvorlin")
            sessions.append(real)
            stand_in = Session(self.scratch / "autoanswer", answering)
            sessions.append(stand_in)
            stand_in.wait_for_line("RUNNING", 30)
            # The real one has no word to say when its window is up: its data made, it is left
            # past its splash before it is asked to end.
            real.wait_for_file(real.data / "MyDvorlin/dvorlin.dbf", 30)
            real.wait_until(SPLASH_SECONDS + 1)
            for session in (real, stand_in):
                with self.subTest(program=session.program.name):
                    self.assertIsNone(session.process.poll(), session.said())
                    session.process.send_signal(signal.SIGTERM)
                    code = session.process.wait(30)
                    self.assertEqual(code, 0, session.said())
                    folder = session.data / "MyDvorlin"
                    for relative in files_under(shipped):
                        self.assertTrue((folder / relative).is_file(), relative)
                    # Its closing steps ran: the window's place was saved.
                    settings = (folder / "dvorlin.ini").read_text()
                    self.assertIn("[WINDOW]", settings)
                    self.assertTrue((session.run / "MyDvorlin").is_dir())
        finally:
            for session in sessions:
                session.close()
            answering.unlink()
        # Nothing written beside the installed program or into its shipped data.
        self.assertEqual(contents(root), before)


class Session:
    """One program started offscreen with folders of its own under FOLDER."""

    def __init__(self, folder, program):
        self.program = program
        self.home = folder / "home"
        self.data = folder / "data"
        self.config = folder / "config"
        self.run = folder / "run"
        for path in (self.home, self.data, self.config, self.run):
            path.mkdir(parents=True)
        self.run.chmod(0o700)
        environment = {key: value for key, value in os.environ.items()
                       if not key.startswith(("XDG_", "DBUS_", "LD_LIBRARY_PATH"))}
        environment.update(QT_QPA_PLATFORM="offscreen", HOME=str(self.home),
                           XDG_DATA_HOME=str(self.data), XDG_CONFIG_HOME=str(self.config),
                           XDG_RUNTIME_DIR=str(self.run))
        self.output = open(folder / "output.txt", "w+")
        self.errors = open(folder / "errors.txt", "w+")
        self.started = time.monotonic()
        self.process = subprocess.Popen([str(program)], env=environment, cwd=self.home,
                                        stdin=subprocess.DEVNULL, stdout=self.output,
                                        stderr=self.errors)

    def said(self):
        """What the program printed, and how far it came in its data folder."""
        self.output.flush()
        self.errors.flush()
        folder = self.data / "MyDvorlin"
        settings = folder / "dvorlin.ini"
        made = files_under(folder) if folder.is_dir() else []
        return (f"{self.program.name}, exit {self.process.poll()} after "
                f"{time.monotonic() - self.started:.1f} s:\n"
                f"{Path(self.output.name).read_text()}{Path(self.errors.name).read_text()}"
                f"data folder: {' '.join(made)}\n"
                f"dvorlin.ini:\n{settings.read_text() if settings.exists() else '(none)'}")

    def wait_for(self, done, seconds, what):
        deadline = time.monotonic() + seconds
        while not done():
            if self.process.poll() is not None:
                raise AssertionError(f"ended before {what}: {self.said()}")
            if time.monotonic() > deadline:
                raise AssertionError(f"no {what} in {seconds} s: {self.said()}")
            time.sleep(0.1)

    def wait_for_line(self, line, seconds):
        self.wait_for(lambda: line in Path(self.output.name).read_text().splitlines(), seconds,
                      line)

    def wait_for_file(self, path, seconds):
        self.wait_for(path.exists, seconds, path)

    def wait_until(self, seconds_since_start):
        self.wait_for(lambda: time.monotonic() - self.started >= seconds_since_start,
                      seconds_since_start + 1, f"{seconds_since_start} s")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.output.close()
        self.errors.close()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--autoanswer", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
