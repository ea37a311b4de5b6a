"""What the gateway benchmarks share: a one-port installation, queued records, process start
and stop, and CPU time read from /proc."""
import datetime, json, os, signal, subprocess, time

TICK = os.sysconf("SC_CLK_TCK")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def installation(root, func, out_msg_cnt, waits, routing_queue=False):
    """An installation folder and a data folder for port COM1 on the link root/COM1."""
    inst, data = f"{root}/install", f"{root}/data/"
    write(f"{inst}/SetPath.xml", f"<SetPath><IOPath>{data}</IOPath></SetPath>")
    write(f"{inst}/SerialPorts.xml", f"<SerialPorts><COM1>{root}/COM1</COM1></SerialPorts>")
    write(f"{inst}/ReadWriteTime.xml", waits)
    write(f"{inst}/Settings/PortCOM1.xml",
          "<Settings><ComPort>COM1</ComPort><Status>Not Started</Status><Baud>19200</Baud>"
          "<DataBits>8</DataBits><StopBits>1</StopBits><Parity>None</Parity><OwnNo/><SMSC/>"
          f"<PIN/><OutMsgCnt>{out_msg_cnt}</OutMsgCnt><MsgValidity>Maximum</MsgValidity>"
          f"<LongMsg>1</LongMsg><Func>{func}</Func><Log>0</Log><SIMPH>SM</SIMPH></Settings>")
    for folder in ("ModemInfo", "SettingsFS"):
        os.makedirs(f"{inst}/{folder}", exist_ok=True)
    folders = ["Msgs/PortCOM1/IN", "Msgs/PortCOM1/OUT"]
    if routing_queue:
        folders.append("Msgs/PortCOM0/OUT")
    for folder in folders:
        os.makedirs(data + folder, exist_ok=True)
    return inst, data


def queue(folder, count, text, prefix="+4915", start=0, hidden_first=False):
    """Records start to start + count - 1, each to its own number. With `hidden_first` each is
    written under a hidden name and renamed, for an engine that reads the folder meanwhile."""
    for i in range(start, start + count):
        record = (f"<Msg><Dest>{prefix}{i:08d}</Dest><MsgTxt>{text} {i}</MsgTxt>"
                  "<MsgTime>2026-12-24 12:00:00</MsgTime></Msg>")
        if not hidden_first:
            write(f"{folder}/{i:06d}.xml", record)
            continue
        write(f"{folder}/.{i:06d}.xml", record)
        os.rename(f"{folder}/.{i:06d}.xml", f"{folder}/{i:06d}.xml")


def cpu_seconds(pid):
    """Time on a CPU: nanoseconds from schedstat where the kernel has it, else clock ticks."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (FileNotFoundError, ValueError, IndexError):
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK


def wait_for(condition, limit, step=0.02):
    deadline = time.time() + limit
    while not condition():
        if time.time() > deadline:
            return False
        time.sleep(step)
    return True


def start(argv, home):
    env = dict(os.environ, TOLVOSMS_HOME=home, TOLVOSMS_ALERTS="stderr")
    return subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop(*processes):
    for p in processes:
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
    for p in processes:
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()


def read_log(path):
    """The JSON lines of a simulator log, each with its time in seconds since 1970."""
    entries = []
    try:
        with open(path) as f:
            for line in f:
                if line.endswith("\n"):
                    entry = json.loads(line)
                    entry["at"] = datetime.datetime.fromisoformat(entry["time"]).timestamp()
                    entries.append(entry)
    except FileNotFoundError:
        pass
    return entries
