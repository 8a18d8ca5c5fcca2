#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when a layer of the program reaches above itself or a subsystem reaches another.

Reads the #include lines of every source file under src/ and the link libraries of every
library target (a file the build writes, one "target: lib;lib;..." line each).

  platform   the operating system and file formats: only itself, no widgets
  core       shared state, module interface, services: platform, no widgets
  ui         the chrome every page shares: platform, core
  <module>   one subsystem: platform, core, ui and its own folder, never another subsystem
  app        composes everything

A subsystem's engine (its folder engine/, built as <module>_engine; the app's too) is
widget-free: no widget header, nothing of ui nor of its module's pages, and no widget library
among the libraries it links, directly or through the libraries of ours it links.

platform/ holds only what two or more layers use. The users of a header under platform/ are
the layers (core, ui, a subsystem, app) whose sources include it, and the users of every file
under platform/ that includes it, a .cpp file standing for its header (what SoundCard.cpp
includes is used by whoever uses SoundCard.h). A header with exactly one user fails: it
belongs to that user, in its engine/ folder (or beside its pages when it has widgets).
"""
import re
import sys
from pathlib import Path

SUBSYSTEMS = {"organizer", "companion", "homecontrol", "telephony", "fax", "mail", "messenger",
              "ipcall", "media"}
BASE = {"platform": {"platform"}, "core": {"platform", "core"}, "ui": {"platform", "core", "ui"}}
WIDGET_LIBS = {"Qt6::Widgets", "Qt6::PrintSupport", "Qt6::Svg"}
WIDGET_HEADERS = re.compile(r"^\s*#\s*include\s*<(QtWidgets/.*|QWidget|QDialog|QApplication|"
                            r"QMainWindow|QMessageBox|QAbstractButton|QLabel)>")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/([^"/]+/)?')
ENGINE_FOLDERS = {"engine"}
# What an engine may include and link besides itself.
ENGINE_USES = {"platform", "core"}
WIDGET_LIB = re.compile(r"^Qt6::\w*Widgets$")
FULL_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def allowed(layer):
    if layer in BASE:
        return BASE[layer]
    if layer in SUBSYSTEMS:
        return BASE["ui"] | {layer}
    return None  # app: anything


def layer_of_target(name):
    if name.startswith("platform"):
        return "platform"
    # A subsystem may keep its pages in a library of their own beside its rules, and its engine
    # in another.
    return name.removesuffix("_ui").removesuffix("_engine")


def is_widget_lib(lib):
    return lib in WIDGET_LIBS or bool(WIDGET_LIB.match(lib))


def platform_with_one_user(src, includes):
    """The headers under platform/ that one layer alone uses (see the rule above)."""
    def unit(name):
        header = name.removesuffix(".cpp") + ".h"
        return header if name.endswith(".cpp") and header in includes else name

    users = {name: set() for name in includes if name.startswith("platform/")}
    for name, included in includes.items():
        layer = name.split("/")[0]
        if layer == "platform":
            continue
        for header in included:
            if header in users:
                users[header].add(layer)
    changed = True
    while changed:
        changed = False
        for name, included in includes.items():
            if not name.startswith("platform/"):
                continue
            for header in included:
                if header in users and header != unit(name):
                    before = len(users[header])
                    users[header] |= users[unit(name)]
                    changed = changed or len(users[header]) != before
    return [(name, next(iter(layers))) for name, layers in sorted(users.items())
            if name.endswith(".h") and len(layers) == 1]


def widget_libs_reached(target, links, ours):
    """The widget libraries that target links, each with the library of ours it comes through
    (None when target links it itself)."""
    found = []
    seen = {target}
    queue = [(target, None)]
    while queue:
        name, through = queue.pop(0)
        for lib in links.get(name, []):
            if is_widget_lib(lib):
                found.append((lib, through))
            elif lib in ours and lib not in seen:
                seen.add(lib)
                queue.append((lib, through or lib))
    return found


def main():
    src = Path(sys.argv[1])
    links_file = Path(sys.argv[2])
    problems = []
    includes = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cpp"}:
            continue
        parts = path.relative_to(src).parts
        layer = parts[0]
        engine = (layer in SUBSYSTEMS or layer == "app") and len(parts) > 2 and \
            parts[1] in ENGINE_FOLDERS
        permitted = allowed(layer)
        if engine:
            permitted = ENGINE_USES | {layer}
        own = includes.setdefault("/".join(parts), set())
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            where = f"{path.relative_to(src.parent)}:{number}"
            full = FULL_INCLUDE.match(line)
            if full:
                own.add(full.group(1))
            match = INCLUDE.match(line)
            if match and permitted is not None and match.group(1) not in permitted:
                problems.append(f"{where}: {layer} includes {match.group(1)}")
            if (match and engine and match.group(1) == layer and
                    (match.group(2) or "").rstrip("/") not in ENGINE_FOLDERS):
                problems.append(f"{where}: the engine of {layer} includes its pages")
            if (layer in ("platform", "core") or engine) and WIDGET_HEADERS.match(line):
                problems.append(f"{where}: {layer} includes a widget header")
    for header, user in platform_with_one_user(src, includes):
        problems.append(f"{src.name}/{header}: in platform but used by {user} alone "
                        f"(it belongs in {user}/)")
    ours = set()
    links = {}
    for line in links_file.read_text(encoding="utf-8").splitlines():
        target, _, libs = line.partition(":")
        ours.add(target.strip())
        links[target.strip()] = [lib for lib in libs.strip().split(";") if lib]
    for target, libs in sorted(links.items()):
        layer = layer_of_target(target)
        permitted = allowed(layer)
        engine = target.endswith("_engine")
        if engine:
            permitted = ENGINE_USES | {layer}
        for lib in libs:
            if lib in ours and permitted is not None and layer_of_target(lib) not in permitted:
                problems.append(f"target {target}: {layer} links {lib}")
            if layer in ("platform", "core") and is_widget_lib(lib):
                problems.append(f"target {target}: {layer} links {lib}")
            if engine and lib in ours and layer_of_target(lib) == layer and \
                    not lib.endswith("_engine"):
                problems.append(f"target {target}: the engine of {layer} links {lib}")
        if engine:
            for lib, through in widget_libs_reached(target, links, ours):
                problems.append(f"target {target}: an engine links the widget library {lib}"
                                + (f" (through {through})" if through else ""))
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} crossings of the layers")
        return 1
    print(f"layers kept: {len(links)} libraries and the sources under {src.name}/")
    return 0


if __name__ == "__main__":
    sys.exit(main())
