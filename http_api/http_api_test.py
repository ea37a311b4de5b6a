"""tolvoHTTP against real clients over loopback: every route, the id round trip through an engine
and the modem simulator, idempotency, a table of bad requests, concurrency and webhooks.
    http_api_test.py BIN_FOLDER [load]
"""
import hashlib, hmac, http.server, json, os, signal, socket, subprocess, sys, tempfile, threading
import time, unittest, urllib.error, urllib.request

BIN = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build/bin"
LOAD = len(sys.argv) > 2 and sys.argv[2] == "load"
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
from bench_gateway import wait_for, write  # noqa: E402


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def log_records(folder):
    """The records of a log folder: beside them the writers keep hidden day counts."""
    return [n for n in os.listdir(folder) if n.endswith(".xml") and not n.startswith(".")]


def settings(port, log=3):
    return (f"<Settings><ComPort>COM{port}</ComPort><Status>Not Started</Status><Baud>19200</Baud>"
            "<DataBits>8</DataBits><StopBits>1</StopBits><Parity>None</Parity><OwnNo/><SMSC/>"
            "<PIN/><OutMsgCnt>200</OutMsgCnt><MsgValidity>Maximum</MsgValidity>"
            f"<LongMsg>1</LongMsg><Func>3</Func><Log>{log}</Log><SIMPH>SM</SIMPH></Settings>")


class Gateway:
    """Ports COM1 (sends) and COM2 (every send refused) on one simulator, their engines, and
    tolvoHTTP, all in a folder of their own."""

    def __init__(self, webhook_url=None, sim_latency=0, settings_extra=""):
        self.root = tempfile.mkdtemp(prefix="tolvohttp-")
        self.inst, self.data = f"{self.root}/install", f"{self.root}/data/"
        os.makedirs(self.data)
        write(f"{self.inst}/SetPath.xml", f"<SetPath><IOPath>{self.data}</IOPath></SetPath>")
        write(f"{self.inst}/SerialPorts.xml",
              f"<SerialPorts><COM1>{self.root}/COM1</COM1><COM2>{self.root}/COM2</COM2></SerialPorts>")
        with open(f"{BIN}/ReadWriteTime.xml") as shipped:
            write(f"{self.inst}/ReadWriteTime.xml", shipped.read())
        for port in (1, 2):
            write(f"{self.inst}/Settings/PortCOM{port}.xml", settings(port))
        for folder in ("ModemInfo", "SettingsFS"):
            os.makedirs(f"{self.inst}/{folder}", exist_ok=True)
        self.port = free_port()
        hooks = f"<Webhook><Url>{webhook_url}</Url></Webhook>" if webhook_url else ""
        write(f"{self.inst}/HttpApi.xml",
              f"<HttpApi><Port>{self.port}</Port><MaxBodyBytes>4096</MaxBodyBytes>"
              f"<HeaderSeconds>2</HeaderSeconds><RatePerMinute>1000000</RatePerMinute>{hooks}"
              f"{settings_extra}</HttpApi>")
        self.env = dict(os.environ, TOLVOSMS_HOME=self.inst, TOLVOSMS_ALERTS="stderr",
                        TOLVOHTTP_TEST_RETRY_MS="200")
        self.inject = f"{self.root}/inject"
        os.makedirs(self.inject)
        write(f"{self.root}/sim.conf", "[COM2]\ncmgs-error = 500\n")
        self.sent_log = f"{self.root}/sent.jsonl"
        self.sim_latency = sim_latency
        self.sim = self.server = None
        self.engines = []
        self.secret = None

    def command(self, *args):
        return subprocess.run([f"{BIN}/tolvoHTTP", *args], env=self.env, capture_output=True,
                              text=True, timeout=30)

    def token(self, *args):
        made = self.command("add-token", *args)
        assert made.returncode == 0, made.stderr
        return made.stdout.strip()

    def start_modems(self):
        self.sim = subprocess.Popen(
            [f"{BIN}/modem_sim", "--link", f"{self.root}/COM1", "--link", f"{self.root}/COM2",
             "--log", self.sent_log, "--inject", self.inject, "--config", f"{self.root}/sim.conf",
             "--latency", str(self.sim_latency)],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        assert wait_for(lambda: os.path.exists(f"{self.root}/COM2"), 20)
        for port in (1, 2):
            self.engines.append(subprocess.Popen([f"{BIN}/tolvoGSM", f"portCOM{port}"], env=self.env,
                                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def start_server(self):
        self.server = subprocess.Popen([f"{BIN}/tolvoHTTP"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        assert wait_for(self.answers, 20), "tolvoHTTP does not answer"

    def answers(self):
        try:
            return self.request("GET", "/healthz")[0] == 200
        except OSError:
            return False

    def kill_server(self):
        self.server.send_signal(signal.SIGKILL)
        self.server.wait(10)

    def stop(self):
        for p in [self.server, *self.engines, self.sim]:
            if p and p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in [self.server, *self.engines, self.sim]:
            if p:
                try:
                    p.wait(20)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        subprocess.run(["rm", "-rf", self.root])

    def request(self, method, path, body=None, token=None, headers=None):
        data = body if isinstance(body, (bytes, type(None))) else json.dumps(body).encode()
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method)
        if token:
            req.add_header("Authorization", f"Bearer {token}")
        if data is not None:
            req.add_header("Content-Type", "application/json")
        for k, v in (headers or {}).items():
            req.add_header(k, v)
        try:
            with urllib.request.urlopen(req, timeout=30) as answer:
                raw = answer.read()
                return answer.status, json.loads(raw) if raw else None
        except urllib.error.HTTPError as error:
            raw = error.read()
            return error.code, json.loads(raw) if raw else None

    def records(self, port):
        folder = f"{self.data}Msgs/PortCOM{port}/OUT"
        return sorted(n for n in os.listdir(folder) if n.endswith(".xml")) if os.path.isdir(folder) else []

    def sent_pdus(self):
        if not os.path.exists(self.sent_log):
            return []
        with open(self.sent_log) as f:
            return [json.loads(line) for line in f if line.strip()]


class Routes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.g = Gateway()
        cls.g.start_modems()
        cls.g.start_server()
        cls.token = cls.g.token("--note", "tests")
        cls.com1 = cls.g.token("--ports", "COM1")

    @classmethod
    def tearDownClass(cls):
        cls.g.stop()

    def wait_state(self, message_id, state):
        seen = {}

        def reached():
            status, body = self.g.request("GET", f"/v1/messages/{message_id}", token=self.token)
            seen["last"] = (status, body)
            return status == 200 and body["state"] == state
        self.assertTrue(wait_for(reached, 120, 0.1), seen.get("last"))
        return seen["last"][1]

    def test_healthz_needs_no_token(self):
        self.assertEqual(self.g.request("GET", "/healthz"), (200, {"status": "ok"}))

    def test_round_trip_queued_then_sent(self):
        status, body = self.g.request("POST", "/v1/messages",
                                      {"to": "+4915100000001", "text": "Round trip", "port": "COM1"},
                                      token=self.token)
        self.assertEqual(status, 202, body)
        message_id = body["messages"][0]["id"]
        self.assertTrue(message_id.startswith("COM1-H"))
        state = self.wait_state(message_id, "sent")
        self.assertEqual(state["to"], "+4915100000001")
        self.assertRegex(state["sentAt"], r"\d")
        self.assertNotIn("delivery", state)  # no delivery record exists

    def test_routed_message_is_found_on_its_port(self):
        status, body = self.g.request("POST", "/v1/messages", {"to": ["+4915100000002", "+4915100000003"],
                                                               "text": "Routed"}, token=self.token)
        self.assertEqual(status, 202, body)
        self.assertEqual(len(body["messages"]), 2)
        self.assertTrue(all(m["id"].startswith("COM0-") for m in body["messages"]))
        self.assertEqual(len(self.g.records(0)), 2)

    def test_failed_send_has_its_reason(self):
        status, body = self.g.request("POST", "/v1/messages",
                                      {"to": "+4915100000004", "text": "Refused", "port": "COM2"},
                                      token=self.token)
        self.assertEqual(status, 202, body)
        state = self.wait_state(body["messages"][0]["id"], "failed")
        self.assertIn("500", state["reason"])

    def test_delivery_state_read_from_its_record(self):
        status, body = self.g.request("POST", "/v1/messages",
                                      {"to": "+4915100000005", "text": "Delivered", "port": "COM1"},
                                      token=self.token)
        message_id = body["messages"][0]["id"]
        self.wait_state(message_id, "sent")
        name = message_id.split("-", 1)[1] + ".xml"
        write(f"{self.g.data}gLogs/PortCOM1/Rpt/{name}",
              "<Msg><Dest>+4915100000005</Dest><LogTime>x</LogTime><MsgTxt>Delivered</MsgTxt>"
              "<DlvState>Delivered</DlvState></Msg>")
        self.assertEqual(self.wait_state(message_id, "sent")["delivery"], "Delivered")

    def test_idempotency_key_100_times_one_record(self):
        before = set(self.g.records(1))
        message = {"to": "+4915100000006", "text": "Once", "port": "COM1"}
        # The engine is held off this message's port by its own pace; count records written,
        # wherever they are by now.
        answers = []

        def post():
            answers.append(self.g.request("POST", "/v1/messages", message, token=self.token,
                                          headers={"Idempotency-Key": "order-77"}))
        threads = [threading.Thread(target=post) for _ in range(100)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual({a[0] for a in answers}, {202})
        self.assertEqual(len({json.dumps(a[1]) for a in answers}), 1)
        message_id = answers[0][1]["messages"][0]["id"]
        self.wait_state(message_id, "sent")
        texts = [p for p in self.g.sent_pdus() if "+4915100000006" in json.dumps(p) or
                 "4915100000006" in json.dumps(p)]
        self.assertLessEqual(len(texts), 1)
        sent_logs = [n for n in log_records(f"{self.g.data}gLogs/PortCOM1/OUT")
                     if open(f"{self.g.data}gLogs/PortCOM1/OUT/{n}").read().find("+4915100000006") >= 0]
        self.assertEqual(len(sent_logs), 1)
        del before
        # The same key with another body is refused.
        status, body = self.g.request("POST", "/v1/messages", dict(message, text="Other"),
                                      token=self.token, headers={"Idempotency-Key": "order-77"})
        self.assertEqual((status, body["error"]["code"]), (422, "idempotency_key_reused"))

    def test_idempotency_kept_across_restart(self):
        message = {"to": "+4915100000007", "text": "Kept", "port": "COM1"}
        first = self.g.request("POST", "/v1/messages", message, token=self.token,
                               headers={"Idempotency-Key": "restart-1"})
        self.g.kill_server()
        self.g.start_server()
        again = self.g.request("POST", "/v1/messages", message, token=self.token,
                               headers={"Idempotency-Key": "restart-1"})
        self.assertEqual(first, again)

    def test_bad_requests_write_no_record(self):
        revoked = self.g.token()
        revoked_id = revoked.split("_")[1]
        self.assertEqual(self.g.command("revoke-token", revoked_id).returncode, 0)
        good = {"to": "+4915100000099", "text": "Bad", "port": "COM1"}
        cases = [
            ("malformed JSON", b'{"to": "+49", "text": ', self.token, 400, "bad_json"),
            ("not an object", [1, 2], self.token, 400, "bad_request"),
            ("to of a wrong type", dict(good, to=4915100000099), self.token, 400, "bad_to"),
            ("to an empty list", dict(good, to=[]), self.token, 400, "bad_to"),
            ("text of a wrong type", dict(good, text=5), self.token, 400, "bad_text"),
            ("empty text", dict(good, text="  "), self.token, 400, "empty_text"),
            ("text with NUL", dict(good, text="a\u0000b"), self.token, 400, "bad_text"),
            ("non-number destination", dict(good, to="+49abc"), self.token, 400, "bad_destination"),
            ("one bad destination in a list", dict(good, to=["+4915", "nobody"]), self.token, 400,
             "bad_destination"),
            ("port of a wrong type", dict(good, port=1), self.token, 400, "bad_port"),
            ("no such port", dict(good, port="COMX"), self.token, 400, "bad_port"),
            ("unknown port", dict(good, port="COM7"), self.token, 422, "unknown_port"),
            ("unknown field", dict(good, sender="x"), self.token, 400, "unknown_field"),
            ("missing token", good, None, 401, "unauthorized"),
            ("wrong token", good, "tolvo_" + "0" * 16 + "_" + "0" * 64, 401, "invalid_token"),
            ("garbage token", good, "hello", 401, "invalid_token"),
            ("revoked token", good, revoked, 401, "invalid_token"),
            ("token for another port", dict(good, port="COM2"), self.com1, 403, "port_forbidden"),
            ("limited token, no port", {"to": "+4915", "text": "x"}, self.com1, 403, "port_required"),
            ("body over the bound", dict(good, text="x" * 5000), self.token, 413, "body_too_large"),
        ]
        before = (self.g.records(0), self.g.records(1), self.g.records(2))
        for name, body, token, status, code in cases:
            with self.subTest(name):
                got_status, got = self.g.request("POST", "/v1/messages", body, token=token)
                self.assertEqual(got_status, status, got)
                self.assertEqual(got["error"]["code"], code)
                self.assertTrue(got["error"]["message"])
        with self.subTest("bad idempotency key"):
            got = self.g.request("POST", "/v1/messages", good, token=self.token,
                                 headers={"Idempotency-Key": "x" * 201})
            self.assertEqual((got[0], got[1]["error"]["code"]), (400, "bad_idempotency_key"))
        with self.subTest("slow headers"):
            with socket.create_connection(("127.0.0.1", self.g.port), timeout=30) as s:
                s.sendall(b"POST /v1/messages HTTP/1.1\r\nHost: x\r\n")
                answer = s.recv(4096).decode()  # no more headers: the server gives up
            self.assertTrue(answer.startswith("HTTP/1.1 408"), answer)
            self.assertIn("request_timeout", answer)
        # Records the engines took meanwhile are not counted: only new names matter.
        after = (self.g.records(0), self.g.records(1), self.g.records(2))
        for old, new in zip(before, after):
            self.assertEqual(set(new) - set(old), set())

    def test_curl_and_rate(self):
        g = Gateway()
        try:
            write(f"{g.inst}/HttpApi.xml", f"<HttpApi><Port>{g.port}</Port><RatePerMinute>3</RatePerMinute></HttpApi>")
            g.start_server()
            token = g.token()
            codes = []
            for _ in range(4):
                out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-H",
                                      f"Authorization: Bearer {token}",
                                      f"http://127.0.0.1:{g.port}/v1/ports"], capture_output=True,
                                     text=True, timeout=30)
                codes.append(out.stdout)
            self.assertEqual(codes, ["200", "200", "200", "429"])
        finally:
            g.stop()

    def test_tls_directly(self):
        g = Gateway()
        try:
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                            "-subj", "/CN=127.0.0.1", "-keyout", f"{g.inst}/key.pem", "-out",
                            f"{g.inst}/cert.pem"], check=True, capture_output=True, timeout=60)
            write(f"{g.inst}/HttpApi.xml", f"<HttpApi><Port>{g.port}</Port><TlsCertificate>{g.inst}/cert.pem"
                  f"</TlsCertificate><TlsKey>{g.inst}/key.pem</TlsKey></HttpApi>")
            g.server = subprocess.Popen([f"{BIN}/tolvoHTTP"], env=g.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
            token = g.token()

            def answers():
                out = subprocess.run(["curl", "-s", "--cacert", f"{g.inst}/cert.pem", "-H",
                                      f"Authorization: Bearer {token}",
                                      f"https://127.0.0.1:{g.port}/v1/ports"], capture_output=True,
                                     text=True, timeout=30)
                return out.returncode == 0 and '"ports"' in out.stdout
            self.assertTrue(wait_for(answers, 30, 0.2))
            plain = subprocess.run(["curl", "-s", f"http://127.0.0.1:{g.port}/healthz"],
                                   capture_output=True, text=True, timeout=30)
            self.assertNotIn('"ok"', plain.stdout)
        finally:
            g.stop()

    def test_inbox_cursor_and_delete(self):
        for i in range(3):
            write(f"{self.g.inject}/.COM1.in{i}.txt", f"+4916000000{i:02d}\nHello {i}")
            os.rename(f"{self.g.inject}/.COM1.in{i}.txt", f"{self.g.inject}/COM1.in{i}.txt")
        seen = {}

        def three():
            seen["last"] = self.g.request("GET", "/v1/inbox?port=COM1", token=self.token)
            return seen["last"][0] == 200 and len(seen["last"][1]["messages"]) >= 3
        self.assertTrue(wait_for(three, 120, 0.2), seen.get("last"))
        page = seen["last"][1]["messages"]
        self.assertEqual([m["from"] for m in page[:3]], [f"+4916000000{i:02d}" for i in range(3)])
        # The engine's rules read the upper-cased text; a reader gets the text as it came too.
        self.assertEqual([(m["text"], m["originalText"]) for m in page[:3]],
                         [(f"HELLO {i}", f"Hello {i}") for i in range(3)])
        for m in page[:3]:
            self.assertRegex(m["smscTime"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d([+-]\d\d:\d\d|Z)$")
        first = self.g.request("GET", "/v1/inbox?port=COM1&limit=1", token=self.token)[1]
        self.assertEqual(len(first["messages"]), 1)
        rest = self.g.request("GET", f"/v1/inbox?port=COM1&since={first['next']}", token=self.token)[1]
        self.assertEqual([m["id"] for m in rest["messages"]], [m["id"] for m in page[1:]])
        entry = page[0]["id"]
        self.assertEqual(self.g.request("DELETE", f"/v1/inbox/{entry}", token=self.token)[0], 204)
        self.assertEqual(self.g.request("DELETE", f"/v1/inbox/{entry}", token=self.token)[0], 404)
        listed = self.g.request("GET", "/v1/inbox?port=COM1", token=self.token)[1]["messages"]
        self.assertNotIn(entry, [m["id"] for m in listed])
        self.assertEqual(self.g.request("DELETE", f"/v1/inbox/{entry}", token=self.com1)[0], 404)
        port2 = entry.replace("1/", "2/", 1)
        self.assertEqual(self.g.request("DELETE", f"/v1/inbox/{port2}", token=self.com1)[0], 403)

    def test_ports_are_the_status_json(self):
        status, body = self.g.request("GET", "/v1/ports", token=self.token)
        self.assertEqual(status, 200)
        status_json = json.loads(subprocess.run([f"{BIN}/tolvoGSM", "--status", "--json"], env=self.g.env,
                                                capture_output=True, text=True, timeout=30).stdout)
        self.assertEqual(set(body), set(status_json))
        self.assertEqual([p["port"] for p in body["ports"]], [p["port"] for p in status_json["ports"]])
        limited = self.g.request("GET", "/v1/ports", token=self.com1)[1]
        self.assertEqual([p["port"] for p in limited["ports"]], ["COM1"])

    def test_openapi_document_names_every_route(self):
        status, document = self.g.request("GET", "/v1/openapi.json", token=self.token)
        self.assertEqual(status, 200)
        documented = {f"{method.upper()} {path}" for path, item in document["paths"].items()
                      for method in item}
        served = {"GET /healthz", "GET /v1/openapi.json", "POST /v1/messages",
                  "GET /v1/messages/{id}", "GET /v1/inbox", "DELETE /v1/inbox/{port}/{name}",
                  "GET /v1/ports"}
        self.assertEqual(documented, served)
        # The routes the server registers, as its source names them.
        source = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "api_server.cpp")).read()
        for route in served:
            self.assertIn(f'"{route}"', source)

    def test_unknown_route_and_id(self):
        self.assertEqual(self.g.request("GET", "/v1/nothing", token=self.token)[1]["error"]["code"],
                         "not_found")
        self.assertEqual(self.g.request("GET", "/v1/messages/COM1-nothere", token=self.token)[0], 404)
        self.assertEqual(self.g.request("GET", "/v1/messages/..%2Fetc", token=self.token)[0], 404)
        self.assertEqual(self.g.request("GET", "/v1/messages/COM2-x", token=self.com1)[0], 403)


class Receiver(http.server.ThreadingHTTPServer):
    pass


class Webhooks(unittest.TestCase):
    def test_receiver_down_30s_and_server_killed_loses_nothing(self):
        hook_port = free_port()
        g = Gateway(webhook_url=f"http://127.0.0.1:{hook_port}/hook")
        try:
            g.secret = g.command("make-secret").stdout.strip()
            g.start_modems()
            g.start_server()
            token = g.token()
            began = time.time()
            ids = {1: [], 2: []}
            for i in range(10):
                for port in (1, 2):
                    body = g.request("POST", "/v1/messages", {"to": f"+49170{port}{i:05d}", "text": f"W{i}",
                                                              "port": f"COM{port}"}, token=token)[1]
                    ids[port].append(body["messages"][0]["id"])
                if i == 4:
                    g.kill_server()
                    g.start_server()
            for i in range(3):
                write(f"{g.inject}/.COM1.w{i}.txt", f"+4916100000{i:02d}\nIn {i}")
                os.rename(f"{g.inject}/.COM1.w{i}.txt", f"{g.inject}/COM1.w{i}.txt")
            # Everything handled by the engines while the receiver is down.
            wait_for(lambda: len(log_records(f"{g.data}gLogs/PortCOM1/OUT")) >= 10 and
                     len([n for n in os.listdir(f"{g.data}gLogs/PortCOM2/Err") if n.endswith(".xml")]) >= 10, 120)
            g.kill_server()
            g.start_server()
            time.sleep(max(0, 30 - (time.time() - began)))  # the receiver is down 30 s
            got = []
            lock = threading.Lock()

            class Hook(http.server.BaseHTTPRequestHandler):
                def do_POST(self):
                    raw = self.rfile.read(int(self.headers["Content-Length"]))
                    with lock:
                        got.append((dict(self.headers), raw))
                    self.send_response(204)
                    self.end_headers()

                def log_message(self, *args):
                    pass
            receiver = Receiver(("127.0.0.1", hook_port), Hook)
            threading.Thread(target=receiver.serve_forever, daemon=True).start()
            try:
                self.assertTrue(wait_for(lambda: len(got) >= 23, 180, 0.2), len(got))
                time.sleep(1)  # a duplicate would come now
            finally:
                receiver.shutdown()
            events = []
            for headers, raw in got:
                signature = hmac.new(g.secret.encode(), (headers["X-Tolvo-Timestamp"] + ".").encode() + raw,
                                     hashlib.sha256).hexdigest()
                self.assertEqual(headers["X-Tolvo-Signature"], "v1=" + signature)
                events.append((headers["X-Tolvo-Event"], json.loads(raw)))
            keys = [(e["event"], e["id"]) for _, e in events]
            self.assertEqual(len(keys), len(set(keys)), [k for k in keys if keys.count(k) > 1])
            self.assertEqual({i for kind, i in keys if kind == "sent"}, set(ids[1]))
            self.assertEqual({i for kind, i in keys if kind == "failed"}, set(ids[2]))
            # The engine notes the reason just after the copy: the event waits for it.
            for _, e in events:
                if e["event"] == "failed":
                    self.assertIn("500", e["reason"], e)
            self.assertEqual(len([k for k in keys if k[0] == "received"]), 3)
            for port in ("COM1", "COM2"):
                names = [name for name, e in events if e["port"] == port]
                self.assertEqual(names, sorted(names), f"events of {port} out of order")
            # In the order the engine sent them: the order of their sent log records.
            folder = f"{g.data}gLogs/PortCOM1/OUT"
            logged = sorted(log_records(folder), key=lambda n: (os.stat(f"{folder}/{n}").st_mtime_ns, n))
            sent_order = [e["id"] for _, e in events if e["event"] == "sent"]
            self.assertEqual(sent_order, ["COM1-" + n[:-4] for n in logged])
        finally:
            g.stop()

    def test_event_not_taken_in_time_is_kept_never_deleted(self):
        # Named by a time long past, so its hours are over at the first failed try; with
        # Expired/ a file the move fails and the event must stay where it was.
        for expired_is_file in (False, True):
            with self.subTest(expired_is_file=expired_is_file):
                g = Gateway(webhook_url=f"http://127.0.0.1:{free_port()}/hook")
                try:
                    g.secret = g.command("make-secret").stdout.strip()
                    outbox = f"{g.inst}/HttpOutbox/PortCOM1"
                    event = '{"event":"sent","id":"COM1-x","port":"COM1"}'
                    write(f"{outbox}/00000000000000000001.json", event)
                    if expired_is_file:
                        write(f"{outbox}/Expired", "")
                    g.start_server()
                    kept = f"{outbox}/Expired/00000000000000000001.json"
                    if expired_is_file:
                        time.sleep(2)
                        with open(f"{outbox}/00000000000000000001.json") as f:
                            self.assertEqual(f.read(), event)
                    else:
                        self.assertTrue(wait_for(lambda: os.path.exists(kept), 20))
                        self.assertFalse(os.path.exists(f"{outbox}/00000000000000000001.json"))
                        with open(kept) as f:
                            self.assertEqual(f.read(), event)
                finally:
                    g.stop()
                alerts = g.server.stderr.read().decode()
                self.assertIn("not taken by", alerts)
                self.assertIn("stays in" if expired_is_file else "kept in", alerts)


@unittest.skipUnless(LOAD, "the load test runs as http_api_load_test")
class Load(unittest.TestCase):
    def test_16_clients_queue_10000_each_sent_once(self):
        g = Gateway()
        try:
            write(f"{g.inst}/Settings/PortCOM2.xml", settings(2))
            write(f"{g.root}/sim.conf", "")
            g.start_modems()
            g.start_server()
            token = g.token()
            ids, lock = [], threading.Lock()

            def client(c):
                for i in range(625):
                    status, body = g.request("POST", "/v1/messages",
                                             {"to": f"+4917{c:02d}{i:06d}", "text": f"L{c}.{i}",
                                              "port": f"COM{1 + c % 2}"}, token=token)
                    assert status == 202, body
                    with lock:
                        ids.append(body["messages"][0]["id"])
            threads = [threading.Thread(target=client, args=(c,)) for c in range(16)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            self.assertEqual(len(set(ids)), 10000)

            def all_sent():
                return sum(len(log_records(f"{g.data}gLogs/PortCOM{p}/OUT")) for p in (1, 2)) >= 10000
            self.assertTrue(wait_for(all_sent, 1800, 1))
            logged = set()
            for p in (1, 2):
                logged |= {f"COM{p}-" + n[:-4] for n in log_records(f"{g.data}gLogs/PortCOM{p}/OUT")}
            self.assertEqual(logged, set(ids))
            # What reached the modems: each message once.
            sent = [(p["to"], p["text"]) for p in g.sent_pdus()]
            twice = sorted({m for m in sent if sent.count(m) > 1})
            self.assertEqual(twice, [])
            self.assertEqual(len(sent), 10000)
        finally:
            g.stop()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
