"""Test helpers: start the simulated box on an address of its own, and a Telnet client
that negotiates as a real one does (it answers the server's offers and sends its
terminal type and window size)."""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("KVX_SOURCE_DIR", os.path.normpath(os.path.join(HERE, "..", "..")))
SIM = os.path.join(SOURCE, "sim", "korvex-box")
sys_path_sim = os.path.join(SOURCE, "sim")

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA, TTYPE, NAWS = 1, 3, 24, 31

_counter = 0


def next_address():
    """127.X.Y.Z from the process id, away from 127.0.0.x (kept for demos)."""
    global _counter
    _counter += 1
    pid = os.getpid()
    return "127.%d.%d.%d" % (100 + (pid >> 8) % 100, pid % 256, 10 + (_counter * 7) % 240)


class Sim:
    def __init__(self, *args, tree=None, faults=(), launcher=()):
        """`launcher`: a command that starts the box program given as its first argument."""
        self.tmp = tempfile.mkdtemp(prefix="simtest-")
        self.root = os.path.join(self.tmp, "root")
        self.log = os.path.join(self.tmp, "log")
        if tree is not None:
            shutil.copytree(tree, self.root, symlinks=True)
        self.args = list(args)
        for f in faults:
            self.args += ["--fault", f]
        self.launcher = list(launcher)
        self.proc = None
        self.address = None

    def start(self):
        for _ in range(8):
            self.address = next_address()
            cmd = self.launcher + [SIM, "--address", self.address, "--root", self.root,
                                   "--log", self.log, "--exit-with-parent"]
            if not os.path.exists(self.root):
                cmd.append("--demo-tree")
            self.proc = subprocess.Popen(cmd + self.args, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.PIPE)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                if os.path.exists(os.path.join(self.log, "ready")):
                    return self
                if self.proc.poll() is not None:
                    break
                time.sleep(0.02)
            code = self.proc.poll()
            err = self.proc.stderr.read().decode() if code is not None else ""
            if code == 3:
                if os.path.exists(self.root) and "--demo-tree" in cmd:
                    shutil.rmtree(self.root)
                continue
            self.stop()
            raise RuntimeError(f"sim did not get ready (exit {code}): {err}")
        raise RuntimeError("no free address for the sim")

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc is not None:
            self.proc.stderr.close()

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.cleanup()

    def host(self, boxpath):
        return os.path.join(self.root, boxpath.lstrip("/"))

    def read_log(self, name):
        with open(os.path.join(self.log, name), "rb") as f:
            return f.read()

    def wait_log(self, name, text, timeout=5.0):
        text = text.encode() if isinstance(text, str) else text
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.read_log(name):
                return True
            time.sleep(0.05)
        return False

    def set_faults(self, *faults):
        path = os.path.join(self.log, "faults")
        with open(path + ".new", "w") as f:
            f.write("".join(x + "\n" for x in faults))
        os.replace(path + ".new", path)

    def url(self, scheme, path="/"):
        return f"{scheme}://{self.address}{path}"


def curl(*args, timeout=20):
    """Runs curl; returns (exit code, stdout bytes, stderr text)."""
    p = subprocess.run(["curl", "-sS", "--max-time", str(timeout)] + list(args),
                       capture_output=True, timeout=timeout + 10)
    return p.returncode, p.stdout, p.stderr.decode(errors="replace")


class TelnetClient:
    def __init__(self, address, port=23, ttype=b"VT100"):
        self.sock = socket.create_connection((address, port), timeout=5)
        self.ttype = ttype
        self.data = bytearray()  # everything after option processing
        self.received_options = []  # (verb, option) the server sent
        self.subnegotiations = []
        self._pending = bytearray()

    def _feed(self, chunk):
        buf = self._pending + chunk
        self._pending = bytearray()
        i = 0
        while i < len(buf):
            b = buf[i]
            if b != IAC:
                self.data.append(b)
                i += 1
                continue
            if i + 1 >= len(buf):
                self._pending = buf[i:]
                return
            cmd = buf[i + 1]
            if cmd == IAC:
                self.data.append(IAC)
                i += 2
            elif cmd in (WILL, WONT, DO, DONT):
                if i + 2 >= len(buf):
                    self._pending = buf[i:]
                    return
                self._option(cmd, buf[i + 2])
                i += 3
            elif cmd == SB:
                end = buf.find(bytes([IAC, SE]), i)
                if end < 0:
                    self._pending = buf[i:]
                    return
                self.subnegotiations.append(bytes(buf[i + 2:end]))
                if buf[i + 2:i + 4] == bytes([TTYPE, 1]):
                    self.sock.sendall(bytes([IAC, SB, TTYPE, 0]) + self.ttype + bytes([IAC, SE]))
                i = end + 2
            else:
                i += 2

    def _option(self, verb, opt):
        self.received_options.append((verb, opt))
        if verb == WILL:
            self.sock.sendall(bytes([IAC, DO if opt in (ECHO, SGA) else DONT, opt]))
        elif verb == DO:
            if opt in (TTYPE, NAWS):
                self.sock.sendall(bytes([IAC, WILL, opt]))
                if opt == NAWS:
                    self.sock.sendall(bytes([IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE]))
            else:
                self.sock.sendall(bytes([IAC, WONT, opt]))

    def read_some(self, timeout=0.2):
        self.sock.settimeout(timeout)
        try:
            chunk = self.sock.recv(65536)
        except socket.timeout:
            return True
        if not chunk:
            return False
        self._feed(chunk)
        return True

    def expect(self, text, timeout=5.0, start=0):
        """Waits until `text` appears in the data from `start`; returns its end position."""
        text = text.encode() if isinstance(text, str) else text
        deadline = time.monotonic() + timeout
        while True:
            pos = self.data.find(text, start)
            if pos >= 0:
                return pos + len(text)
            if time.monotonic() > deadline:
                raise AssertionError(f"no {text!r} in {bytes(self.data[-400:])!r}")
            if not self.read_some(0.1):
                pos = self.data.find(text, start)
                if pos >= 0:
                    return pos + len(text)
                raise AssertionError(f"closed before {text!r}: {bytes(self.data[-400:])!r}")

    def send(self, data):
        self.sock.sendall(data.encode() if isinstance(data, str) else data)

    def login(self, user="root", password="plover"):
        self.expect("korvex login: ")
        self.send(user + "\r\n")
        self.expect("Password: ")
        self.send(password + "\r\n")
        end = self.expect(user + "@ ")
        self.wait_prompt(end - len(user + "@ "))
        return end

    def wait_prompt(self, start, timeout=5.0):
        """The shell's next prompt after `start`. A line typed before it appears is echoed
        at once, before the prompt, as by a pty; so tests wait for it between commands."""
        return self.expect("> ", timeout, self.expect("@ korvex:", timeout, start))

    def run(self, command, timeout=10.0, prompt=True):
        """Sends a line as KVX does and returns the output between the echo and the marker."""
        start = len(self.data)
        command = command.encode() if isinstance(command, str) else command
        self.send(command + b'; echo ">>> DONE <<<";\n')
        echo_end = self.expect('">>> DONE <<<";\r\n', timeout, start)
        end = self.expect(">>> DONE <<<\r\n", timeout, echo_end)
        if prompt:
            self.wait_prompt(end)
        return bytes(self.data[echo_end:end - len(">>> DONE <<<\r\n")])

    def alive_until_closed(self, timeout=5.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.read_some(0.1):
                return False
        return True

    def close(self):
        self.sock.close()
