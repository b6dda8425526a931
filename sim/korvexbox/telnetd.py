"""The box's telnetd: option negotiation, a pty-like line discipline, login and the shell.

Theory of operation, after RFC 854/855 and a Linux telnetd:

    server: IAC WILL ECHO, IAC WILL SGA, IAC DO TTYPE, IAC DO NAWS
    client: IAC DO ECHO, IAC DO SGA, IAC WILL TTYPE, IAC WILL NAWS
    server: IAC SB TTYPE SEND IAC SE
    client: IAC SB NAWS 0 80 0 25 IAC SE, IAC SB TTYPE IS "VT100" IAC SE

Options are tracked with the Q method of RFC 1143, so an option the client offers
twice is not answered twice. IAC in data is doubled both ways; CR LF and CR NUL
from the client arrive at the pty as CR, which the line discipline turns into a
line end (ICRNL). Typed bytes are echoed at once, whatever the shell is doing,
as a pty does; output gets CR LF line ends (ONLCR).
"""

import collections
import socket
import threading
import time

from .shell import ExitShell, Interrupted, SessionClosed, Shell

IAC, DONT, DO, WONT, WILL, SB, GA, EL, EC, AYT, AO, IP, BRK, DM, NOP, SE = (
    255, 254, 253, 252, 251, 250, 249, 248, 247, 246, 245, 244, 243, 242, 241, 240)
BINARY, ECHO, SGA, STATUS, TM, TTYPE, NAWS, TSPEED, LFLOW, LINEMODE, XDISPLOC, NEW_ENVIRON = (
    0, 1, 3, 5, 6, 24, 31, 32, 33, 34, 35, 39)
OPTION_NAMES = {BINARY: "BINARY", ECHO: "ECHO", SGA: "SGA", STATUS: "STATUS", TM: "TM",
                TTYPE: "TTYPE", NAWS: "NAWS", TSPEED: "TSPEED", LFLOW: "LFLOW",
                LINEMODE: "LINEMODE", XDISPLOC: "XDISPLOC", NEW_ENVIRON: "NEW-ENVIRON"}
VERB_NAMES = {WILL: "WILL", WONT: "WONT", DO: "DO", DONT: "DONT"}
TTYPE_IS, TTYPE_SEND = 0, 1
CR, LF, NUL = 13, 10, 0


def option_name(opt):
    return OPTION_NAMES.get(opt, str(opt))


class TelnetCodec:
    """The server side of the protocol: bytes from the client in, data bytes out;
    replies go out through `send`, events through the callbacks."""

    LOCAL_OK = {ECHO, SGA, BINARY}  # we agree to do these
    REMOTE_OK = {TTYPE, NAWS, BINARY, SGA}  # we let the client do these

    def __init__(self, send, note=lambda text: None, on_command=lambda cmd: None):
        self.send = send
        self.note = note
        self.on_command = on_command
        self.us = {}
        self.him = {}
        self.state = "data"
        self.verb = None
        self.sb = bytearray()
        self.last_cr = False
        self.terminal_type = None
        self.window = (80, 25)
        self.answered = threading.Event()  # the client said something about TTYPE

    def _send_option(self, verb, opt):
        self.note(f"sent {VERB_NAMES[verb]} {option_name(opt)}")
        self.send(bytes([IAC, verb, opt]))

    def start(self):
        for opt in (ECHO, SGA):
            self.us[opt] = "wantyes"
            self._send_option(WILL, opt)
        for opt in (TTYPE, NAWS):
            self.him[opt] = "wantyes"
            self._send_option(DO, opt)

    def local(self, opt):
        return self.us.get(opt, "no") in ("yes", "wantyes")

    def remote(self, opt):
        return self.him.get(opt, "no") == "yes"

    def feed(self, data):
        out = bytearray()
        for b in data:
            st = self.state
            if st == "data":
                if b == IAC:
                    self.state = "iac"
                    continue
                if self.last_cr and b in (LF, NUL) and not self.remote(BINARY):
                    self.last_cr = False
                    continue
                self.last_cr = b == CR
                out.append(b)
            elif st == "iac":
                self.state = "data"
                if b == IAC:
                    self.last_cr = False
                    out.append(IAC)
                elif b in (WILL, WONT, DO, DONT):
                    self.verb = b
                    self.state = "option"
                elif b == SB:
                    self.sb.clear()
                    self.state = "sb"
                elif b == AYT:
                    self.send(b"\r\n[Yes]\r\n")
                elif b in (IP, EC, EL, BRK):
                    self.note("recv " + {IP: "IP", EC: "EC", EL: "EL", BRK: "BRK"}[b])
                    # Hand over what came before, so the command lands in order.
                    if out:
                        self.on_command(bytes(out))
                        out.clear()
                    self.on_command(b)
            elif st == "option":
                self.state = "data"
                self._option(self.verb, b)
            elif st == "sb":
                if b == IAC:
                    self.state = "sb-iac"
                else:
                    self.sb.append(b)
            elif st == "sb-iac":
                if b == IAC:
                    self.sb.append(IAC)
                    self.state = "sb"
                else:
                    # SE ends it; anything else is a broken client: end it all the same.
                    self.state = "data"
                    self._subnegotiation(bytes(self.sb))
        return bytes(out)

    def _option(self, verb, opt):
        self.note(f"recv {VERB_NAMES[verb]} {option_name(opt)}")
        if verb in (WILL, WONT):
            state = self.him.get(opt, "no")
            if verb == WILL:
                if state == "no":
                    if opt in self.REMOTE_OK:
                        self.him[opt] = "yes"
                        self._send_option(DO, opt)
                        self._remote_enabled(opt)
                    else:
                        self._send_option(DONT, opt)
                elif state == "wantyes":
                    self.him[opt] = "yes"
                    self._remote_enabled(opt)
                elif state == "wantno":
                    self.him[opt] = "no"
            else:
                if state == "yes":
                    self.him[opt] = "no"
                    self._send_option(DONT, opt)
                elif state in ("wantyes", "wantno"):
                    self.him[opt] = "no"
                if opt == TTYPE:
                    self.answered.set()
        else:
            state = self.us.get(opt, "no")
            if verb == DO:
                if opt == TM:
                    self._send_option(WILL, TM)  # a timing mark: all before it is done
                elif state == "no":
                    if opt in self.LOCAL_OK:
                        self.us[opt] = "yes"
                        self._send_option(WILL, opt)
                    else:
                        self._send_option(WONT, opt)
                elif state == "wantyes":
                    self.us[opt] = "yes"
                elif state == "wantno":
                    self.us[opt] = "no"
            else:
                if state == "yes":
                    self.us[opt] = "no"
                    self._send_option(WONT, opt)
                elif state in ("wantyes", "wantno"):
                    self.us[opt] = "no"

    def _remote_enabled(self, opt):
        if opt == TTYPE:
            self.note("sent SB TTYPE SEND")
            self.send(bytes([IAC, SB, TTYPE, TTYPE_SEND, IAC, SE]))

    def _subnegotiation(self, data):
        if not data:
            return
        opt, body = data[0], data[1:]
        if opt == TTYPE and body[:1] == bytes([TTYPE_IS]):
            self.terminal_type = body[1:].decode("ascii", "replace")
            self.note(f"recv SB TTYPE IS {self.terminal_type}")
            self.answered.set()
        elif opt == NAWS and len(body) >= 4:
            w, h = (body[0] << 8) | body[1], (body[2] << 8) | body[3]
            self.window = (w or 80, h or 25)
            self.note(f"recv SB NAWS {w}x{h}")
        else:
            self.note(f"recv SB {option_name(opt)} {body.hex()}")


class LineDiscipline:
    """Canonical mode with ECHO, ECHOE, ICRNL and ISIG, as a pty gives a shell."""

    ERASE = (0x7F, 0x08)
    KILL, INTR, QUIT, EOF = 0x15, 0x03, 0x1C, 0x04

    def __init__(self, echo_out, on_line):
        self.echo_out = echo_out
        self.on_line = on_line
        self.echo = True
        self.buf = bytearray()
        self.items = collections.deque()
        self.cond = threading.Condition()
        self.closed = False
        self.intr = False

    def feed(self, data):
        echo = bytearray()
        with self.cond:
            for b in data:
                if b == CR:
                    b = LF
                if b == LF:
                    line = bytes(self.buf) + b"\n"
                    self.buf.clear()
                    echo += b"\n"
                    self.items.append(("line", line))
                    self.on_line(line)
                elif b in self.ERASE:
                    if self.buf:
                        # One character, however many bytes it took.
                        del self.buf[-1]
                        while self.buf and (self.buf[-1] & 0xC0) == 0x80:
                            del self.buf[-1]
                        echo += b"\b \b"
                elif b == self.KILL:
                    echo += b"\b \b" * len(self.buf.decode("utf-8", "replace"))
                    self.buf.clear()
                elif b in (self.INTR, self.QUIT):
                    self._interrupt_locked()
                    echo += b"^C" if b == self.INTR else b"^\\"
                elif b == self.EOF:
                    if self.buf:
                        self.items.append(("line", bytes(self.buf)))
                        self.buf.clear()
                    else:
                        self.items.append(("eof", None))
                else:
                    self.buf.append(b)
                    if b < 0x20 and b not in (0x09,):
                        echo += b"^" + bytes([b + 0x40])
                        continue
                    echo.append(b)
            # The echo goes out before a reader can take the line: on a pty the typed
            # line never shows after the output of its command.
            if echo and self.echo:
                self.echo_out(bytes(echo))
            self.cond.notify_all()

    def _interrupt_locked(self):
        self.buf.clear()
        self.items.clear()  # typed-ahead lines go with it, as on a tty
        self.items.append(("intr", None))
        self.intr = True

    def interrupt(self):
        with self.cond:
            self._interrupt_locked()
            if self.echo:
                self.echo_out(b"^C")
            self.cond.notify_all()

    def erase_char(self):
        self.feed(b"\x7f")

    def erase_line(self):
        self.feed(b"\x15")

    def clear_interrupt(self):
        with self.cond:
            self.intr = False
            self.items = collections.deque(i for i in self.items if i[0] != "intr")

    def read(self):
        """('line', bytes), ('eof', None) or ('intr', None); SessionClosed when gone."""
        with self.cond:
            while not self.items:
                if self.closed:
                    raise SessionClosed()
                self.cond.wait(0.2)
            return self.items.popleft()

    def close(self):
        with self.cond:
            self.closed = True
            self.cond.notify_all()


class TelnetSession:
    def __init__(self, box, sock, peer, number):
        self.box = box
        self.sock = sock
        self.peer = peer
        self.name = f"S{number}"
        self.send_lock = threading.Lock()
        self.secret = False
        self._closed = threading.Event()
        self.codec = TelnetCodec(self._send_raw, self._note, self._command)
        self.ld = LineDiscipline(self.write_echo, self._line_received)

    # --- output

    def _send_raw(self, data):
        try:
            with self.send_lock:
                self.sock.sendall(data)
        except OSError:
            self._closed.set()
            self.ld.close()

    def _encode(self, data):
        data = data.replace(b"\n", b"\r\n").replace(b"\xff", b"\xff\xff")
        if not self.codec.local(BINARY):
            # A CR that does not start a line end goes out as CR NUL.
            data = data.replace(b"\r", b"\r\0").replace(b"\r\0\n", b"\r\n")
        return data

    def write(self, data):
        if self._closed.is_set():
            raise SessionClosed()
        self._send_raw(self._encode(data))
        if self._closed.is_set():
            raise SessionClosed()

    def write_echo(self, data):
        if not self._closed.is_set():
            self._send_raw(self._encode(data))

    # --- what the shell needs of its terminal

    def read_line(self):
        kind, line = self.ld.read()
        if kind == "intr":
            raise Interrupted()
        if kind == "eof":
            return None
        return line

    def interrupted(self):
        return self.ld.intr

    def closed(self):
        return self._closed.is_set()

    def columns(self):
        return self.codec.window[0]

    # --- events

    def _note(self, text):
        self.box.log.write("telnet-options.log", f"{self.name} {text}")

    def _line_received(self, line):
        text = b"********" if self.secret else line.rstrip(b"\n")
        self.box.log.write("telnet.log", self.name.encode() + b" " + text)

    def _command(self, cmd):
        if isinstance(cmd, bytes):
            self.ld.feed(cmd)
        elif cmd in (IP, BRK):
            self.ld.interrupt()
        elif cmd == EC:
            self.ld.erase_char()
        elif cmd == EL:
            self.ld.erase_line()

    # --- life

    def close(self):
        self._closed.set()
        self.ld.close()
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def _reader(self):
        try:
            while not self._closed.is_set():
                data = self.sock.recv(4096)
                if not data:
                    break
                text = self.codec.feed(data)
                if text:
                    self.ld.echo = self.codec.local(ECHO) and not self.secret
                    self.ld.feed(text)
        except OSError:
            pass
        finally:
            self._closed.set()
            self.ld.close()

    def run(self):
        self.box.log.event(f"telnet {self.name} open {self.peer}")
        reader = threading.Thread(target=self._reader, daemon=True, name=f"telnet-{self.name}")
        try:
            self.codec.start()
            reader.start()
            # A Linux telnetd waits a moment for the terminal type before it starts login.
            self.codec.answered.wait(0.3)
            user = self.login()
            if user:
                self.shell_loop(user)
        except (SessionClosed, OSError):
            pass
        finally:
            self.close()
            try:
                self.sock.close()
            except OSError:
                pass
            self.box.log.event(f"telnet {self.name} closed")

    def login(self):
        self.write(b"\nKorvex Linux 1.3 (2.4.31-korvex)\n\n")
        for _ in range(3):
            self.write(b"korvex login: ")
            name = self.read_line_plain()
            if name is None:
                return None
            name = name.strip()
            user = name.decode("utf-8", "surrogateescape")
            password = ""
            # As login(1): no question for a user whose password is empty.
            if user != self.box.telnet_user or self.box.telnet_password:
                # Echo off before the prompt goes out: the answer may come at once.
                self.secret = True
                self.ld.echo = False
                self.write(b"Password: ")
                try:
                    answer = self.read_line_plain()
                finally:
                    self.secret = False
                    self.ld.echo = self.codec.local(ECHO)
                if answer is None:
                    return None
                self.write(b"\n")
                password = answer.rstrip(b"\r\n").decode("utf-8", "surrogateescape")
            if self.box.check_login("telnet", user, password):
                self.box.log.event(f"telnet {self.name} login {user}")
                return user
            self.box.log.event(f"telnet {self.name} login failed {user}")
            time.sleep(self.box.login_delay)
            self.write(b"Login incorrect\n")
        return None

    def read_line_plain(self):
        while True:
            try:
                return self.read_line()
            except Interrupted:
                self.ld.clear_interrupt()
                self.write(b"\n")
                return b""

    def shell_loop(self, user):
        shell = Shell(self.box, self, user)
        self.write(b"\n\nKorvex receiver - enter 'help' for a list of commands.\n\n")
        while True:
            self.write(shell.prompt().encode("utf-8", "surrogateescape"))
            try:
                line = self.read_line()
            except Interrupted:
                self.ld.clear_interrupt()
                self.write(b"\n")
                continue
            if line is None:
                self.write(b"\n")
                return
            if not line.strip():
                continue
            try:
                shell.run_line(line)
            except Interrupted:
                self.write(b"\n")
                shell.status = 130
            except ExitShell:
                return
            finally:
                self.ld.clear_interrupt()


class TelnetServer:
    def __init__(self, box, address, port):
        self.box = box
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            self.sock.bind((address, port))
        except OSError:
            self.sock.close()
            raise
        self.sock.listen(16)
        self.sessions = set()
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._accept, daemon=True, name="telnet-accept")

    def start(self):
        self.thread.start()

    def _accept(self):
        while True:
            try:
                conn, peer = self.sock.accept()
            except OSError:
                return
            with self.lock:
                session = TelnetSession(self.box, conn, peer[0], self.box.next_session())
                self.sessions.add(session)
            threading.Thread(target=self._run, args=(session,), daemon=True,
                             name=f"telnet-{session.name}").start()

    def _run(self, session):
        try:
            session.run()
        finally:
            with self.lock:
                self.sessions.discard(session)

    def stop(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        with self.lock:
            sessions = list(self.sessions)
        for s in sessions:
            s.close()
        self.thread.join(2)
