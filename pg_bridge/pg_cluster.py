"""Machines sharing one PostgreSQL database, for the bridge's process test and its benchmark: a
server of our own on a free loopback port in a temporary folder (run as "nobody" when we are
root, since the server refuses root), and installations with simulated modems, engines and a
bridge each."""
import glob, json, os, pwd, signal, socket, subprocess, tempfile, time


def wait_for(condition, limit, step=0.05):
    deadline = time.time() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.time() > deadline:
            return value
        time.sleep(step)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """initdb, pg_ctl start/stop/restart of a server only this process uses."""

    def __init__(self, root):
        self.bin = sorted(glob.glob("/usr/lib/postgresql/*/bin"))[-1]
        self.root = f"{root}/pg"
        self.data, self.sockets, self.port = f"{self.root}/data", f"{self.root}/run", free_port()
        os.makedirs(self.sockets)
        self.as_user = []
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            # The server's user passes through our temporary folders to its own.
            folder = os.path.abspath(root)
            while folder not in ("/", tempfile.gettempdir()):
                os.chmod(folder, 0o755)
                folder = os.path.dirname(folder)
            for folder in (self.root, self.sockets):
                os.chown(folder, nobody.pw_uid, nobody.pw_gid)
            self.as_user = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                            "--clear-groups"]
        self.conninfo = f"host=127.0.0.1 port={self.port} dbname=postgres user=tolvo"
        self.run([f"{self.bin}/initdb", "-D", self.data, "-U", "tolvo", "--auth=trust",
                  "-E", "UTF8", "--locale=C.UTF-8"])
        self.start()

    def run(self, argv):
        subprocess.run(self.as_user + argv, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, cwd=self.root)

    def start(self):
        options = (f"-p {self.port} -k {self.sockets} -c listen_addresses=127.0.0.1"
                   " -c max_connections=60 -c fsync=off")
        self.run([f"{self.bin}/pg_ctl", "-D", self.data, "-l", f"{self.root}/log", "-o", options,
                  "-w", "-t", "120", "start"])

    def stop(self):
        self.run([f"{self.bin}/pg_ctl", "-D", self.data, "-m", "fast", "-w", "-t", "120",
                  "stop"])

    def psql(self, sql, *variables):
        argv = ["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", self.conninfo]
        for v in variables:
            argv += ["-v", v]
        done = subprocess.run(argv, input=sql, capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError(f"psql: {done.stderr.strip()}")
        return done.stdout

    def rows(self, sql):
        return [line.split("|") for line in self.psql(sql).splitlines() if line]

    def states(self):
        return {state: int(n) for state, n in
                self.rows("SELECT state, count(*) FROM tolvo_outbox GROUP BY state")}


def producers(server, first, count, workers=4, batch=250, pause=0.0):
    """`workers` psql processes at once, each inserting its share of rows first..first+count-1
    in statements of `batch` rows (`pause` seconds apart): number +4915<n>, text "Row <n>"."""
    share = count // workers
    procs = []
    for w in range(workers):
        start, end = first + w * share, first + (w + 1) * share if w < workers - 1 else first + count
        sql = []
        for lo in range(start, end, batch):
            hi = min(lo + batch, end) - 1
            sql.append("INSERT INTO tolvo_outbox (dest, text) SELECT '+4915' || lpad(n::text, 8, '0'),"
                       f" 'Row ' || n FROM generate_series({lo}, {hi}) AS n;")
            if pause:
                sql.append(f"SELECT pg_sleep({pause});")
        procs.append(subprocess.Popen(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", server.conninfo],
                                      stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True))
        procs[-1].stdin.write("\n".join(sql))
        procs[-1].stdin.close()
    return procs


def port_settings(port, out_msg_cnt):
    return ("<Settings><ComPort>COM%d</ComPort><Status>Not Started</Status><Baud>19200</Baud>"
            "<DataBits>8</DataBits><StopBits>1</StopBits><Parity>None</Parity><OwnNo/><SMSC/>"
            f"<PIN/><OutMsgCnt>{out_msg_cnt}</OutMsgCnt><MsgValidity>Maximum</MsgValidity>"
            "<LongMsg>1</LongMsg><Func>3</Func><Log>1</Log><SIMPH>SM</SIMPH></Settings>") % port


class Machine:
    """An installation folder with two ports on one simulator, two engines and a bridge."""

    def __init__(self, root, name, bin_folder, conninfo, latency=0, bound=300, out_msg_cnt=200,
                 keep_received=True, ports=(1, 2)):
        self.name, self.bin, self.latency, self.ports = name, bin_folder, latency, ports
        self.root = f"{root}/{name}"
        self.inst, self.data = f"{self.root}/install", f"{self.root}/data/"
        self.sent_log, self.inject = f"{self.root}/sent.jsonl", f"{self.root}/inject"
        os.makedirs(self.inject)
        write(f"{self.inst}/SetPath.xml", f"<SetPath><IOPath>{self.data}</IOPath></SetPath>")
        links = "".join(f"<COM{p}>{self.root}/COM{p}</COM{p}>" for p in ports)
        write(f"{self.inst}/SerialPorts.xml", f"<SerialPorts>{links}</SerialPorts>")
        with open(f"{bin_folder}/ReadWriteTime.xml") as shipped:
            write(f"{self.inst}/ReadWriteTime.xml", shipped.read())
        for p in ports:
            write(f"{self.inst}/Settings/PortCOM{p}.xml", port_settings(p, out_msg_cnt))
            for folder in ("Msgs/PortCOM%d/IN", "Msgs/PortCOM%d/OUT"):
                os.makedirs(self.data + folder % p, exist_ok=True)
        for folder in ("ModemInfo", "SettingsFS"):
            os.makedirs(f"{self.inst}/{folder}", exist_ok=True)
        write(f"{self.inst}/PGBridge.xml",
              f"<PGBridge><Connection>{conninfo}</Connection><Machine>{name}</Machine>"
              f"<QueueBound>{bound}</QueueBound><KeepReceived>{1 if keep_received else 0}"
              "</KeepReceived><PollSeconds>5</PollSeconds><RetryCapSeconds>2</RetryCapSeconds>"
              "</PGBridge>")
        self.sim, self.engines, self.bridge = None, {}, None
        self.bridge_log = open(f"{self.root}/bridge.log", "a")

    def env(self):
        return dict(os.environ, TOLVOSMS_HOME=self.inst, TOLVOSMS_ALERTS="stderr",
                    TOLVOGSM_TEST_MODEM_RETRY_CAP_MS="1000")

    def start_sim(self):
        argv = [f"{self.bin}/modem_sim", "--log", self.sent_log, "--inject", self.inject,
                "--latency", str(self.latency), "--sm-size", "50"]
        for p in self.ports:
            argv += ["--link", f"{self.root}/COM{p}"]
        self.sim = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: all(os.path.exists(f"{self.root}/COM{p}") for p in self.ports), 30)

    def start_engine(self, port):
        self.engines[port] = subprocess.Popen([f"{self.bin}/tolvoGSM", f"portCOM{port}"],
                                              env=self.env(), stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL)

    def start_bridge(self):
        self.bridge = subprocess.Popen([f"{self.bin}/tolvoPGBridge"], env=self.env(),
                                       stdout=self.bridge_log, stderr=self.bridge_log)

    def start(self):
        self.start_sim()
        for p in self.ports:
            self.start_engine(p)
        self.start_bridge()

    def command(self, *arguments):
        return subprocess.run([f"{self.bin}/tolvoPGBridge", *arguments], env=self.env(),
                              capture_output=True, text=True)

    def kill(self, process):
        if process and process.poll() is None:
            process.send_signal(signal.SIGKILL)
            process.wait()

    def stop_process(self, process):
        if process and process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(30)
            except subprocess.TimeoutExpired:
                self.kill(process)

    def stop(self):
        self.stop_process(self.bridge)
        for p in self.engines.values():
            self.stop_process(p)
        self.stop_process(self.sim)

    def sent(self):
        """The messages its simulator accepted: (link, number, text), in order."""
        found = []
        try:
            with open(self.sent_log) as f:
                for line in f:
                    if line.endswith("\n"):
                        entry = json.loads(line)
                        found.append((os.path.basename(entry["link"]), entry["to"], entry["text"]))
        except FileNotFoundError:
            pass
        return found

    def status(self):
        done = subprocess.run([f"{self.bin}/tolvoGSM", "--status"], env=self.env(),
                              capture_output=True, text=True)
        return done.stdout
