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

A subsystem's engine (its folder engine/, protocol/ or oscar/, built as <module>_engine) is
widget-free: no widget header, no widget library, nothing of ui.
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
ENGINE_FOLDERS = {"engine", "protocol", "oscar"}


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


def main():
    src = Path(sys.argv[1])
    links_file = Path(sys.argv[2])
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cpp"}:
            continue
        parts = path.relative_to(src).parts
        layer = parts[0]
        engine = layer in SUBSYSTEMS and len(parts) > 2 and parts[1] in ENGINE_FOLDERS
        permitted = allowed(layer)
        if engine:
            permitted = permitted - {"ui"}
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            where = f"{path.relative_to(src.parent)}:{number}"
            match = INCLUDE.match(line)
            if match and permitted is not None and match.group(1) not in permitted:
                problems.append(f"{where}: {layer} includes {match.group(1)}")
            if (match and engine and match.group(1) == layer and
                    (match.group(2) or "").rstrip("/") not in ENGINE_FOLDERS):
                problems.append(f"{where}: the engine of {layer} includes its pages")
            if (layer in ("platform", "core") or engine) and WIDGET_HEADERS.match(line):
                problems.append(f"{where}: {layer} includes a widget header")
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
        if engine and permitted is not None:
            permitted = permitted - {"ui"}
        for lib in libs:
            if lib in ours and permitted is not None and layer_of_target(lib) not in permitted:
                problems.append(f"target {target}: {layer} links {lib}")
            if (layer in ("platform", "core") or engine) and lib in WIDGET_LIBS:
                problems.append(f"target {target}: {layer} links {lib}")
            if engine and lib in ours and layer_of_target(lib) == layer and \
                    not lib.endswith("_engine"):
                problems.append(f"target {target}: the engine of {layer} links {lib}")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} crossings of the layers")
        return 1
    print(f"layers kept: {len(links)} libraries and the sources under {src.name}/")
    return 0


if __name__ == "__main__":
    sys.exit(main())
