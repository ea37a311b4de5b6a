#!/usr/bin/env python3
"""Runs every example of the user's guide, so the guide cannot go stale.

    guide_test.py GUIDE BIN_FOLDER

The guide's shell examples are fenced blocks whose info string holds the word "example":

    ```sh example [wait=SECONDS] [order=any] [phone="+4915199990000 Hello gateway"]
                  [needs=--status]
    ...commands...
    ```
    ```output
    lines that must appear in this order (fnmatch patterns: * and ?)
    ```

They run one after another, each in its own bash (set -e -o pipefail) in a fresh session,
against a temporary installation: /var/lib/tolvosms is a folder of links to the built programs
and modules (where perl and node find the modules too), /var/spool/tolvosms its data folder, and the serial devices the guide names (/dev/ttyUSB0 and its
/dev/serial/by-id link) are modems played by modem_sim. Those paths are rewritten in the
commands and back in their output, and "sudo " is dropped: in the temporary tree the test's own
rights are enough.

- order=any: the expected lines may come in any order (records listed by name, where names
  hold random numbers).
- wait=SECONDS: run the block again every half second until its output matches, up to then
  (for the engine's work: a message sent, a status reached).
- phone="SENDER TEXT": before the block, a phone sends TEXT from SENDER to the modem.
- needs=OPTION: the block runs once tolvoGSM --help names OPTION; until then it is reported
  as waiting for it.

Blocks tagged "system" instead of "example" change the machine itself (groups, systemd); they
are only checked to be valid bash. Every process a block leaves running (it carries the
installation's TOLVOSMS_HOME) is ended at the end by its id, and the simulator by its own.
"""
import fnmatch
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FENCE = re.compile(r"^```(.*)$")
MODEM_BY_ID = "usb-Quectel_EC25-if02-port0"


class Block:
    def __init__(self, line, info, text):
        self.line = line
        words = shlex.split(info)
        self.kind = "example" if "example" in words else "system" if "system" in words else ""
        self.options = dict(w.split("=", 1) for w in words if "=" in w)
        self.text = text
        self.expected = []


def read_blocks(guide):
    """The example and system blocks of the guide, each with the output block after it."""
    blocks, current, info, start, body = [], None, None, 0, []
    with open(guide, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines, 1):
        fence = FENCE.match(line)
        if info is None:
            if fence:
                info, start, body = fence.group(1).strip(), number, []
            continue
        if not fence or fence.group(1).strip():
            body.append(line)
            continue
        if info == "output" and current is not None:
            current.expected = [l for l in body if l.strip()]
        else:
            block = Block(start, info, "\n".join(body) + "\n")
            current = block if block.kind == "example" else None
            if block.kind:
                blocks.append(block)
        info = None
    if info is not None:
        sys.exit(f"{guide}:{start}: the fenced block is not closed")
    return blocks


class Installation:
    """The temporary installation, its data folder and the simulated modems."""

    def __init__(self, root, bin_folder):
        self.root = root
        self.install = os.path.join(root, "var/lib/tolvosms")
        self.data = os.path.join(root, "var/spool/tolvosms")
        self.by_id = os.path.join(root, "dev/serial/by-id")
        self.inject = os.path.join(root, "inject")
        for folder in (self.install, self.data, self.by_id, self.inject):  # as the package
            os.makedirs(folder)
        for name in os.listdir(bin_folder):
            source = os.path.join(bin_folder, name)
            if name == "ReadWriteTime.xml":
                shutil.copy(source, self.install)  # shipped, and the operator may change it
            elif os.access(source, os.X_OK) or name in ("perl", "node"):
                os.symlink(source, os.path.join(self.install, name))
        self.modem = os.path.join(self.by_id, MODEM_BY_ID)
        os.symlink(self.modem, os.path.join(root, "dev/ttyUSB0"))
        with open(os.path.join(root, "modem_sim.log"), "w") as log:
            self.simulator = subprocess.Popen(
                [os.path.join(bin_folder, "modem_sim"), "--link", self.modem, "--inject",
                 self.inject, "--log", os.path.join(root, "sent.jsonl")],
                stdout=subprocess.DEVNULL, stderr=log)
        deadline = time.monotonic() + 30
        while not os.path.exists(self.modem):
            if time.monotonic() > deadline or self.simulator.poll() is not None:
                self.simulator.terminate()
                self.simulator.wait(timeout=30)
                raise RuntimeError("modem_sim did not make its link")
            time.sleep(0.05)
        self.logs = []
        self.phone_calls = 0
        self.environment = dict(
            os.environ, TOLVOSMS_HOME=self.install, TOLVOSMS_ALERTS="stderr", HOME=root,
            PATH=self.install + os.pathsep + os.environ.get("PATH", ""),
            PERL5LIB=os.path.join(self.install, "perl"), NODE_PATH=os.path.join(self.install, "node"))

    def rewrite(self, text):
        text = text.replace("/dev/serial/by-id", self.by_id)
        text = text.replace("/dev/ttyUSB0", os.path.join(self.root, "dev/ttyUSB0"))
        text = text.replace("/var/lib/tolvosms", self.install)
        text = text.replace("/var/spool/tolvosms", self.data)
        return re.sub(r"\bsudo ", "", text)

    def unrewrite(self, text):
        """The output as it reads in the guide's paths."""
        text = text.replace(self.install, "/var/lib/tolvosms")
        text = text.replace(self.data, "/var/spool/tolvosms")
        text = text.replace(self.by_id, "/dev/serial/by-id")
        return text.replace(os.path.join(self.root, "dev/ttyUSB0"), "/dev/ttyUSB0")

    def phone(self, sender_and_text):
        sender, text = sender_and_text.split(" ", 1)
        self.phone_calls += 1
        name = f"{MODEM_BY_ID}.{self.phone_calls}.txt"
        hidden = os.path.join(self.inject, "." + name)
        with open(hidden, "w", encoding="utf-8") as f:
            f.write(f"{sender}\n{text}")
        os.rename(hidden, os.path.join(self.inject, name))

    def run(self, script, name):
        """Runs the commands once; their output (stdout and stderr) and exit status."""
        # A file, not a pipe: a program the block starts in the background keeps its output
        # open, and the block is over when its bash is. What such a program says later stays
        # in the file for the report.
        path = os.path.join(self.root, name + ".log")
        if name not in self.logs:
            self.logs.append(name)
        if self.environment.get("LD_PRELOAD"):
            # A sanitizer build preloads its runtime for our libraries in Perl and Node; curl is
            # none of ours and hangs with it.
            script = 'curl() { LD_PRELOAD= command curl "$@"; }\n' + script
        with open(path, "w+", encoding="utf-8", errors="replace") as output:
            process = subprocess.Popen(
                ["bash", "-e", "-o", "pipefail", "-c", script], cwd=self.root,
                env=self.environment, stdin=subprocess.DEVNULL, stdout=output,
                stderr=subprocess.STDOUT, start_new_session=True)
            try:
                status = process.wait(timeout=120)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)  # its bash still runs: the group is ours
                process.wait()
                status = "timed out"
            output.seek(0)
            return self.unrewrite(output.read()), status

    def background_output(self):
        """What the blocks' background programs said after their block ended."""
        said = []
        for name in self.logs:
            with open(os.path.join(self.root, name + ".log"), errors="replace") as f:
                said.append(f"{name} (its last run):\n{f.read()}")
        return "\n".join(said)

    def our_processes(self):
        """Processes started by the blocks, still running: they carry this installation's
        TOLVOSMS_HOME (the engines, the programs their rules start)."""
        mark = b"\0TOLVOSMS_HOME=" + self.install.encode() + b"\0"
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if mark in b"\0" + f.read():
                        found.append(int(entry))
            except OSError:
                pass  # gone, or not ours to read
        return found

    def close(self):
        # By their ids, never by a group whose id may have been given to someone else since.
        for pid in self.our_processes():
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 10
        while self.our_processes() and time.monotonic() < deadline:
            time.sleep(0.1)
        for pid in self.our_processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.simulator.terminate()
        self.simulator.wait(timeout=30)


def matches(expected, output, any_order):
    """Every expected line matches a line of the output of its own, in order unless any_order."""
    lines = [line.rstrip() for line in output.split("\n")]
    used = -1
    taken = set()
    for pattern in expected:
        candidates = range(len(lines)) if any_order else range(used + 1, len(lines))
        found = next((i for i in candidates
                      if i not in taken and fnmatch.fnmatchcase(lines[i], pattern.rstrip())),
                     None)
        if found is None:
            return False
        taken.add(found)
        used = found
    return True


def offers(installation, option):
    # An engine without --help takes it for a port argument: an empty installation of its own
    # keeps that from touching the guide's.
    with tempfile.TemporaryDirectory() as empty:
        environment = dict(installation.environment, TOLVOSMS_HOME=empty)
        answer = subprocess.run(["tolvoGSM", "--help"], env=environment, capture_output=True,
                                text=True, timeout=30, cwd=empty, stdin=subprocess.DEVNULL)
    return answer.returncode == 0 and option in answer.stdout


def run_example(installation, block):
    if "phone" in block.options:
        installation.phone(block.options["phone"])
    script = installation.rewrite(block.text)
    deadline = time.monotonic() + float(block.options.get("wait", 0))
    while True:
        output, status = installation.run(script, f"block at line {block.line}")
        if status == 0 and matches(block.expected, output, block.options.get("order") == "any"):
            return None
        if time.monotonic() >= deadline:
            return f"exit status {status}; output:\n{output}"
        time.sleep(0.5)


def end_on_signal(number, frame):
    # ctest ends a test that runs too long with a signal: the engines and the simulator must
    # go with it, so the clean-up below has to run.
    raise SystemExit(f"ended by signal {number}")


def main():
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, end_on_signal)
    guide, bin_folder = sys.argv[1], os.path.abspath(sys.argv[2])
    blocks = read_blocks(guide)
    failures, ran, waiting = [], 0, []
    for block in blocks:
        if block.kind == "system":
            checked = subprocess.run(["bash", "-n"], input=block.text, text=True,
                                     capture_output=True)
            if checked.returncode != 0:
                failures.append(f"{guide}:{block.line}: not valid bash: {checked.stderr}")
    # GUIDE_TEST_KEEP=1 keeps the temporary installation for a look after a failure.
    keep = os.environ.get("GUIDE_TEST_KEEP") == "1"
    root = tempfile.mkdtemp(prefix="guide_test.")
    # Readable by all, as /var/lib and /var/spool are: perldoc run by root reads as nobody.
    os.chmod(root, 0o755)
    try:
        installation = Installation(root, bin_folder)
        try:
            for block in blocks:
                if block.kind != "example":
                    continue
                needs = block.options.get("needs")
                if needs and not offers(installation, needs):
                    waiting.append(f"{guide}:{block.line}: waits for tolvoGSM {needs}")
                    continue
                ran += 1
                failure = run_example(installation, block)
                if failure:
                    failures.append(f"{guide}:{block.line}:\n{block.text}expected:\n" +
                                    "\n".join(block.expected) + f"\ngot {failure}")
                    break  # the examples build on each other
        finally:
            installation.close()
            if failures:
                with open(os.path.join(root, "modem_sim.log"), errors="replace") as log:
                    failures.append("modem_sim said:\n" + log.read())
                failures.append("the blocks said:\n" + installation.background_output())
    finally:
        if keep:
            print(f"kept {root}")
        else:
            shutil.rmtree(root, ignore_errors=True)
    for line in waiting + failures:
        print(line)
    print(f"{ran} examples run, {sum(b.kind == 'system' for b in blocks)} system blocks checked, "
          f"{len(waiting)} waiting, {len(failures)} failures")
    return 1 if failures or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
