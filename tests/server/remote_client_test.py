# A client written from the protocol alone talks to the real server program on loopback: a
# throw-away instance on a free port with its own settings folders, started per test class.
import os
import resource
import shutil
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import ovclient as oc  # noqa: E402

PASSWORD = "s3cret-Key"

PROJECT = """object TFlowProject
  DisplayName = '{display}'
  Variables = <
    item
      VariableName = 'Who'
      Prompt = True
      DefaultValue = 'nobody'
      DataType = vdtString
    end
    item
      VariableName = 'Kept'
      Persistent = True
      Prompt = True
      DefaultValue = 'kept value'
      DataType = vdtString
    end
    item
      VariableName = 'Secret'
      Persistent = True
      Prompt = True
      Password = True
      DefaultValue = 'hidden'
      DataType = vdtString
    end
    item
      VariableName = 'Internal'
      DefaultValue = 'fixed'
      DataType = vdtString
    end
    item
      VariableName = 'Seen'
      Persistent = True
      DefaultValue = ''
      DataType = vdtString
    end>
  History = True
  WriteLog = True
  UseScript = False
  object TExpressionAction
    Enabled = True
    DisplayName = 'Remember'
    BreakPoint = False
    Expression = 'Who + '#39'/'#39' + Mode'
    AssignToVar = 'Seen'
  end
{extra}end
"""

SLOW = """  object TSleepAction
    Enabled = True
    DisplayName = 'Wait'
    BreakPoint = False
    Interval = 1500
  end
"""

FAILING = """  object TRaiseExceptionAction
    Enabled = True
    DisplayName = 'Fail'
    BreakPoint = False
    ErrorMsg = 'planned failure'
  end
"""


def trigger_block(cls, name, project, remote=True, comment=None, description=None):
    lines = ["  object " + cls, "    DisplayName = '%s'" % name]
    if description:
        lines.append("    Description = '%s'" % description)
    lines.append("    Enabled = True")
    if comment:
        lines.append("    Comment.Strings = (")
        lines += ["      '%s'" % c for c in comment[:-1]]
        lines.append("      '%s')" % comment[-1])
    lines.append("    ProjectName = '%s'" % project)
    lines.append("    EnableRemoteExecution = %s" % ("True" if remote else "False"))
    lines.append("  end")
    return lines


def program_with_settings(root, settings):
    """The server program as a link in a folder of its own, beside a program INI that holds
    settings ({section: {key: value}}): the program reads its INI from its own folder."""
    program = os.environ["OF_SERVER_PROGRAM"]
    folder = os.path.join(root, "bin")
    os.makedirs(folder)
    linked = os.path.join(folder, os.path.basename(program))
    try:
        os.link(program, linked)
    except OSError:
        shutil.copy2(program, linked)
    with open(os.path.join(folder, os.path.basename(program) + ".ini"), "w") as f:
        for section, values in settings.items():
            f.write("[%s]\r\n" % section)
            for key, value in values.items():
                f.write("%s=%s\r\n" % (key, value))
    return linked


class ServerInstance:
    """The server program on a free loopback port, with its own settings folders (and, when
    settings are given, its own program INI)."""

    def __init__(self, password=PASSWORD, settings=None, triggers=None, fd_limit=None,
                 timer=None):
        # Beside the program, so that a link to it is on the same file system.
        base = os.path.join(os.path.dirname(os.environ["OF_SERVER_PROGRAM"]), "..", "test-tmp")
        os.makedirs(base, exist_ok=True)
        self.dir = tempfile.TemporaryDirectory(prefix="ovserver-test-", dir=base)
        root = self.dir.name
        self.log = os.path.join(root, "server.log")
        program = os.environ["OF_SERVER_PROGRAM"]
        if settings is not None:
            settings = dict(settings)
            settings.setdefault("Log", {"Enabled": "1", "FileName": self.log})
            program = program_with_settings(root, settings)
        self.user = os.path.join(root, "user")
        self.common = os.path.join(root, "common")
        os.makedirs(os.path.join(self.user, "OrvaneFlow"))
        os.makedirs(self.common)
        self.ok_project = os.path.join(root, "nightly.ovproj")
        self.failing_project = os.path.join(root, "failing.ovproj")
        self.local_project = os.path.join(root, "local.ovproj")
        self.unused_project = os.path.join(root, "unused.ovproj")
        self.slow_project = os.path.join(root, "slow.ovproj")
        for path, display, extra in ((self.ok_project, "Nightly build", ""),
                                     (self.failing_project, "Failing", FAILING),
                                     (self.local_project, "Local only", ""),
                                     (self.unused_project, "Unused", ""),
                                     (self.slow_project, "Slow", SLOW)):
            with open(path, "w") as f:
                f.write(PROJECT.format(display=display, extra=extra))
        lines = ["object TFlowServerFile", "  EnableRemoteConnections = True", "  Port = 0"]
        if password:
            lines.append("  Password = '%s'" % password)
        if timer:
            lines += ["  TimerInterval = %d" % timer, "  TimerEnabled = True", "  HotKeyVar = 0"]
        else:
            lines += ["  TimerEnabled = False", "  HotKeyVar = 0"]
        if triggers is not None:
            lines += triggers(self)
            lines.append("end")
            self.start(program, lines, fd_limit)
            return
        lines += trigger_block("TManualTrigger", "Nightly", self.ok_project,
                               comment=["first line", "second line"],
                               description='Builds "all" \\ parts')
        lines += trigger_block("TTimeTrigger", "Failing", self.failing_project)
        lines += trigger_block("TFileTrigger", "LocalOnly", self.local_project, remote=False)
        lines += trigger_block("TIdleTrigger", "Unused", self.unused_project)
        # A start-up trigger would fire once when the server arms it: a manual one runs only
        # when asked.
        lines += trigger_block("TManualTrigger", "Slow", self.slow_project)
        lines.append("end")
        self.start(program, lines, fd_limit)

    def start(self, program, lines, fd_limit):
        self.triggers_file = os.path.join(self.user, "OrvaneFlow", "OVServer.triggers")
        with open(self.triggers_file, "w") as f:
            f.write("\r\n".join(lines) + "\r\n")
        env = dict(os.environ, ORVANEFLOW_USER_APPDATA=self.user,
                   ORVANEFLOW_COMMON_APPDATA=self.common, LC_ALL="C.UTF-8", TZ="UTC",
                   QT_QPA_PLATFORM="offscreen")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)

        def limit():
            if fd_limit:
                resource.setrlimit(resource.RLIMIT_NOFILE, (fd_limit, fd_limit))

        self.process = subprocess.Popen([program, "--headless"],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        env=env, text=True, preexec_fn=limit)
        self.output = []
        deadline = time.time() + 30
        self.port = None
        while time.time() < deadline:
            line = self.process.stdout.readline()
            if not line:
                break
            self.output.append(line.rstrip("\n"))
            if line.startswith("Listening on "):
                self.port = int(line.rsplit(":", 1)[1])
                break
        if self.port is None:
            self.process.kill()
            raise AssertionError("server did not start: %r" % self.output)

    def history_db(self):
        return os.path.join(self.common, "OrvaneFlow", "OVLog.sqlite")

    def rss_kb(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def log_lines(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    def thread_count(self):
        return len(os.listdir("/proc/%d/task" % self.process.pid))

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        rest, _ = self.process.communicate(timeout=30)
        self.output += rest.splitlines()
        self.dir.cleanup()
        return self.process.returncode


class ServerTestCase(unittest.TestCase):
    password = PASSWORD
    settings = None

    @classmethod
    def setUpClass(cls):
        cls.server = ServerInstance(cls.password, cls.settings)
        cls.port = cls.server.port

    @classmethod
    def tearDownClass(cls):
        rc = cls.server.stop()
        assert rc == 0, (rc, cls.server.output)
        assert "Server stopped" in cls.server.output, cls.server.output

    def exchange(self, command, name=None, attrs=None, variables=None, password=None,
                 reserved=b"\0" * 8):
        body = None
        if name is not None or attrs is not None or variables is not None:
            body = oc.request_document(name, attrs, variables)
        return oc.xml_exchange(self.port, command, body,
                               self.password if password is None else password, reserved)

    def reply_root(self, command, **kw):
        reply = self.exchange(command, **kw)
        self.assertIsNotNone(reply)
        self.assertEqual(reply.command, 0)
        self.assertEqual(reply.size, len(reply.body))
        return reply.parse(self.password)

    def assert_error(self, command, text, **kw):
        root = self.reply_root(command, **kw)
        self.assertEqual(root.tagName, "Error")
        self.assertIn(text, root.firstChild.data if root.firstChild else "")

    def history_rows(self):
        with sqlite3.connect(self.server.history_db()) as db:
            return db.execute("SELECT h.Id, p.ProjectName, h.TriggeredBy, h.Status FROM History h "
                              "JOIN Projects p ON p.Id = h.Project ORDER BY h.Id").fetchall()


class XmlModeTest(ServerTestCase):
    def test_version_reply_carries_the_request_reserved_bytes(self):
        reply = self.exchange(8, attrs={}, reserved=b"ABCDEFGH")
        self.assertEqual(reply.reserved, b"ABCDEFGH")
        root = reply.parse(self.password)
        self.assertEqual(root.tagName, "Response")
        self.assertEqual(root.getAttribute("RequiredVersion"), "2.0.0.0")
        self.assertEqual(reply.rest, b"")
        # The declaration has a version and no encoding.
        self.assertTrue(oc.decrypt(self.password, reply.body).startswith(b'<?xml version="1.0"?>'))

    def test_list_without_body_gives_the_remote_triggers_in_order(self):
        root = self.reply_root(1)
        triggers = root.getElementsByTagName("Trigger")
        self.assertEqual([t.getAttribute("Name") for t in triggers],
                         ["Nightly", "Failing", "Unused", "Slow"])
        nightly = triggers[0]
        self.assertEqual(nightly.getAttribute("ProjectName"), self.server.ok_project)
        self.assertEqual(nightly.getAttribute("DisplayName"), "Nightly build")
        self.assertEqual(nightly.getAttribute("Description"), 'Builds "all" \\ parts')
        self.assertEqual(nightly.getAttribute("Comment"), "first line\r\nsecond line\r\n")

    def test_trigger_that_never_ran_has_zero_counts_and_no_latest_run(self):
        root = self.reply_root(6, name="UNUSED")  # names ignore case
        trigger = root.getElementsByTagName("Trigger")[0]
        self.assertEqual(trigger.getAttribute("Name"), "Unused")
        self.assertEqual(trigger.getAttribute("Executed"), "0")
        self.assertEqual(trigger.getAttribute("Successful"), "0")
        for attribute in ("TriggeredBy", "StartTime", "EndTime", "Status"):
            self.assertFalse(trigger.hasAttribute(attribute), attribute)
        # Its history is an empty reply.
        self.assertEqual(self.reply_root(3, name="unused").childNodes.length, 0)

    def test_run_and_wait_sets_prompted_variables_and_is_recorded(self):
        before = len(self.history_rows())
        root = self.reply_root(5, name="nightly", variables={"Who": "client"})
        self.assertEqual(root.getAttribute("Status"), "0")
        rows = self.history_rows()
        self.assertEqual(len(rows), before + 1)
        run_id, project, triggered_by, status = rows[-1]
        self.assertEqual((project, triggered_by, status),
                         (self.server.ok_project, "OrvaneFlow server (Client)", 0))
        # Statistics of the latest run.
        info = self.reply_root(6, name="Nightly").getElementsByTagName("Trigger")[0]
        self.assertGreaterEqual(int(info.getAttribute("Executed")), 1)
        self.assertEqual(info.getAttribute("TriggeredBy"), "OrvaneFlow server (Client)")
        self.assertEqual(info.getAttribute("Status"), "0")
        self.assertRegex(info.getAttribute("StartTime"), r"^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$")
        # The history lists the run with its start; the log by id gives its lines.
        logs = self.reply_root(3, name="Nightly").getElementsByTagName("Log")
        ids = [int(log.getAttribute("Id")) for log in logs]
        self.assertEqual(ids, sorted(ids))
        self.assertIn(run_id, ids)
        log = self.reply_root(4, attrs={"Id": str(run_id)})
        self.assertIn("[OK]", log.firstChild.data)
        self.assertIn("client/REMOTE", log.firstChild.data)

    def test_two_long_runs_at_once_both_answer_and_overlap(self):
        results = []

        def run():
            results.append(self.reply_root(5, name="Slow").getAttribute("Status"))

        threads = [threading.Thread(target=run) for _ in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(results, ["0", "0"])
        with sqlite3.connect(self.server.history_db()) as db:
            runs = db.execute("SELECT h.StartTime, h.EndTime FROM History h JOIN Projects p ON "
                              "p.Id = h.Project WHERE p.ProjectName = ? ORDER BY h.Id",
                              (self.server.slow_project,)).fetchall()
        self.assertEqual(len(runs), 2)
        (start1, end1), (start2, end2) = runs
        self.assertLess(start1, end2)
        self.assertLess(start2, end1)

    def test_failing_project_reports_status_three(self):
        root = self.reply_root(5, name="Failing")
        self.assertEqual(root.getAttribute("Status"), "3")

    def test_run_without_wait_answers_at_once_and_the_run_is_recorded(self):
        before = len(self.history_rows())
        root = self.reply_root(2, name="Nightly", variables={"Who": "async"})
        self.assertEqual(root.tagName, "Response")
        self.assertEqual(root.attributes.length, 0)
        deadline = time.time() + 20
        while len(self.history_rows()) == before and time.time() < deadline:
            time.sleep(0.05)
        self.assertEqual(len(self.history_rows()), before + 1)

    def test_project_variables_send_prompted_ones_and_never_a_password_value(self):
        root = self.reply_root(7, name="Nightly")
        variables = root.getElementsByTagName("Variables")[0]
        names = [n.tagName for n in variables.childNodes]
        self.assertEqual(names, ["Who", "Kept", "Secret"])
        values = {n.tagName: (n.firstChild.data if n.firstChild else "")
                  for n in variables.childNodes}
        self.assertEqual(values["Kept"], "kept value")
        self.assertEqual(values["Secret"], "")

    def test_refusals_come_as_error_replies_and_start_no_run(self):
        before = len(self.history_rows())
        cases = [
            (5, dict(name="Nightly", variables={"Nope": "x"}),
             "Variable with name Nope doesn't exists."),
            (5, dict(name="Nightly", variables={"Internal": "x"}), "Internal"),
            (2, dict(name="Nightly", variables={"Seen": "x"}), "Seen"),
            (5, dict(name="Nobody"), "Nobody"),
            (6, dict(name="LocalOnly"), "LocalOnly"),
            (2, dict(name="LocalOnly"), "LocalOnly"),
            (3, dict(name="LocalOnly"), "LocalOnly"),
            (7, dict(name="LocalOnly"), "LocalOnly"),
            (8, dict(), "Can't find node Request."),
            (6, dict(), "Can't find node Request."),
            (4, dict(attrs={"Id": "x1"}), "not a valid integer"),
        ]
        for command, kw, text in cases:
            with self.subTest(command=command, kw=kw):
                self.assert_error(command, text, **kw)
        self.assertEqual(len(self.history_rows()), before)

    def test_run_log_is_given_only_for_runs_of_remote_triggers(self):
        with sqlite3.connect(self.server.history_db()) as db:
            db.execute("INSERT INTO Projects (ProjectName) VALUES (?)",
                       (self.server.local_project,))
            project = db.execute("SELECT Id FROM Projects WHERE ProjectName = ?",
                                 (self.server.local_project,)).fetchone()[0]
            cur = db.execute("INSERT INTO History (Project, TriggeredBy, StartTime, EndTime, "
                             "Status, Log) VALUES (?, 'x', '2024-05-01T14:03:27.125', "
                             "'2024-05-01T14:03:28.000', 0, '[OK] private')", (project,))
            private_id = cur.lastrowid
        root = self.reply_root(4, attrs={"Id": str(private_id)})
        self.assertEqual(root.tagName, "Response")
        self.assertIsNone(root.firstChild)
        root = self.reply_root(4, attrs={"Id": "999999"})
        self.assertIsNone(root.firstChild)

    def test_wrong_password_gets_a_reply_that_is_no_xml(self):
        reply = self.exchange(6, name="Nightly", password="wrong")
        self.assertGreater(reply.size, 0)
        with self.assertRaises(Exception):
            reply.parse("wrong")
        # With the right password the reply reads: it is the parser's error.
        self.assertEqual(reply.parse(self.password).tagName, "Error")

    def test_unknown_commands_get_an_empty_header_and_the_connection_closes(self):
        # The body of an unknown command is read before the reply, so that closing the
        # connection does not reset it under the reply.
        for command, body in ((0, b""), (9, b"x" * 13), (-1, b""), (9, b"y" * (1 << 20))):
            with self.subTest(command=command):
                reply = oc.xml_exchange(self.port, command, raw_body=body)
                self.assertEqual((reply.command, reply.size, reply.body, reply.rest),
                                 (0, 0, b"", b""))

    def test_body_larger_than_the_limit_closes_without_reply(self):
        # Closed at once, not after waiting for the announced bytes.
        with socket.create_connection(("127.0.0.1", self.port), timeout=5) as s:
            s.sendall(b"XmlMode\r\n" + oc.header(1, 17 * 1024 * 1024))
            self.assertEqual(oc.recv_all(s), b"")

    def test_cut_off_body_gets_no_reply(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=30) as s:
            s.sendall(b"XmlMode\r\n" + oc.header(6, 100) + b"x" * 10)
            s.shutdown(socket.SHUT_WR)
            self.assertEqual(oc.recv_all(s), b"")


class JsonLineModeTest(ServerTestCase):
    # Its refusals follow one another faster than the delay for failures allows.
    settings = {"Remote": {"FailureDelayMs": "0"}}

    def json(self, text):
        reply = oc.json_line(self.port, text, self.password)
        return reply

    def decoded(self, text):
        return oc.simple_encode(self.json(text), self.password, decode=True)

    def test_list_is_escaped_json_with_line_breaks_as_codes(self):
        import json
        reply = json.loads(self.decoded('{"cmd":{"cmd":"lst"}}'))
        self.assertEqual([t["Name"] for t in reply["triggers"]],
                         ["Nightly", "Failing", "Unused", "Slow"])
        self.assertEqual(reply["triggers"][0]["Comment"], "first line#13#10second line#13#10")
        self.assertEqual(reply["triggers"][0]["Description"], 'Builds "all" \\ parts')
        self.assertEqual(list(reply["triggers"][0].keys()),
                         ["Name", "ProjectName", "DisplayName", "Description", "Comment"])

    def test_vars_never_send_a_password_value(self):
        import json
        reply = json.loads(self.decoded('{"cmd":{"cmd":"vars","TriggerName":"nightly"}}'))
        values = {v["Name"]: v["Value"] for v in reply["variables"]}
        self.assertEqual(values, {"Who": "", "Kept": "kept value", "Secret": ""})

    def test_exe_runs_with_variables_and_answers_the_status(self):
        import json
        before = len(self.history_rows())
        reply = self.decoded('{"cmd":{"cmd":"exe","TriggerName":"Nightly",'
                             '"Variables":[{"Name":"Who","Value":"phone"}]}}')
        self.assertEqual(json.loads(reply), {"status": 0})
        self.assertEqual(reply, '{"status":0}')
        rows = self.history_rows()
        self.assertEqual(len(rows), before + 1)
        self.assertEqual(rows[-1][2], "OrvaneFlow server (Android)")
        self.assertEqual(json.loads(self.decoded('{"cmd":{"cmd":"exe","TriggerName":"Failing"}}')),
                         {"status": 3})

    def test_stats_of_a_trigger_that_never_ran(self):
        import json
        reply = self.decoded('{"cmd":{"cmd":"stats","TriggerName":"Unused"}}')
        self.assertEqual(reply, '{"stats":{"Executed":0,"Successful":0,"TriggeredBy":"-",'
                                '"StartTime":"-","EndTime":"-","Status":0}}')

    def test_stats_of_a_trigger_that_ran(self):
        import json
        self.decoded('{"cmd":{"cmd":"exe","TriggerName":"Nightly"}}')
        stats = json.loads(self.decoded('{"cmd":{"cmd":"stats","TriggerName":"Nightly"}}'))["stats"]
        self.assertGreaterEqual(stats["Executed"], 1)
        self.assertEqual(stats["TriggeredBy"], "OrvaneFlow server (Android)")
        self.assertEqual(stats["Status"], 0)
        self.assertRegex(stats["StartTime"], r"^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$")

    def test_failures_answer_one_plain_error_line(self):
        # One reply for whatever fails: a reply that told the kinds of failure apart showed
        # how each character of the line decoded.
        cases = [
            ("not json at all", "Unknown command (error 1)."),
            ("[1, 2]", "Unknown command (error 1)."),
            ("{}", "Unknown command (error 1)."),
            ('{"other":1}', "Unknown command (error 1)."),
            ('{"cmd":{"cmd":"LST"}}', "Unknown command (error 1)."),
            ('{"cmd":{"cmd":"vars","TriggerName":"LocalOnly"}}', "Unknown command (error 1)."),
            ('{"cmd":{"cmd":"stats","TriggerName":"Nobody"}}', "Unknown command (error 1)."),
            ('{"cmd":{"cmd":"exe","TriggerName":"Nightly","Variables":[{"Name":"Nope",'
             '"Value":"1"}]}}', "Unknown command (error 1)."),
            ('{"cmd":{"cmd":"exe","TriggerName":"Nightly","Variables":[{"Name":"Internal",'
             '"Value":"1"}]}}', "Unknown command (error 1)."),
        ]
        before = len(self.history_rows())
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(self.json(text), expected)
        self.assertEqual(len(self.history_rows()), before)

    def test_wrong_key_is_no_request(self):
        reply = oc.json_line(self.port, '{"cmd":{"cmd":"lst"}}', "another key")
        self.assertEqual(reply, "Unknown command (error 1).")


class LoadTest(ServerTestCase):
    def test_64_clients_each_sending_100_list_requests(self):
        baseline = self.server.thread_count()
        failures = []
        expected_names = ["Nightly", "Failing", "Unused", "Slow"]

        def client():
            try:
                for _ in range(100):
                    root = self.reply_root(1)
                    names = [t.getAttribute("Name") for t in root.getElementsByTagName("Trigger")]
                    if names != expected_names:
                        failures.append(names)
            except Exception as e:  # noqa: BLE001 - every failure is reported below
                failures.append(repr(e))

        threads = [threading.Thread(target=client) for _ in range(64)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(failures, [])
        deadline = time.time() + 10
        while self.server.thread_count() > baseline and time.time() < deadline:
            time.sleep(0.05)
        self.assertLessEqual(self.server.thread_count(), baseline)


class NoPasswordTest(ServerTestCase):
    password = ""

    def test_listens_on_loopback_only_and_says_so(self):
        self.assertIn("No password is set: remote control listens on the loopback address only",
                      self.server.output)
        self.assertTrue(self.server.output[-1].startswith("Listening on 127.0.0.1:"))
        root = self.reply_root(8, attrs={})
        self.assertEqual(root.getAttribute("RequiredVersion"), "2.0.0.0")


def silent_connections(port, count, announced=16 * 1024 * 1024):
    """Connections that announce a large body and send nothing of it."""
    held = []
    for _ in range(count):
        s = socket.socket()
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        held.append(s)
    for s in held:
        s.setblocking(True)
        s.settimeout(5)
        try:
            s.sendall(b"XmlMode\r\n" + oc.header(1, announced))
        except OSError:
            pass
    return held


def deep_document(depth):
    return b'<?xml version="1.0"?>\n' + b"<a>" * depth + b"</a>" * depth


_deep_body = None


def deep_body():
    """A million nested elements, encrypted with the tests' password (made once: slow)."""
    global _deep_body
    if _deep_body is None:
        _deep_body = oc.encrypt(PASSWORD, deep_document(1000000))
    return _deep_body


class ResourceTest(ServerTestCase):
    settings = {"Remote": {"ReadTimeoutMs": "20000"}}

    def test_silent_connections_announcing_16_mib_hold_no_such_memory(self):
        before = self.server.rss_kb()
        threads = self.server.thread_count()
        held = silent_connections(self.port, 200)
        try:
            time.sleep(2)
            # At most 64 connections are served at once, each by one thread.
            self.assertLessEqual(self.server.thread_count(), threads + 64)
            rss = self.server.rss_kb()
            # The announced 3.2 GB is never reserved: the server stays near where it was.
            self.assertLess(rss, before + 100 * 1024, (before, rss))
            if not os.environ.get("OF_SANITIZED"):
                self.assertLess(rss, 200 * 1024, (before, rss))
            print("RSS with 200 silent connections: %d kB (before %d kB)" % (rss, before),
                  file=sys.stderr)
        finally:
            for s in held:
                s.close()
        # Served again once they are gone.
        root = self.reply_root(8, attrs={})
        self.assertEqual(root.getAttribute("RequiredVersion"), "2.0.0.0")

    def test_deep_document_is_refused_before_it_is_built(self):
        body = deep_body()
        start = time.monotonic()
        reply = oc.xml_exchange(self.port, 6, raw_body=body)
        elapsed = time.monotonic() - start
        root = reply.parse(self.password)
        self.assertEqual(root.tagName, "Error")
        self.assertIn("nested", root.firstChild.data)
        # Building it took minutes; what is left is mostly the transfer of its 7 MB.
        self.assertLess(elapsed, 5.0)
        print("million-level document refused in %.2f s" % elapsed, file=sys.stderr)


class FileDescriptorTest(ServerTestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerInstance(cls.password, {"Remote": {"ReadTimeoutMs": "20000"}},
                                    fd_limit=64)
        cls.port = cls.server.port

    def test_out_of_descriptors_the_server_waits_without_spinning_and_logs_once(self):
        held = silent_connections(self.port, 80)
        try:
            time.sleep(0.5)
            cpu = self.server.cpu_seconds()
            time.sleep(3)
            used = self.server.cpu_seconds() - cpu
            self.assertLess(used, 0.5)
            print("CPU over 3 s with 80 connections under ulimit -n 64: %.2f s" % used,
                  file=sys.stderr)
        finally:
            for s in held:
                s.close()
        deadline = time.time() + 20
        root = None
        while root is None and time.time() < deadline:
            try:
                root = self.reply_root(8, attrs={})
            except (OSError, AssertionError):
                time.sleep(0.2)
        self.assertEqual(root.getAttribute("RequiredVersion"), "2.0.0.0")
        refusals = [l for l in self.server.log_lines() if "cannot accept" in l]
        self.assertEqual(len(refusals), 1, self.server.log_lines())


class SignalTest(unittest.TestCase):
    def test_sigterm_while_a_deep_document_is_read_ends_the_server_promptly(self):
        for sent_part in (1.0, 0.5):
            with self.subTest(sent_part=sent_part):
                server = ServerInstance(PASSWORD)
                body = deep_body()
                s = socket.create_connection(("127.0.0.1", server.port), timeout=10)
                try:
                    s.sendall(b"XmlMode\r\n" + oc.header(6, len(body)) +
                              body[:int(len(body) * sent_part)])
                    time.sleep(0.3)
                    start = time.monotonic()
                    server.process.send_signal(signal.SIGTERM)
                    server.process.communicate(timeout=60)
                    self.assertLess(time.monotonic() - start, 3)
                    self.assertEqual(server.process.returncode, 0)
                finally:
                    s.close()
                    server.dir.cleanup()


def time_trigger_list(server):
    lines = ["  object TTimeTrigger", "    DisplayName = 'EveryMinute'", "    Enabled = True",
             "    ProjectName = '%s'" % server.ok_project, "    EnableRemoteExecution = False",
             "    Recurrence = ttPeriod", "    Options.PeriodType = ptMinutes",
             "    Options.Period = 1", "    Exactly = False", "  end"]
    lines += ["  object THotKeyTrigger", "    DisplayName = 'Keys'", "    Enabled = True",
              "    ProjectName = '%s'" % server.ok_project, "    EnableRemoteExecution = False",
              "  end"]
    return lines


class HeadlessTimerTest(unittest.TestCase):
    def test_a_one_minute_time_trigger_fires_each_minute_without_a_display(self):
        server = ServerInstance(PASSWORD, {}, triggers=time_trigger_list, timer=1000)
        try:
            started = time.time()
            starts = []
            deadline = started + 140
            while len(starts) < 3 and time.time() < deadline:
                time.sleep(0.5)
                if os.path.exists(server.history_db()):
                    with sqlite3.connect(server.history_db()) as db:
                        starts = [r[0] for r in db.execute(
                            "SELECT h.TriggeredBy FROM History h ORDER BY h.Id")]
                        times = [r[0] for r in db.execute(
                            "SELECT h.StartTime FROM History h ORDER BY h.Id")]
            self.assertEqual(len(starts), 3, server.log_lines())
            self.assertEqual(set(starts), {"OrvaneFlow server"})
            elapsed = time.time() - started
            # The first at start (it never ran), then one each minute.
            self.assertGreater(elapsed, 119)
            self.assertLess(elapsed, 135)
            print("three firings in %.1f s: %s" % (elapsed, times), file=sys.stderr)
            self.assertTrue(any("Keys" in l and "display" in l for l in server.log_lines()),
                            server.log_lines())
        finally:
            self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
