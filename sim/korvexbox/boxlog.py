"""Log files that tests read while the box runs, and the fault switches they flip.

Every log line is written and flushed at once, as raw bytes: box texts are in the
box's two-byte form and must reach the reader unchanged.
"""

import os
import threading

LOG_FILES = ("box.log", "telnet.log", "telnet-options.log", "ftp.log", "http.log")

# name -> description; a value after "=" is optional unless said otherwise.
FAULTS = {
    "telnet-refuse-login": "every Telnet login gets 'Login incorrect'",
    "telnet-hang": "command lines (containing VALUE, if given) never finish until Ctrl-C",
    "ftp-refuse-login": "every FTP login gets 530",
    "ftp-stall": "file transfers stop moving after VALUE bytes (default: half the file)",
    "ftp-drop": "file transfers are cut after VALUE bytes (default: half the file)",
    "ftp-rate": "file transfers run at VALUE bytes per second at most (value needed)",
    "http-500": "every HTTP request is answered 500 Internal Server Error",
    "http-silent": "HTTP requests are read and logged but never answered",
    "http-delay": "HTTP answers come VALUE milliseconds late (value needed)",
    "reboot-no-return": "after reboot the box stays off until SIGUSR1",
    "nfs-refuse": "NFS mounts fail: the server refuses the mount request",
    "tftp-stop": "the box's tftp stops answering after VALUE blocks",
    "ftp-fault-file": "ftp-stall and ftp-drop hit only transfers of the file named VALUE",
    "ftp-disk-full": "STOR (of the file named VALUE, if given) is answered 452",
    "ftp-refuse-rename": "RNTO (to the name VALUE, if given) is answered 550",
    "ftp-extra-line": "every LIST ends with the line VALUE",
    "ftp-refuse": "FTP commands named in VALUE (comma-separated: RNTO,DELE,...) get 550",
    "ftp-list-fail": "every FTP listing (LIST, NLST) gets 450",
    "disk-full": "writes to the box's files (shell and FTP; on the mount point VALUE only, "
                 "if given) fail with 'No space left on device'",
}


def as_bytes(text):
    if isinstance(text, bytes):
        return text
    return text.encode("utf-8", "surrogateescape")


class LogFolder:
    def __init__(self, path):
        self.path = path
        self._lock = threading.Lock()
        os.makedirs(path, exist_ok=True)
        for name in LOG_FILES + ("ready", "error"):
            try:
                os.remove(os.path.join(path, name))
            except FileNotFoundError:
                pass
        # A log folder used again starts empty: tests read it from the top.
        self._files = {name: open(os.path.join(path, name), "wb") for name in LOG_FILES}

    def write(self, name, line):
        data = as_bytes(line).replace(b"\n", b"\\n") + b"\n"
        with self._lock:
            f = self._files[name]
            f.write(data)
            f.flush()

    def write_block(self, name, lines):
        data = b"".join(as_bytes(line) + b"\n" for line in lines)
        with self._lock:
            f = self._files[name]
            f.write(data)
            f.flush()

    def event(self, text):
        self.write("box.log", text)

    def put_file(self, name, text):
        """Replaces a small state file (ready, error) in one step."""
        target = os.path.join(self.path, name)
        tmp = target + ".tmp"
        with open(tmp, "wb") as f:
            f.write(as_bytes(text))
        os.replace(tmp, target)

    def drop_file(self, name):
        try:
            os.remove(os.path.join(self.path, name))
        except FileNotFoundError:
            pass

    def close(self):
        with self._lock:
            for f in self._files.values():
                f.close()


def parse_faults(text):
    """'name' or 'name=value' per line, '#' comments; returns ({name: value}, [unknown names])."""
    active, unknown = {}, []
    for raw in text.splitlines():
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        name, _, value = line.partition("=")
        name, value = name.strip(), value.strip()
        if name in FAULTS:
            active[name] = value
        else:
            unknown.append(name)
    return active, unknown


class Faults:
    """The file <log>/faults is the one switch board: written from the start options,
    then edited by tests. It is looked at on every check, so a change counts at once."""

    def __init__(self, path, log):
        self.path = path
        self.log = log
        self._lock = threading.Lock()
        self._stamp = None
        self._active = {}

    def write(self, active):
        tmp = self.path + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            for name, value in active.items():
                f.write(f"{name}={value}\n" if value else f"{name}\n")
        os.replace(tmp, self.path)

    def _refresh(self):
        try:
            st = os.stat(self.path)
            stamp = (st.st_ino, st.st_mtime_ns, st.st_size)
        except FileNotFoundError:
            stamp = None
        if stamp == self._stamp:
            return
        self._stamp = stamp
        text = ""
        if stamp is not None:
            try:
                with open(self.path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
            except FileNotFoundError:
                pass
        active, unknown = parse_faults(text)
        for name in unknown:
            self.log.event(f"faults: unknown fault {name}")
        if active != self._active:
            self.log.event("faults: " + (" ".join(sorted(active)) or "none"))
        self._active = active

    def get(self, name):
        """None when off, else the value ('' when none was given)."""
        with self._lock:
            self._refresh()
            return self._active.get(name)

    def number(self, name, default=None):
        value = self.get(name)
        if value is None:
            return None
        try:
            return float(value) if value else default
        except ValueError:
            return default
