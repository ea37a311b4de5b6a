#!/usr/bin/env python3
"""Renders every man page with man -l: no warnings, and the page names what it documents.

    man_pages_test.py PAGES_FOLDER BIN_FOLDER

A page names every option of its program: the ones listed here, and every --option that the
program's own --help prints (so a new option without its page fails here).
"""
import os
import re
import subprocess
import sys
import tempfile

OPTIONS = {
    "tolvoGSM.8": ["portCOM", "PORTCOM0", "--status", "--json", "--help", "--version",
                   "SIGTERM", "SIGINT", "SIGHUP", "TOLVOSMS_HOME", "TOLVOSMS_ALERTS"],
    "QuiboSMS.1": ["--help", "--version", "PhoneBook", "TOLVOSMS_HOME", "TOLVOSMS_ALERTS"],
    "modem_sim.1": ["--link", "--log", "--inject", "--config", "--help", "--version"],
    "smspdu.1": ["decode", "encode", "--no-smsc", "--to", "--text", "--validity", "--smsc",
                 "--reference", "--help", "--version"],
    "tolvosms-files.5": [
        "SetPath.xml", "SerialPorts.xml", "Settings/Port<key>.xml", "SettingsFS/FSPort<key>.xml",
        "ModemInfo/M<key>.xml", "ReadWriteTime.xml", "ScriptHosts.xml", "Security.xml",
        "InRules/<KEYWORD>.xml", "IKeySettings/InvalidKeySettings.xml", "RoutingRules.xml",
        "TagName/<NAME>.XML", "Scripts/", "PhoneBook/<name>.txt", "Start<argument>.sch",
        "Msgs/PortCOM<n>/OUT", "Msgs/PortCOM<n>/IN", "Msgs/PortCOM0/OUT", "EMsg",
        "gLogs/PortCOM<n>/IN", "gLogs/PortCOM<n>/OUT", "gLogs/PortCOM<n>/Err",
        "gLogs/PortCOM<n>/SYS", "gLogs/Console/SYS", "/etc/tolvoSMS/app-path"],
    "TolvoSMS.1": ["--help", "--version", "TOLVOSMS_HOME", "/etc/tolvoSMS/app-path", "cron"],
    "TolvoSMSLog.1": ["--help", "--version", "TOLVOSMS_HOME"],
    "Ostrel.1": ["--help", "--version", "TOLVOSMS_HOME", "ScriptHosts.xml"],
    "tolvoSMSAlert.1": ["--help", "--version", "TOLVOSMS_ALERTS"],
    "tolvoPGBridge.8": ["--schema", "--release", "--help", "--version", "PGBridge.xml",
                        "PGBridgeStatus.xml", "QueueBound", "KeepReceived", "TOLVOSMS_HOME"],
    "tolvo-pgbridge.5": ["tolvo_schema_version", "tolvo_outbox", "tolvo_inbox", "valid_until",
                         "released_from"],
}

PROGRAMS = {"tolvoGSM.8": "tolvoGSM", "QuiboSMS.1": "QuiboSMS", "modem_sim.1": "modem_sim",
            "smspdu.1": "smspdu", "TolvoSMS.1": "TolvoSMS", "TolvoSMSLog.1": "TolvoSMSLog",
            "Ostrel.1": "Ostrel", "tolvoSMSAlert.1": "tolvoSMSAlert",
            "tolvoPGBridge.8": "tolvoPGBridge"}


def render(page, width, warnings):
    environment = dict(os.environ, MANWIDTH=str(width), LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")
    command = ["man", "--warnings", "-l", page] if warnings else ["man", "-l", page]
    return subprocess.run(command, env=environment, capture_output=True, text=True, timeout=60)


def help_options(program, home):
    """The --options of `program --help`, or None while the program has no --help."""
    if not os.access(program, os.X_OK):
        return None
    # A program without --help takes it for an argument: keep what it writes out of the tree.
    environment = dict(os.environ, TOLVOSMS_HOME=home, TOLVOSMS_ALERTS="stderr")
    try:
        answer = subprocess.run([program, "--help"], env=environment, capture_output=True,
                                text=True, timeout=20, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return None
    if answer.returncode != 0 or "usage" not in answer.stdout.lower():
        return None
    return sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z0-9-]*", answer.stdout)))


def check_page(path, name, bin_folder, home):
    problems = []
    warned = render(path, 80, warnings=True)
    if warned.returncode != 0 or warned.stderr.strip():
        problems.append(f"man --warnings -l {name}: status {warned.returncode}: {warned.stderr}")
    # Wide enough that no line breaks inside a name.
    text = render(path, 1000, warnings=False).stdout
    expected = list(OPTIONS[name])
    program = PROGRAMS.get(name)
    if program:
        if not re.search(rf"^NAME\s*\n\s*{re.escape(program)} - ", text, re.M):
            problems.append(f"{name}: NAME does not begin with {program} -")
        from_help = help_options(os.path.join(bin_folder, program), home)
        if from_help is not None:
            expected += from_help
        else:
            print(f"{name}: {program} --help gives no usage yet; checked the listed options only")
    for word in expected:
        if word not in text:
            problems.append(f"{name}: does not name {word}")
    return problems


def main():
    pages_folder, bin_folder = sys.argv[1], sys.argv[2]
    problems = []
    with tempfile.TemporaryDirectory() as home:
        for name in sorted(OPTIONS):
            path = os.path.join(pages_folder, name)
            if not os.path.isfile(path):
                problems.append(f"{name}: not rendered ({path})")
                continue
            problems += check_page(path, name, bin_folder, home)
    for problem in problems:
        print(problem)
    print(f"{len(OPTIONS)} pages, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
