"""The box's FTP server: pyftpdlib, rooted at the box tree, dressed as the box's ftpd.

What differs from a stock pyftpdlib: LIST answers as the box does ("total",
".", "..", hidden files, owner and group root so that the size column starts
right of position 32), names travel as raw bytes, the read-only root file
system refuses writes, every command goes to ftp.log (the password masked),
and data transfers obey the fault switches (stall, drop, rate).
"""

import errno
import itertools
import logging
import os
import re
import threading
import time
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
    from pyftpdlib.filesystems import AbstractedFS, FilesystemError
    from pyftpdlib.handlers import BufferedIteratorProducer, DTPHandler, FTPHandler, _strerror
    from pyftpdlib.ioloop import IOLoop, RetryError
    from pyftpdlib.servers import FTPServer

from . import listing

logging.getLogger("pyftpdlib").addHandler(logging.NullHandler())
logging.getLogger("pyftpdlib").propagate = False


class BoxAuthorizer(DummyAuthorizer):
    def __init__(self, box):
        super().__init__()
        self.box = box
        self.add_user(box.ftp_user, "", box.fs.root, perm="elradfmwMT")

    def validate_authentication(self, username, password, handler):
        if not self.box.check_login("ftp", username, password):
            raise AuthenticationFailed("Login incorrect.")


def make_filesystem(box):
    class BoxFtpFS(AbstractedFS):
        def _refuse_if_readonly(self, path):
            try:
                boxpath = box.fs.box_of_host(path)
            except OSError:
                return
            if box.mounts.readonly(boxpath):
                raise OSError(errno.EROFS, os.strerror(errno.EROFS))

        def open(self, filename, mode):
            if not any(c in mode for c in "wa+x"):
                return super().open(filename, mode)
            self._refuse_if_readonly(filename)
            f = super().open(filename, mode)
            try:
                boxpath = box.fs.box_of_host(filename)
            except OSError:
                return f
            return box.fs.limit(f, boxpath)

        def mkstemp(self, suffix="", prefix="", dir=None, mode="wb"):
            self._refuse_if_readonly(dir or self.root)
            return super().mkstemp(suffix, prefix, dir, mode)

        def mkdir(self, path):
            self._refuse_if_readonly(path)
            super().mkdir(path)

        def rmdir(self, path):
            self._refuse_if_readonly(path)
            super().rmdir(path)

        def remove(self, path):
            self._refuse_if_readonly(path)
            super().remove(path)

        def rename(self, src, dst):
            self._refuse_if_readonly(src)
            self._refuse_if_readonly(dst)
            super().rename(src, dst)

        def chmod(self, path, mode):
            self._refuse_if_readonly(path)
            super().chmod(path, mode)

        def utime(self, path, timeval):
            self._refuse_if_readonly(path)
            super().utime(path, timeval)

        def _line(self, name, path, now):
            st = os.lstat(path)
            target = os.readlink(path) if os.path.islink(path) else None
            line = listing.long_line(name, st, target, now) + "\r\n"
            return line.encode("utf-8", "surrogateescape")

        def format_list(self, basedir, names, ignore_err=True):
            now = time.time()
            for name in names:
                try:
                    yield self._line(name, os.path.join(basedir, name), now)
                except OSError:
                    if not ignore_err:
                        raise

        def format_directory(self, path, names):
            """The whole answer to LIST of a folder, as 'ls -la' prints it."""
            now = time.time()
            lines = []
            blocks = 0
            for name in names:
                try:
                    p = os.path.join(path, name)
                    blocks += os.lstat(p).st_blocks
                    lines.append(self._line(name, p, now))
                except OSError:
                    pass
            parent = path if os.path.realpath(path) == os.path.realpath(self.root) \
                else os.path.dirname(path.rstrip("/"))
            head = [b"total %d\r\n" % (blocks // 2), self._line(".", path, now),
                    self._line("..", parent, now)]
            return iter(head + lines)

    return BoxFtpFS


class BoxDTPHandler(DTPHandler):
    """Data channel with the transfer faults: stall, drop, rate limit."""

    def __init__(self, sock, cmd_channel):
        self._tripped = None
        self._waker = None
        super().__init__(sock, cmd_channel)

    def use_sendfile(self):
        return False

    def _faults(self):
        return self.cmd_channel.box.faults

    def _limit(self, name):
        value = self._faults().get(name)
        if value is None:
            return None
        only = self._faults().get("ftp-fault-file")
        if only and os.path.basename(getattr(self.file_obj, "name", "")) != only:
            return None
        if value.isdigit():
            return int(value)
        if self.receive:
            return 65536
        try:
            return os.fstat(self.file_obj.fileno()).st_size // 2
        except (OSError, AttributeError, ValueError):
            return 0

    def _room(self, done):
        room = None
        for name in ("ftp-stall", "ftp-drop"):
            limit = self._limit(name)
            if limit is not None:
                left = limit - done
                if left <= 0:
                    self._trip(name, done)
                    return 0
                room = left if room is None else min(room, left)
        return room

    def _trip(self, name, done):
        if self._tripped:
            return
        self._tripped = name
        self.del_channel()
        self.cmd_channel.box.log.event(
            f"ftp {self.cmd_channel.session} {name} after {done} bytes")
        if name == "ftp-drop":
            self.ioloop.call_later(0, self._drop, _errback=self.handle_error)
        else:
            self._waker = self.ioloop.call_every(0.2, self._resume_when_cleared,
                                                 _errback=self.handle_error)

    def _drop(self):
        self._resp = ("426 Connection closed; transfer aborted.", logging.getLogger().debug)
        self.close()

    def _resume_when_cleared(self):
        if self._faults().get(self._tripped) is None:
            self._tripped = None
            self._waker.cancel()
            self._wake()

    def _wake(self):
        if not self._closed and not self._tripped:
            self.add_channel(events=self.ioloop.READ if self.receive else self.ioloop.WRITE)

    def _pause(self, count):
        rate = self._faults().number("ftp-rate")
        if rate and count > 0:
            self.del_channel()
            self.ioloop.call_later(count / rate, self._wake, _errback=self.handle_error)

    def _chunk(self, size):
        rate = self._faults().number("ftp-rate")
        return min(size, max(256, int(rate // 10))) if rate else size

    def send(self, data):
        if self.file_obj is None:
            return super().send(data)
        if self._tripped:
            return 0
        data = data[:self._chunk(len(data))]
        room = self._room(self.tot_bytes_sent)
        if room is not None:
            if room == 0:
                return 0
            data = data[:room]
        sent = super().send(data)
        self._pause(sent)
        return sent

    def recv(self, buffer_size):
        if self.file_obj is None:
            return super().recv(buffer_size)
        if self._tripped:
            raise RetryError
        buffer_size = self._chunk(buffer_size)
        room = self._room(self.tot_bytes_received)
        if room is not None:
            if room == 0:
                raise RetryError
            buffer_size = min(buffer_size, room)
        chunk = super().recv(buffer_size)
        self._pause(len(chunk))
        return chunk

    def handle_error(self):
        # pyftpdlib wraps a failed write of the upload so that its reason is lost: a full
        # mount is answered with its own words, as the box's ftpd does.
        try:
            raise
        except OSError as err:
            inner = err.args[0] if err.args and isinstance(err.args[0], OSError) else err
            if inner.errno != errno.ENOSPC:
                return super().handle_error()
        except Exception:
            return super().handle_error()
        self._resp = ("426 No space left on device; transfer aborted.",
                      logging.getLogger("pyftpdlib").warning)
        self.close()

    def close(self):
        if self._waker is not None and not self._waker.cancelled:
            self._waker.cancel()
        super().close()


class BoxFTPHandler(FTPHandler):
    banner = "Korvex FTP server (1.3) ready."
    unicode_errors = "surrogateescape"
    use_sendfile = False
    auth_failed_timeout = 0.5
    dtp_handler = BoxDTPHandler
    box = None

    def __init__(self, conn, server, ioloop=None):
        self.session = f"S{self.box.next_session()}"
        super().__init__(conn, server, ioloop)

    def pre_process_command(self, line, cmd, arg):
        shown = "PASS ****" if cmd == "PASS" else line
        self.box.log.write("ftp.log", f"{self.session} {shown}")
        if self._refused_by_fault(cmd):
            return
        if cmd in ("LIST", "NLST") and arg.startswith("-"):
            # "LIST -la /hdd": the box's ls options are what it does anyway.
            arg = re.sub(r"^(-\S*\s*)+", "", arg)
            line = f"{cmd} {arg}".rstrip()
        super().pre_process_command(line, cmd, arg)

    def _named_fault(self, name, path):
        """The fault is on and names no file, or names this one."""
        value = self.box.faults.get(name)
        return value is not None and (not value or os.path.basename(path) == value)

    def ftp_STOR(self, file, mode="w"):
        if self._named_fault("ftp-disk-full", file):
            self.respond("452 No space left on device.")
            return None
        return super().ftp_STOR(file, mode)

    def ftp_RNTO(self, path):
        if self._named_fault("ftp-refuse-rename", path):
            self._rnfr = None
            self.respond("550 Rename refused.")
            return None
        return super().ftp_RNTO(path)

    def _refused_by_fault(self, cmd):
        faults = self.box.faults
        refused = (faults.get("ftp-refuse") or "").upper().replace(" ", "").split(",")
        if cmd in refused and cmd not in ("USER", "PASS", "QUIT"):
            self.respond(f"550 {cmd} refused.")
            return True
        if cmd in ("LIST", "NLST", "MLSD") and faults.get("ftp-list-fail") is not None:
            self.respond("450 Listing failed.")
            return True
        return False

    def ftp_LIST(self, path):
        try:
            if self.fs.isdir(path):
                names = sorted(self.run_as_current_user(self.fs.listdir, path))
                iterator = self.fs.format_directory(path, names)
            else:
                basedir, filename = os.path.split(path)
                self.fs.lstat(path)
                iterator = self.fs.format_list(basedir, [filename])
        except (OSError, FilesystemError) as err:
            self.respond("550 %s." % _strerror(err))
            return None
        extra = self.box.faults.get("ftp-extra-line")
        if extra:
            iterator = itertools.chain(iterator, [extra.encode("utf-8", "surrogateescape") + b"\r\n"])
        self.push_dtp_data(BufferedIteratorProducer(iterator), isproducer=True, cmd="LIST")
        return path

    def on_connect(self):
        self.box.log.event(f"ftp {self.session} open {self.remote_ip}")

    def on_disconnect(self):
        self.box.log.event(f"ftp {self.session} closed")

    def on_login(self, username):
        self.box.log.event(f"ftp {self.session} login {username}")

    def on_login_failed(self, username, password):
        self.box.log.event(f"ftp {self.session} login failed {username}")


class FtpService:
    """The listener and its loop, run on a thread of its own."""

    def __init__(self, box, address, port):
        handler = type("Handler", (BoxFTPHandler,), {})
        handler.box = box
        handler.authorizer = BoxAuthorizer(box)
        handler.abstracted_fs = make_filesystem(box)
        self.ioloop = IOLoop()
        self.server = FTPServer((address, port), handler, ioloop=self.ioloop)
        self.stopping = False
        self.thread = None

    def start(self):
        self.thread = threading.Thread(target=self._loop, daemon=True, name="ftp")
        self.thread.start()

    def _loop(self):
        # One poll at a time, so that stop() is seen within a tenth of a second; the
        # scheduler's next due time shortens the wait for the rate limiter.
        timeout = 0.1
        while not self.stopping:
            due = self.ioloop.loop(timeout, blocking=False)
            timeout = 0.1 if due is None else max(0.0, min(0.1, due))
        self.server.close_all()

    def stop(self):
        self.stopping = True
        if self.thread is not None:
            self.thread.join(5)
        else:
            self.server.close_all()
