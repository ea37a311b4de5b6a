#!/usr/bin/python3
"""The log viewer and the script editor as a screen reader reads them over AT-SPI.

Run inside a D-Bus session and an X server (ctest does: dbus-run-session -- xvfb-run -a):
  atspi_windows_test.py <TolvoSMSLog> <Ostrel>
Starts the accessibility bus, then each program on an installation of its own, and reads its
tree: the main window is a frame named by its title, the status line is read as text, and each
caption labels its control.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

DEADLINE_SECONDS = 60
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def nodes(node, depth=0):
    if node is None or depth > 30:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from nodes(node.get_child_at_index(i), depth + 1)


def related(node, kind):
    names = []
    for relation in node.get_relation_set() or []:
        if relation.get_relation_type() == kind:
            names += [relation.get_target(i).get_name() for i in range(relation.get_n_targets())]
    return names


def snapshot(app):
    """What a screen reader reads of each node, taken while the program runs."""
    return [{"role": n.get_role(), "name": n.get_name(), "description": n.get_description(),
             "labelled_by": related(n, Atspi.RelationType.LABELLED_BY),
             "label_for": related(n, Atspi.RelationType.LABEL_FOR)} for n in nodes(app)]


def wait_for_application(name, wanted):
    """The program's tree once `wanted(tree)` holds, or None at the deadline."""
    deadline = time.monotonic() + DEADLINE_SECONDS
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == name:
                try:
                    tree = snapshot(app)
                except gi.repository.GLib.GError:
                    continue  # still starting, or a node went while it was read
                if wanted(tree):
                    return tree
        time.sleep(0.2)
    return None


def run_program(path, home, name, wanted):
    env = dict(os.environ, TOLVOSMS_HOME=home, QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    program = subprocess.Popen([path], env=env)
    try:
        return wait_for_application(name, wanted)
    finally:
        program.terminate()
        program.wait(timeout=30)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def check_log_viewer(path, root):
    home, data = os.path.join(root, "log"), os.path.join(root, "data")
    write(os.path.join(home, "Settings/PortCOM5.xml"), "<Port/>")
    write(os.path.join(home, "SetPath.xml"), f"<Path><IOPath>{data}/</IOPath></Path>")
    for n in (1, 2, 3):
        write(os.path.join(data, f"gLogs/PortCOM5/OUT/{n}.xml"),
              "<Msg><Dest>+45</Dest><LogTime>2026-12-24 10:00:00</LogTime>"
              "<MsgTxt>hello</MsgTxt></Msg>")

    def status(tree):
        return [n for n in tree if n["role"] == Atspi.Role.LABEL and n["name"] == "Status"]

    # Read once the records are listed (an old window without the text: at the deadline).
    tree = run_program(path, home, "TolvoSMSLog",
                       lambda t: any(s["description"] for s in status(t)))
    if tree is None:
        tree = run_program(path, home, "TolvoSMSLog", lambda t: status(t))
    check(tree is not None, "log viewer: its tree is read with a status line")
    if tree is None:
        return
    frames = [n["name"] for n in tree if n["role"] == Atspi.Role.FRAME]
    check(frames == ["TolvoSMS Log "], f"log viewer: one frame named by its title ({frames})")
    texts = [s["description"] for s in status(tree)]
    check(texts == ["3 records"], f"log viewer: the status line reads \"3 records\" ({texts})")
    combos = [n for n in tree if n["role"] == Atspi.Role.COMBO_BOX]
    captions = sorted(c for n in combos for c in n["labelled_by"])
    check(captions == ["Archive", "Log Type", "Port"], f"log viewer: its lists' captions ({captions})")


def check_script_editor(path, root):
    home = os.path.join(root, "editor")
    write(os.path.join(home, "Scripts/hello.pl"), "print 1;")
    tree = run_program(path, home, "Ostrel",
                       lambda t: sum(n["role"] == Atspi.Role.COMBO_BOX for n in t) == 3)
    check(tree is not None, "script editor: its tree is read")
    if tree is None:
        return
    frames = [n["name"] for n in tree if n["role"] == Atspi.Role.FRAME]
    check(frames == ["Script Editor"], f"script editor: one frame named by its title ({frames})")
    for node in tree:
        if node["role"] != Atspi.Role.COMBO_BOX:
            continue
        captions = [c for c in node["labelled_by"] if c in ("Script Name", "Script Type")]
        check(len(captions) == 1, f"script editor: a list is labelled by its caption ({captions})")
    labels = [n for n in tree
              if n["role"] == Atspi.Role.LABEL and n["name"] in ("Script Name", "Script Type")]
    check(len(labels) == 4 and all(n["label_for"] for n in labels),
          "script editor: the four caption labels each label a control")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
    root = tempfile.mkdtemp(prefix="tolvo-atspi.")
    try:
        check_log_viewer(sys.argv[1], root)
        check_script_editor(sys.argv[2], root)
    finally:
        launcher.terminate()
        launcher.wait(timeout=30)
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
