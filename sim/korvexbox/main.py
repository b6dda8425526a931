"""Start-up, power states and shut-down of the simulated box.

    off --start--> up --reboot--> down (a few seconds) --> up
                    |--shutdown / halt--> off --SIGUSR1--> up

While down or off, nothing listens on the box's address: connections are refused,
as from a box that is booting or switched off. SIGTERM and SIGINT end the program;
every session is closed and the tree is left as the box had it (devices that
were unmounted at that moment get their files back at their usual place).
"""

import argparse
import errno
import ipaddress
import os
import shutil
import signal
import sys
import tempfile
import threading
import time

from . import boxtext, demotree, settingsfiles, toolsfixtures
from .boxfs import BoxFS
from .boxlog import FAULTS, Faults, LogFolder, parse_faults
from .ftpd import FtpService
from .httpd import HttpService
from .mounts import MountTable
from .telnetd import TelnetServer

EXIT_USAGE = 2
EXIT_ADDRESS_IN_USE = 3


class PortInUse(Exception):
    pass


class Box:
    def __init__(self, opts, root, log, state_dir):
        self.opts = opts
        self.address = opts.address
        self.log = log
        self.faults = Faults(os.path.join(log.path, "faults"), log)
        self.fs = BoxFS(root)
        self.mounts = MountTable(self.fs, state_dir, log, opts.writable_root)
        self.fs.room = self.room_for
        self.ftp_user = opts.ftp_user or opts.user
        self.ftp_password = opts.ftp_password if opts.ftp_password is not None else opts.password
        self.telnet_user = opts.telnet_user or opts.user
        self.telnet_password = (opts.telnet_password if opts.telnet_password is not None
                                else opts.password)
        self.http_auth = opts.http_auth
        self.login_delay = 0.5
        self.boot_time = time.monotonic()
        self.standby = False
        self.last_message = None
        self.recordings = []
        self.state = "off"
        self.services = []
        self.stop_event = threading.Event()
        self.lock = threading.RLock()
        self._sessions = 0
        self._session_lock = threading.Lock()

    # --- used by the servers

    def next_session(self):
        with self._session_lock:
            self._sessions += 1
            return self._sessions

    def check_login(self, protocol, user, password):
        if self.faults.get(f"{protocol}-refuse-login") is not None:
            return False
        if protocol == "telnet":
            return user == self.telnet_user and password == self.telnet_password
        return user == self.ftp_user and password == self.ftp_password

    def room_for(self, boxpath):
        """Bytes a write may still put on the mount of `boxpath` (None: no limit); the
        disk-full fault (of one mount point, when given) leaves none."""
        full = self.faults.get("disk-full")
        if full is not None:
            m = self.mounts.mount_of(boxpath)
            if not full or (m is not None and m.point == (full.rstrip("/") or "/")):
                return 0
        return self.mounts.room(boxpath)

    def show_message(self, text):
        self.last_message = text
        self.log.event(b"http message " + text)

    def recordings_folder(self):
        """The folder the box records into: recording_path of its configuration."""
        for line in boxtext.read_bytes(self.fs, "/var/tuxbox/config/enigma/config").splitlines():
            if line.startswith(b"recording_path="):
                folder = line[15:].strip().rstrip(b"/")
                if folder.startswith(b"/"):
                    return folder.decode("utf-8", "surrogateescape")
        return "/hdd/movie"

    def reload_recordings(self):
        folder = self.recordings_folder()
        data = boxtext.read_bytes(self.fs, folder + "/recordings.epl")
        self.recordings = boxtext.parse_recordings(data)
        # Movies of the index whose file is not there: what a broken save leaves behind.
        self.recordings_missing = sum(1 for movie in self.recordings
                                      if not self._recording_exists(movie["path"]))
        return len(self.recordings)

    def _recording_exists(self, path):
        if self.fs.exists(path):
            return True
        try:  # a stray Latin-1 byte of the name: back to the bytes the file system has
            raw = path.encode("latin-1")
        except UnicodeEncodeError:
            return False
        return self.fs.exists(raw.decode("utf-8", "surrogateescape"))

    # --- power

    def _start_services(self):
        started = []
        try:
            for make, port in ((TelnetServer, self.opts.telnet_port),
                               (FtpService, self.opts.ftp_port),
                               (HttpService, self.opts.http_port)):
                try:
                    service = make(self, self.address, port)
                except OSError as e:
                    if e.errno == errno.EADDRINUSE:
                        raise PortInUse(f"{self.address} port {port} is in use") from e
                    raise
                started.append(service)
            for service in started:
                service.start()
        except BaseException:
            for service in started:
                service.stop()
            raise
        self.services = started

    def _stop_services(self):
        # Telnet last: once its sessions are closed, nothing else answers any more.
        services, self.services = self.services, []
        for service in reversed(services):
            service.stop()

    def power_up(self, first=False):
        with self.lock:
            if first:
                self.mounts.boot()
            self._start_services()
            self.state = "up"
            self.boot_time = time.monotonic()
            self.standby = False
            self.reload_recordings()
            self.log.put_file("ready", f"pid {os.getpid()}\naddress {self.address}\n"
                                       f"root {self.fs.root}\n")
            self.log.event("up")
            if not first:
                self.log.event(settingsfiles.summary(self.fs.root))

    def _go_down(self, why):
        with self.lock:
            if self.state != "up":
                return False
            self.state = "down"
        # A moment for the rest of the typed line (the end marker) to reach the client.
        self.stop_event.wait(0.3)
        with self.lock:
            self.log.event(why)
            self.log.drop_file("ready")
            self._stop_services()
            self.mounts.reset()
            self._clear_ramdisk()
        return True

    def _clear_ramdisk(self):
        tmp = self.fs.host("/tmp")
        if os.path.isdir(tmp):
            for name in os.listdir(tmp):
                p = os.path.join(tmp, name)
                if os.path.isdir(p) and not os.path.islink(p):
                    shutil.rmtree(p, ignore_errors=True)
                else:
                    os.remove(p)

    def request_reboot(self):
        threading.Thread(target=self._reboot, daemon=True, name="reboot").start()

    def _reboot(self):
        if not self._go_down("reboot"):
            return
        if self.faults.get("reboot-no-return") is not None:
            self._switched_off()
            return
        if self.stop_event.wait(self.opts.reboot_delay):
            return
        self._come_back()

    def _come_back(self):
        while not self.stop_event.is_set():
            try:
                self.power_up()
                return
            except PortInUse as e:
                self.log.event(f"waiting: {e}")
                self.stop_event.wait(0.5)

    def _switched_off(self):
        with self.lock:
            self.state = "off"
            self.log.event("off")

    def request_power_off(self):
        def run():
            if self._go_down("shutdown"):
                self._switched_off()

        threading.Thread(target=run, daemon=True, name="shutdown").start()

    def power_button(self):
        with self.lock:
            if self.state != "off":
                return
        self._come_back()

    def stop(self):
        self.stop_event.set()
        with self.lock:
            self._stop_services()
            self.state = "off"
            self.mounts.restore_tree()
            self.log.drop_file("ready")
            self.log.event("stopped")


def loopback(text):
    try:
        ip = ipaddress.IPv4Address(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text} is not an IPv4 address")
    if not ip.is_loopback:
        raise argparse.ArgumentTypeError(f"{text} is not a loopback address (127.x.y.z)")
    return text


def fault_option(text):
    active, unknown = parse_faults(text)
    if unknown or not active:
        raise argparse.ArgumentTypeError(
            f"unknown fault '{text}'; known: {', '.join(sorted(FAULTS))}")
    return active


def mtd_count(text):
    if not text.isdigit() or not 1 <= int(text) <= 16:
        raise argparse.ArgumentTypeError(f"{text} is not a partition count from 1 to 16")
    return int(text)


def parse_args(argv):
    p = argparse.ArgumentParser(
        prog="korvex-box",
        description="Simulated Korvex receiver: Telnet (23), FTP (21) and HTTP (80) on one "
                    "loopback address, working on a box file tree.")
    p.add_argument("--address", type=loopback, default="127.0.0.2",
                   help="loopback address to serve on (default 127.0.0.2)")
    p.add_argument("--root", help="box tree to serve (default: a fresh temporary demo tree)")
    p.add_argument("--demo-tree", action="store_true",
                   help="write the demo tree into --root first (it must be empty or absent)")
    p.add_argument("--log", help="log folder (default: beside the temporary tree)")
    p.add_argument("--user", default="root", help="login name for Telnet and FTP (root)")
    p.add_argument("--password", default="plover", help="password for Telnet and FTP (plover)")
    p.add_argument("--telnet-user")
    p.add_argument("--telnet-password")
    p.add_argument("--ftp-user")
    p.add_argument("--ftp-password")
    p.add_argument("--http-auth", action="store_true",
                   help="require HTTP Basic authorization with the FTP login")
    p.add_argument("--reboot-delay", type=float, default=5.0,
                   help="seconds the box stays down on reboot (5)")
    p.add_argument("--fault", type=fault_option, action="append", default=[],
                   metavar="NAME[=VALUE]", help="switch a fault on from the start (repeatable)")
    p.add_argument("--settings-quirks", action="store_true",
                   help="with the demo tree: settings files with every quirk of real boxes")
    p.add_argument("--mtd-count", type=mtd_count, metavar="N",
                   help="with the demo tree: /proc/mtd lists N flash partitions (1-16; 5)")
    p.add_argument("--addon-fixtures", action="store_true",
                   help="with the demo tree: plug-ins tet and mytet, a name with a blank, a "
                        "linked .cfg, a .cfg without .so and one with a very long line")
    p.add_argument("--writable-root", action="store_true",
                   help="let the root file system be written (the box's is read-only)")
    p.add_argument("--telnet-port", type=int, default=23)
    p.add_argument("--ftp-port", type=int, default=21)
    p.add_argument("--http-port", type=int, default=80)
    p.add_argument("--keep", action="store_true",
                   help="keep the temporary tree and logs at exit")
    p.add_argument("--exit-with-parent", action="store_true",
                   help="stop when the program that started it is gone (for test fixtures)")
    return p.parse_args(argv)


def main(argv=None):
    opts = parse_args(sys.argv[1:] if argv is None else argv)
    opts.root = os.path.abspath(opts.root) if opts.root else None
    opts.log = os.path.abspath(opts.log) if opts.log else None
    # The FTP server changes the process's folder for a moment at every CWD; nothing
    # else here depends on it.
    os.chdir("/")
    temp = None
    if opts.root is None or opts.log is None:
        temp = tempfile.mkdtemp(prefix="korvex-box-")
    root = opts.root or os.path.join(temp, "root")
    try:
        if opts.root is None or opts.demo_tree:
            demotree.write_demo_tree(root)
            if opts.settings_quirks:
                settingsfiles.write_quirks(root)
            if opts.mtd_count is not None:
                toolsfixtures.set_mtd_count(root, opts.mtd_count)
            if opts.addon_fixtures:
                toolsfixtures.write_addon_fixtures(root)
        elif not os.path.isdir(root):
            print(f"korvex-box: {root} is not a folder", file=sys.stderr)
            return EXIT_USAGE
    except ValueError as e:
        print(f"korvex-box: {e}", file=sys.stderr)
        return EXIT_USAGE
    log = LogFolder(opts.log or os.path.join(temp, "log"))
    state_dir = tempfile.mkdtemp(prefix="korvex-box-state-",
                                 dir=temp or os.path.dirname(os.path.abspath(root)))
    box = Box(opts, root, log, state_dir)
    faults = {}
    for f in opts.fault:
        faults.update(f)
    box.faults.write(faults)

    wake = threading.Event()
    power_button = threading.Event()

    def on_stop(signum, frame):
        box.stop_event.set()
        wake.set()

    def on_power(signum, frame):
        power_button.set()
        wake.set()

    signal.signal(signal.SIGTERM, on_stop)
    signal.signal(signal.SIGINT, on_stop)
    signal.signal(signal.SIGHUP, on_stop)
    parent = os.getppid()
    signal.signal(signal.SIGUSR1, on_power)
    status = 0
    try:
        box.power_up(first=True)
        print(f"korvex-box: {opts.address} (telnet {opts.telnet_port}, ftp {opts.ftp_port}, "
              f"http {opts.http_port}), tree {box.fs.root}, logs {log.path}", flush=True)
        while not box.stop_event.is_set():
            wake.wait(0.2)
            wake.clear()
            if opts.exit_with_parent and os.getppid() != parent:
                # The test that started us crashed: do not hold its address forever.
                box.stop_event.set()
            if power_button.is_set():
                power_button.clear()
                threading.Thread(target=box.power_button, daemon=True).start()
    except PortInUse as e:
        log.put_file("error", f"address in use: {e}\n")
        print(f"korvex-box: {e}", file=sys.stderr)
        status = EXIT_ADDRESS_IN_USE
    except OSError as e:
        log.put_file("error", f"{e}\n")
        print(f"korvex-box: {e}", file=sys.stderr)
        status = EXIT_USAGE
    finally:
        box.stop()
        log.close()
        shutil.rmtree(state_dir, ignore_errors=True)
        if temp and not opts.keep:
            shutil.rmtree(temp, ignore_errors=True)
    return status
