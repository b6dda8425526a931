"""The box's shell, interpreted here: nothing typed on the box ever reaches a shell of
this machine. Every command works on the box tree through BoxFS, so each path
is confined to it; mount, format and reboot only change the simulated box.

It understands what KVX and its users type: lists with ; && ||, pipes, the
redirections > >> < 2> 2>&1, quotes, $VAR, * and ? patterns, and about sixty
commands with the messages of a small embedded Linux.
"""

import errno
import gzip
import hashlib
import io
import os
import posixpath
import re
import shutil
import stat
import tarfile
import threading
import time
import zlib

from . import listing
from . import tftpclient
from .mounts import MountError


class Interrupted(Exception):
    """Ctrl-C (or Telnet IP) while a command runs."""


class SessionClosed(Exception):
    pass


class ExitShell(Exception):
    pass


class ParseError(Exception):
    pass


def enc(text):
    return text.encode("utf-8", "surrogateescape") if isinstance(text, str) else text


def dec(data):
    return data.decode("utf-8", "surrogateescape") if isinstance(data, bytes) else data


# --- parsing -----------------------------------------------------------------

OPERATORS = ["&&", "||", ">>", ">&", ";", "&", "|", ">", "<"]


class Word:
    """Pieces of one word: (kind, text), kind 'lit' (unquoted), 'sq' or 'dq'."""

    def __init__(self):
        self.parts = []

    def add(self, kind, text):
        if self.parts and self.parts[-1][0] == kind and kind == "lit":
            self.parts[-1] = (kind, self.parts[-1][1] + text)
        else:
            self.parts.append((kind, text))

    def raw(self):
        return "".join(t for _, t in self.parts)

    def is_plain_number(self):
        return len(self.parts) == 1 and self.parts[0][0] == "lit" and self.parts[0][1].isdigit()


def tokenize(line):
    tokens = []
    word = None
    i, n = 0, len(line)

    def flush():
        nonlocal word
        if word is not None:
            tokens.append(("word", word))
            word = None

    while i < n:
        c = line[i]
        if c in " \t\r\n":
            flush()
            i += 1
        elif c == "#" and word is None:
            break
        elif c == "'":
            j = line.find("'", i + 1)
            if j < 0:
                raise ParseError("unterminated '")
            word = word or Word()
            word.add("sq", line[i + 1:j])
            i = j + 1
        elif c == '"':
            j = i + 1
            text = []
            while j < n and line[j] != '"':
                if line[j] == "\\" and j + 1 < n and line[j + 1] in '$`"\\':
                    text.append("\\" + line[j + 1] if line[j + 1] == "$" else line[j + 1])
                    j += 2
                else:
                    text.append(line[j])
                    j += 1
            if j >= n:
                raise ParseError('unterminated "')
            word = word or Word()
            word.add("dq", "".join(text))
            i = j + 1
        elif c == "\\":
            word = word or Word()
            if i + 1 < n:
                word.add("sq", line[i + 1])
            i += 2
        elif c in ";&|<>":
            fd = None
            if c in "<>" and word is not None and word.is_plain_number():
                fd = int(word.raw())
                word = None
            flush()
            for op in OPERATORS:
                if line.startswith(op, i):
                    tokens.append(("op", op, fd))
                    i += len(op)
                    break
        else:
            word = word or Word()
            word.add("lit", c)
            i += 1
    flush()
    return tokens


class Command:
    def __init__(self):
        self.words = []
        self.redirects = []  # (fd, op, Word)


def parse(line):
    """Returns [(and_or, background)], and_or = [(None|'&&'|'||', [Command...])]."""
    tokens = tokenize(line)
    result = []
    and_or = []
    pipeline = []
    cmd = Command()
    connector = None
    i = 0

    def end_command(op):
        nonlocal cmd
        if not cmd.words and not cmd.redirects:
            raise ParseError(f'syntax error: unexpected "{op}"')
        pipeline.append(cmd)
        cmd = Command()

    def end_pipeline(op):
        nonlocal pipeline, connector
        end_command(op)
        and_or.append((connector, pipeline))
        pipeline = []

    while i < len(tokens):
        tok = tokens[i]
        if tok[0] == "word":
            cmd.words.append(tok[1])
            i += 1
            continue
        op, fd = tok[1], tok[2]
        if op in (">", ">>", "<", ">&"):
            if i + 1 >= len(tokens) or tokens[i + 1][0] != "word":
                raise ParseError("syntax error: unexpected newline")
            default_fd = 0 if op == "<" else 1
            cmd.redirects.append((default_fd if fd is None else fd, op, tokens[i + 1][1]))
            i += 2
            continue
        if op == "|":
            end_command(op)
        elif op in ("&&", "||"):
            end_pipeline(op)
            connector = op
        else:  # ; or &
            end_pipeline(op)
            result.append((and_or, op == "&"))
            and_or = []
            connector = None
        i += 1
    if cmd.words or cmd.redirects:
        end_pipeline("end of file")
        result.append((and_or, False))
    elif pipeline or connector:
        raise ParseError("syntax error: unexpected end of file")
    return result


# --- input and output of a command -------------------------------------------


class Output:
    is_tty = False

    def write(self, data):
        raise NotImplementedError


class TerminalOutput(Output):
    is_tty = True

    def __init__(self, term):
        self.term = term

    def write(self, data):
        self.term.write(enc(data))


class BufferOutput(Output):
    def __init__(self):
        self.buf = bytearray()

    def write(self, data):
        self.buf += enc(data)


class FileOutput(Output):
    def __init__(self, f):
        self.f = f

    def write(self, data):
        self.f.write(enc(data))


class NullOutput(Output):
    def write(self, data):
        pass


class Input:
    def readline(self):
        """One line with its b'\\n', b'' at the end."""
        raise NotImplementedError

    def read_all(self, check):
        chunks = []
        while True:
            check()
            line = self.readline()
            if not line:
                return b"".join(chunks)
            chunks.append(line)


class TerminalInput(Input):
    def __init__(self, term):
        self.term = term

    def readline(self):
        line = self.term.read_line()
        return b"" if line is None else line


class BytesInput(Input):
    def __init__(self, data):
        self.stream = io.BytesIO(bytes(data))

    def readline(self):
        return self.stream.readline()


class IO:
    def __init__(self, shell, stdin, stdout, stderr):
        self.shell = shell
        self.stdin = stdin
        self.stdout = stdout
        self.stderr = stderr

    def out(self, data):
        self.stdout.write(data)

    def err(self, data):
        self.stderr.write(data)

    def check(self):
        self.shell.check()


# --- patterns ------------------------------------------------------------------


def _pattern_regex(chars):
    """chars: [(char, magic_allowed)] of one path component."""
    out = []
    i = 0
    while i < len(chars):
        c, magic = chars[i]
        if magic and c == "*":
            out.append(".*")
        elif magic and c == "?":
            out.append(".")
        elif magic and c == "[":
            j = i + 1
            body = []
            while j < len(chars) and not (chars[j][0] == "]" and j > i + 1):
                body.append(chars[j][0])
                j += 1
            if j < len(chars):
                text = "".join(body)
                if text.startswith("!"):
                    text = "^" + text[1:]
                out.append("[" + text.replace("\\", "\\\\") + "]")
                i = j
            else:
                out.append(re.escape(c))
        else:
            out.append(re.escape(c))
        i += 1
    return re.compile("(?s:" + "".join(out) + r")\Z")


# --- the shell -------------------------------------------------------------------

KNOWN_PROCESSES = {"init": 1, "syslogd": 52, "klogd": 54, "inetd": 61, "enigma": 117,
                   "telnetd": 131, "ftpd": 132, "httpd": 140, "lcdd": 151}


class Shell:
    def __init__(self, box, term, user="root"):
        self.box = box
        self.fs = box.fs
        self.term = term
        self.user = user
        self.cwd = "/"
        self.oldpwd = "/"
        self.status = 0
        self.env = {"HOME": "/", "PATH": "/bin:/sbin:/usr/bin:/var/bin", "USER": user,
                    "LOGNAME": user, "SHELL": "/bin/sh", "TERM": "vt100", "PWD": "/"}
        self.commands = {name[4:].replace("_", "-"): getattr(self, name)
                         for name in dir(self) if name.startswith("cmd_")}
        self.commands.update({"mkfs.ext2": self.cmd_mke2fs, "mkfs.ext3": self.cmd_mke2fs,
                              "mkfs.vfat": self.cmd_mkdosfs, "[": self.cmd_test,
                              "logout": self.cmd_exit, "poweroff": self.cmd_halt,
                              ".": self.cmd_source})

    def prompt(self):
        return f"{self.user}@ korvex:{self.cwd}> "

    def check(self):
        if self.term.interrupted():
            raise Interrupted()

    # --- running a typed line

    def run_line(self, line):
        """Runs one typed line; Interrupted and SessionClosed go to the caller."""
        text = dec(line).rstrip("\r\n")
        self._hang_if_asked(text)
        try:
            lists = parse(text)
        except ParseError as e:
            self.term.write(enc(f"sh: {e}\n"))
            self.status = 2
            return
        for and_or, _background in lists:
            self.status = self.run_and_or(and_or)

    def _hang_if_asked(self, text):
        # The fault keeps a line from ever finishing; Ctrl-C or switching it off ends it.
        while True:
            value = self.box.faults.get("telnet-hang")
            if value is None or (value and value not in text):
                return
            self.check()
            if self.term.closed():
                raise SessionClosed()
            time.sleep(0.05)

    def run_and_or(self, and_or):
        status = self.status
        for connector, pipeline in and_or:
            if connector == "&&" and status != 0:
                continue
            if connector == "||" and status == 0:
                continue
            status = self.run_pipeline(pipeline)
        return status

    def run_pipeline(self, pipeline):
        data = None
        status = 0
        for i, cmd in enumerate(pipeline):
            stdin = TerminalInput(self.term) if data is None else BytesInput(data)
            last = i == len(pipeline) - 1
            stdout = TerminalOutput(self.term) if last else BufferOutput()
            status = self.run_command(cmd, stdin, stdout)
            if not last:
                data = stdout.buf
        return status

    def run_command(self, cmd, stdin, stdout):
        argv = []
        for w in cmd.words:
            argv.extend(self.expand(w))
        while argv and re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*=.*", argv[0]):
            name, _, value = argv[0].partition("=")
            self.env[name] = value
            argv = argv[1:]
        stderr = TerminalOutput(self.term)
        opened = []
        try:
            streams = {0: stdin, 1: stdout, 2: stderr}
            for fd, op, target in cmd.redirects:
                words = self.expand(target)
                name = words[0] if words else ""
                if op == ">&":
                    if name.isdigit() and int(name) in streams:
                        streams[fd] = streams[int(name)]
                    continue
                try:
                    f = self.open_file(name, {">": "wb", ">>": "ab", "<": "rb"}[op])
                except OSError as e:
                    verb = "open" if op == "<" else "create"
                    stderr.write(f"sh: can't {verb} {name}: {e.strerror}\n")
                    return 1
                opened.append(f)
                if op == "<":
                    streams[fd] = BytesInput(f.read())
                else:
                    streams[fd] = FileOutput(f) if f is not None else NullOutput()
            if not argv:
                return 0
            io_ = IO(self, streams[0], streams[1], streams[2])
            name = argv[0]
            func = self.commands.get(name)
            if func is None and "/" in name:
                path = self.fs.resolve(name, self.cwd)
                if self.fs.exists(path) and posixpath.basename(name) in self.commands:
                    func = self.commands[posixpath.basename(name)]
            if func is None:
                io_.err(f"sh: {name}: not found\n")
                return 127
            try:
                result = func(io_, argv)
            except OSError as e:
                io_.err(f"{name}: {e.strerror or e}\n")
                return 1
            return result or 0
        finally:
            for f in opened:
                if f is not None:
                    f.close()

    def open_file(self, name, mode):
        """A box file for a redirection or a command; None stands for /dev/null."""
        path = self.fs.resolve(name, self.cwd)
        if path == "/dev/null":
            if "r" in mode:
                return io.BytesIO(b"")
            return None
        return self.fs.open(path, mode)

    # --- expansion

    def expand(self, word):
        chars = []  # (char, magic allowed)
        has_magic = False
        first = True
        for kind, text in word.parts:
            if kind == "lit" and first and text.startswith("~") and (len(text) == 1 or text[1] == "/"):
                text = self.env.get("HOME", "/") + text[1:]
            first = False
            if kind in ("lit", "dq"):
                text = self.expand_vars(text)
            for c in text:
                magic = kind == "lit" and c in "*?["
                has_magic |= magic
                chars.append((c, magic))
        plain = "".join(c for c, _ in chars)
        if not has_magic:
            return [plain]
        matches = self.glob(chars)
        return matches or [plain]

    def expand_vars(self, text):
        def repl(m):
            if m.group(0).startswith("\\"):
                return "$"
            name = m.group(1) or m.group(2) or m.group(3)
            if name == "?":
                return str(self.status)
            if name == "$":
                return str(1000 + threading.get_ident() % 1000)
            if name == "#":
                return "0"
            if name == "PWD":
                return self.cwd
            return self.env.get(name, "")

        return re.sub(r"\\\$|\$\{([A-Za-z_][A-Za-z0-9_]*)\}|\$([A-Za-z_][A-Za-z0-9_]*)|\$([?$#])",
                      repl, text)

    def glob(self, chars):
        absolute = bool(chars) and chars[0][0] == "/"
        comps, cur = [], []
        for c in chars:
            if c[0] == "/":
                if cur:
                    comps.append(cur)
                cur = []
            else:
                cur.append(c)
        if cur:
            comps.append(cur)
        results = ["/" if absolute else ""]
        for comp in comps:
            text = "".join(c for c, _ in comp)
            if not any(m for _, m in comp):
                results = [posixpath.join(r, text) if r else text for r in results]
                continue
            rx = _pattern_regex(comp)
            found = []
            for prefix in results:
                try:
                    d = self.fs.resolve(prefix or ".", self.cwd)
                    names = self.fs.listdir(d)
                except OSError:
                    continue
                for name in names:
                    if name.startswith(".") and not text.startswith("."):
                        continue
                    if rx.match(name):
                        found.append(posixpath.join(prefix, name) if prefix else name)
            results = found
        out = []
        for r in results:
            try:
                if self.fs.exists(self.fs.resolve(r, self.cwd, follow_last=False)):
                    out.append(r)
            except OSError:
                pass
        return sorted(out)

    # --- helpers for commands

    def path(self, arg, follow=True):
        return self.fs.resolve(arg, self.cwd, follow_last=follow)

    @staticmethod
    def options(argv, letters, with_value=""):
        """Splits '-abc' style options; returns (set of letters, {letter: value}, operands)."""
        flags, values, rest = set(), {}, []
        args = argv[1:]
        i = 0
        while i < len(args):
            a = args[i]
            if a == "--":
                rest.extend(args[i + 1:])
                break
            if a.startswith("-") and len(a) > 1 and not a[1:].isdigit():
                j = 1
                while j < len(a):
                    ch = a[j]
                    if ch in with_value:
                        value = a[j + 1:]
                        if not value and i + 1 < len(args):
                            i += 1
                            value = args[i]
                        values[ch] = value
                        break
                    flags.add(ch)
                    j += 1
            else:
                rest.append(a)
            i += 1
        return flags, values, rest

    def read_input_files(self, io_, name, files):
        """Yields (label, bytes) of each file, or of stdin when none is given."""
        if not files:
            yield "-", io_.stdin.read_all(io_.check)
            return
        for f in files:
            if f == "-":
                yield f, io_.stdin.read_all(io_.check)
                continue
            try:
                path = self.path(f)
                if self.fs.isdir(path):
                    io_.err(f"{name}: {f}: Is a directory\n")
                    continue
                handle = self.open_file(f, "rb")
                with handle:
                    yield f, handle.read()
            except OSError as e:
                io_.err(f"{name}: can't open '{f}': {e.strerror}\n")

    # --- commands: output

    def cmd_echo(self, io_, argv):
        args = argv[1:]
        newline, escapes = True, False
        while args and re.fullmatch(r"-[neE]+", args[0]):
            newline &= "n" not in args[0]
            escapes = "e" in args[0] or (escapes and "E" not in args[0])
            args = args[1:]
        text = " ".join(args)
        if escapes:
            cut = text.find("\\c")
            if cut >= 0:
                text, newline = text[:cut], False
            text = (text.replace("\\n", "\n").replace("\\t", "\t").replace("\\r", "\r")
                    .replace("\\\\", "\\"))
        io_.out(text + ("\n" if newline else ""))

    def cmd_cat(self, io_, argv):
        files = argv[1:] or ["-"]
        status = 0
        for f in files:
            if f == "-":
                while True:
                    io_.check()
                    line = io_.stdin.readline()
                    if not line:
                        break
                    io_.out(line)
                continue
            try:
                path = self.path(f)
                if self.fs.isdir(path):
                    io_.err("cat: read error: Is a directory\n")
                    status = 1
                    continue
                handle = self.open_file(f, "rb")
            except OSError as e:
                io_.err(f"cat: can't open '{f}': {e.strerror}\n")
                status = 1
                continue
            with handle:
                while True:
                    io_.check()
                    chunk = handle.read(65536)
                    if not chunk:
                        break
                    io_.out(chunk)
        return status

    def cmd_ls(self, io_, argv):
        flags, _, names = self.options(argv, "laA1dhR")
        show_all = "a" in flags
        almost = "A" in flags
        long = "l" in flags
        status = 0
        targets = names or ["."]
        files, dirs = [], []
        for name in targets:
            try:
                path = self.path(name, follow=not long or name.endswith("/"))
                st = self.fs.lstat(path)
                if stat.S_ISLNK(st.st_mode) and not long:
                    st = self.fs.stat(path)
            except OSError:
                io_.err(f"ls: {name}: No such file or directory\n")
                status = 1
                continue
            if stat.S_ISDIR(st.st_mode) and "d" not in flags:
                dirs.append((name, path))
            else:
                files.append((name, path))
        recursive = "R" in flags
        blocks = []
        if files:
            blocks.append((None, files))
        queue = list(dirs)
        while queue:
            name, path = queue.pop(0)
            entries = []
            names_in = self.fs.listdir(path)
            if show_all:
                names_in = [".", ".."] + names_in
            elif not almost:
                names_in = [n for n in names_in if not n.startswith(".")]
            subdirs = []
            for n in names_in:
                p = posixpath.join(path, n) if n not in (".", "..") else self.fs.resolve(n, path)
                entries.append((n, p))
                if recursive and n not in (".", "..") and stat.S_ISDIR(self.fs.lstat(p).st_mode):
                    subdirs.append((posixpath.join(name, n), p))
            queue[0:0] = subdirs
            blocks.append((name, entries))
        for i, (title, entries) in enumerate(blocks):
            io_.check()
            if title is not None and (len(targets) > 1 or recursive):
                io_.out(("\n" if i else "") + f"{title}:\n")
            if long:
                now = time.time()
                for n, p in entries:
                    try:
                        st = self.fs.lstat(p)
                    except OSError:
                        continue
                    target = self.fs.readlink(p) if stat.S_ISLNK(st.st_mode) else None
                    io_.out(listing.long_line(n, st, target, now) + "\n")
            else:
                self._columns(io_, [n for n, _ in entries], "1" in flags)
        return status

    def _columns(self, io_, names, one_per_line):
        if not names:
            return
        if one_per_line or not io_.stdout.is_tty:
            io_.out("".join(n + "\n" for n in names))
            return
        width = getattr(self.term, "columns", lambda: 80)()
        cell = max(len(n) for n in names) + 2
        cols = max(1, width // cell)
        rows = (len(names) + cols - 1) // cols
        lines = []
        for r in range(rows):
            row = [names[c * rows + r] for c in range(cols) if c * rows + r < len(names)]
            lines.append("".join(n.ljust(cell) for n in row[:-1]) + row[-1])
        io_.out("\n".join(lines) + "\n")

    def cmd_pwd(self, io_, argv):
        io_.out(self.cwd + "\n")

    def cmd_cd(self, io_, argv):
        target = argv[1] if len(argv) > 1 else self.env.get("HOME", "/")
        if target == "-":
            target = self.oldpwd
            io_.out(target + "\n")
        path = self.path(target)
        if not self.fs.isdir(path):
            io_.err(f"sh: cd: can't cd to {target}\n")
            return 1
        self.oldpwd, self.cwd = self.cwd, path
        self.env["PWD"] = path
        return 0

    # --- commands: files

    def cmd_mkdir(self, io_, argv):
        flags, values, names = self.options(argv, "p", "m")
        mode = int(values["m"], 8) if "m" in values else 0o755
        status = 0
        for name in names:
            path = self.path(name, follow=False)
            try:
                if "p" in flags:
                    parts = [p for p in path.split("/") if p]
                    for k in range(1, len(parts) + 1):
                        sub = "/" + "/".join(parts[:k])
                        if not self.fs.isdir(sub):
                            self.fs.mkdir(sub, mode)
                else:
                    self.fs.mkdir(path, mode)
            except OSError as e:
                io_.err(f"mkdir: can't create directory '{name}': {e.strerror}\n")
                status = 1
        if not names:
            io_.err("mkdir: missing operand\n")
            return 1
        return status

    def cmd_rmdir(self, io_, argv):
        status = 0
        for name in argv[1:]:
            try:
                path = self.path(name, follow=False)
                self._refuse_mount_point(path)
                self.fs.rmdir(path)
            except OSError as e:
                io_.err(f"rmdir: '{name}': {e.strerror}\n")
                status = 1
        return status

    def _refuse_mount_point(self, path):
        m = self.box.mounts.mount_of(path)
        if m is not None and m.point == path:
            raise OSError(errno.EBUSY, os.strerror(errno.EBUSY))

    def _remove_tree(self, path):
        st = self.fs.lstat(path)
        if stat.S_ISDIR(st.st_mode):
            failed = None
            for name in self.fs.listdir(path):
                self.check()
                try:
                    self._remove_tree(posixpath.join(path, name))
                except OSError as e:
                    failed = failed or e
            if failed:
                raise failed
            self._refuse_mount_point(path)
            self.fs.rmdir(path)
        else:
            self.fs.remove(path)

    def cmd_rm(self, io_, argv):
        flags, _, names = self.options(argv, "rRfi")
        recursive = bool(flags & {"r", "R"})
        force = "f" in flags
        status = 0
        for name in names:
            try:
                path = self.path(name, follow=False)
                st = self.fs.lstat(path)
                if stat.S_ISDIR(st.st_mode):
                    if not recursive:
                        raise OSError(errno.EISDIR, os.strerror(errno.EISDIR))
                    self._remove_tree(path)
                else:
                    self.fs.remove(path)
            except OSError as e:
                if force and e.errno == errno.ENOENT:
                    continue
                io_.err(f"rm: can't remove '{name}': {e.strerror}\n")
                status = 1
        if not names and not force:
            io_.err("rm: missing operand\n")
            return 1
        return status

    def _copy(self, src, dst, recursive, keep):
        st = self.fs.lstat(src)
        if stat.S_ISLNK(st.st_mode) and (recursive or keep):
            self.fs.symlink(self.fs.readlink(src), dst)
            return
        if stat.S_ISDIR(self.fs.stat(src).st_mode):
            if not recursive:
                raise OSError(errno.EISDIR, "omitting directory")
            if not self.fs.isdir(dst):
                self.fs.mkdir(dst)
            for name in self.fs.listdir(src):
                self.check()
                self._copy(posixpath.join(src, name), posixpath.join(dst, name), recursive, keep)
            return
        with self.fs.open(src, "rb") as fin, self.fs.open(dst, "wb") as fout:
            while True:
                self.check()
                chunk = fin.read(1 << 20)
                if not chunk:
                    break
                fout.write(chunk)
        if keep:
            os.utime(self.fs.host(dst), (st.st_atime, st.st_mtime))
            os.chmod(self.fs.host(dst), stat.S_IMODE(st.st_mode))

    def _sources_and_target(self, io_, name, operands):
        if len(operands) < 2:
            io_.err(f"{name}: missing file operand\n" if operands else
                    f"{name}: missing operand\n")
            return None
        *sources, target = operands
        tpath = self.path(target)
        if len(sources) > 1 and not self.fs.isdir(tpath):
            io_.err(f"{name}: '{target}' is not a directory\n")
            return None
        return sources, target, tpath

    def cmd_cp(self, io_, argv):
        flags, _, operands = self.options(argv, "rRapdf")
        parsed = self._sources_and_target(io_, "cp", operands)
        if parsed is None:
            return 1
        sources, _, tpath = parsed
        status = 0
        for s in sources:
            try:
                spath = self.path(s, follow="a" not in flags and "d" not in flags)
                dst = posixpath.join(tpath, posixpath.basename(spath)) \
                    if self.fs.isdir(tpath) else tpath
                self._copy(spath, dst, bool(flags & {"r", "R", "a"}), bool(flags & {"a", "p"}))
            except OSError as e:
                io_.err(f"cp: can't copy '{s}': {e.strerror}\n" if e.errno != errno.EISDIR
                        else f"cp: omitting directory '{s}'\n")
                status = 1
        return status

    def cmd_mv(self, io_, argv):
        _, _, operands = self.options(argv, "fi")
        parsed = self._sources_and_target(io_, "mv", operands)
        if parsed is None:
            return 1
        sources, _, tpath = parsed
        status = 0
        for s in sources:
            try:
                spath = self.path(s, follow=False)
                if not self.fs.exists(spath):
                    raise OSError(errno.ENOENT, os.strerror(errno.ENOENT))
                self._refuse_mount_point(spath)
                dst = posixpath.join(tpath, posixpath.basename(spath)) \
                    if self.fs.isdir(tpath) else tpath
                self.fs.check_writable(spath)
                self.fs.check_writable(dst)
                shutil.move(self.fs.host(spath), self.fs.host(dst))
            except OSError as e:
                io_.err(f"mv: can't rename '{s}': {e.strerror}\n")
                status = 1
        return status

    def cmd_touch(self, io_, argv):
        status = 0
        for name in self.options(argv, "c")[2]:
            try:
                path = self.path(name)
                if self.fs.exists(path):
                    self.fs.utime(path)
                else:
                    self.fs.open(path, "ab").close()
            except OSError as e:
                io_.err(f"touch: {name}: {e.strerror}\n")
                status = 1
        return status

    def cmd_ln(self, io_, argv):
        flags, _, operands = self.options(argv, "sfn")
        if len(operands) != 2:
            io_.err("ln: need two operands\n")
            return 1
        target, name = operands
        path = self.path(name, follow=False)
        if self.fs.isdir(path):
            path = posixpath.join(path, posixpath.basename(target))
        try:
            if "f" in flags and self.fs.exists(path):
                self.fs.remove(path)
            if "s" in flags:
                self.fs.symlink(target, path)
            else:
                self.fs.check_writable(path)
                os.link(self.fs.host(self.path(target)), self.fs.host(path))
        except OSError as e:
            io_.err(f"ln: {name}: {e.strerror}\n")
            return 1
        return 0

    def cmd_chmod(self, io_, argv):
        _, _, operands = self.options(argv, "R")
        if len(operands) < 2:
            io_.err("chmod: missing operand\n")
            return 1
        mode_text, names = operands[0], operands[1:]
        status = 0
        for name in names:
            try:
                path = self.path(name)
                mode = stat.S_IMODE(self.fs.stat(path).st_mode)
                self.fs.chmod(path, _apply_mode(mode_text, mode))
            except ValueError:
                io_.err(f"chmod: invalid mode '{mode_text}'\n")
                return 1
            except OSError as e:
                io_.err(f"chmod: {name}: {e.strerror}\n")
                status = 1
        return status

    def cmd_sync(self, io_, argv):
        return 0

    def cmd_head(self, io_, argv):
        return self._head_tail(io_, argv, head=True)

    def cmd_tail(self, io_, argv):
        return self._head_tail(io_, argv, head=False)

    def _head_tail(self, io_, argv, head):
        args = [("-n", a[1:]) if re.fullmatch(r"-\d+", a) else a for a in argv]
        flat = [argv[0]]
        for a in args[1:]:
            flat.extend(a if isinstance(a, tuple) else [a])
        _, values, files = self.options(flat, "", "n")
        count = int(values.get("n", "10").lstrip("+-") or 10)
        for label, data in self.read_input_files(io_, argv[0], files):
            lines = data.splitlines(keepends=True)
            if len(files) > 1:
                io_.out(f"==> {label} <==\n")
            io_.out(b"".join(lines[:count] if head else lines[-count:] if count else []))
        return 0

    def cmd_grep(self, io_, argv):
        flags, _, operands = self.options(argv, "ivcnlqE")
        if not operands:
            io_.err("grep: missing pattern\n")
            return 2
        pattern, files = operands[0], operands[1:]
        try:
            rx = re.compile(enc(pattern), re.IGNORECASE if "i" in flags else 0)
        except re.error:
            rx = re.compile(re.escape(enc(pattern)), re.IGNORECASE if "i" in flags else 0)
        found = False
        for label, data in self.read_input_files(io_, "grep", files):
            count = 0
            for n, line in enumerate(data.splitlines(keepends=True), 1):
                if bool(rx.search(line)) != ("v" in flags):
                    count += 1
                    found = True
                    if "q" in flags or "c" in flags or "l" in flags:
                        continue
                    prefix = (f"{label}:" if len(files) > 1 else "") + (f"{n}:" if "n" in flags
                                                                          else "")
                    io_.out(enc(prefix) + line + (b"" if line.endswith(b"\n") else b"\n"))
            if "c" in flags:
                io_.out((f"{label}:" if len(files) > 1 else "") + f"{count}\n")
            if "l" in flags and count:
                io_.out(f"{label}\n")
        return 0 if found else 1

    def cmd_wc(self, io_, argv):
        flags, _, files = self.options(argv, "lwc")
        flags = flags or {"l", "w", "c"}
        for label, data in self.read_input_files(io_, "wc", files):
            cols = []
            if "l" in flags:
                cols.append(data.count(b"\n"))
            if "w" in flags:
                cols.append(len(data.split()))
            if "c" in flags:
                cols.append(len(data))
            io_.out(" ".join("%7d" % c for c in cols) + (f" {label}" if files else "") + "\n")
        return 0

    def cmd_md5sum(self, io_, argv):
        for label, data in self.read_input_files(io_, "md5sum", argv[1:]):
            io_.out(f"{hashlib.md5(data).hexdigest()}  {label}\n")
        return 0

    def cmd_test(self, io_, argv):
        args = argv[1:]
        if argv[0] == "[":
            if not args or args[-1] != "]":
                io_.err("[: missing ]\n")
                return 2
            args = args[:-1]
        negate = False
        if args and args[0] == "!":
            negate, args = True, args[1:]
        result = False
        if len(args) == 1:
            result = args[0] != ""
        elif len(args) == 2:
            op, arg = args
            if op in ("-z", "-n"):
                result = (arg == "") == (op == "-z")
            else:
                try:
                    path = self.path(arg)
                    st = self.fs.stat(path)
                    result = {"-e": True, "-f": stat.S_ISREG(st.st_mode),
                              "-d": stat.S_ISDIR(st.st_mode), "-s": st.st_size > 0,
                              "-r": True, "-w": not self.fs.is_readonly(path),
                              "-x": bool(st.st_mode & 0o111)}.get(op, False)
                except OSError:
                    result = False
        elif len(args) == 3:
            a, op, b = args
            try:
                result = {"=": a == b, "==": a == b, "!=": a != b}[op] if op in ("=", "==", "!=") \
                    else {"-eq": int(a) == int(b), "-ne": int(a) != int(b),
                          "-lt": int(a) < int(b), "-le": int(a) <= int(b),
                          "-gt": int(a) > int(b), "-ge": int(a) >= int(b)}[op]
            except (KeyError, ValueError):
                io_.err(f"{argv[0]}: syntax error\n")
                return 2
        return 0 if result != negate else 1

    def cmd_true(self, io_, argv):
        return 0

    def cmd_false(self, io_, argv):
        return 1

    def cmd_sleep(self, io_, argv):
        try:
            seconds = float(argv[1]) if len(argv) > 1 else 0.0
        except ValueError:
            io_.err(f"sleep: invalid number '{argv[1]}'\n")
            return 1
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            io_.check()
            if self.term.closed():
                raise SessionClosed()
            time.sleep(min(0.05, max(0.0, end - time.monotonic())))
        return 0

    def cmd_source(self, io_, argv):
        if len(argv) < 2:
            return 0
        try:
            with self.open_file(argv[1], "rb") as f:
                text = f.read()
        except OSError as e:
            io_.err(f"sh: {argv[1]}: {e.strerror}\n")
            return 1
        for line in text.splitlines():
            self.run_line(line)
        return self.status

    # --- commands: archives

    def cmd_tar(self, io_, argv):
        args = argv[1:]
        if args and not args[0].startswith("-"):
            args = ["-" + args[0]] + args[1:]
        flags, values, operands = self.options(["tar"] + args, "cxtvzjOp", "fC")
        mode = next((m for m in "cxt" if m in flags), None)
        if mode is None:
            io_.err("tar: need one of 'c', 'x' or 't'\n")
            return 1
        archive = values.get("f", "-")
        base = self.path(values["C"]) if "C" in values else self.cwd
        compress = "gz" if "z" in flags else ""
        try:
            if mode == "c":
                return self._tar_create(io_, archive, operands, compress, "v" in flags, base)
            return self._tar_read(io_, archive, operands, mode, "v" in flags, base)
        except (tarfile.TarError, EOFError, gzip.BadGzipFile, zlib.error) as e:
            io_.err(f"tar: {'invalid tar magic' if 'magic' not in str(e) else e}\n")
            return 1

    def _tar_create(self, io_, archive, operands, compress, verbose, base):
        if not operands:
            io_.err("tar: empty archive\n")
            return 1
        try:
            apath = self.path(archive) if archive != "-" else None
            fobj = self.fs.open(apath, "wb") if apath else io.BytesIO()
        except OSError as e:
            io_.err(f"tar: can't open '{archive}': {e.strerror}\n")
            return 1
        status = 0
        warned = False
        with fobj, tarfile.open(fileobj=fobj, mode="w:" + compress,
                                format=tarfile.GNU_FORMAT) as tar:

            def add(path, arcname):
                nonlocal status
                self.check()
                if path == apath:
                    io_.err(f"tar: {arcname}: file is the archive; skipping\n")
                    return
                st = self.fs.lstat(path)
                info = tarfile.TarInfo(arcname)
                info.mode = stat.S_IMODE(st.st_mode)
                info.mtime = int(st.st_mtime)
                info.uname = info.gname = "root"
                if stat.S_ISLNK(st.st_mode):
                    info.type = tarfile.SYMTYPE
                    info.linkname = self.fs.readlink(path)
                    tar.addfile(info)
                elif stat.S_ISDIR(st.st_mode):
                    info.type = tarfile.DIRTYPE
                    tar.addfile(info)
                    if verbose:
                        io_.out(arcname + "/\n")
                    for name in self.fs.listdir(path):
                        add(posixpath.join(path, name), posixpath.join(arcname, name))
                    return
                else:
                    info.size = st.st_size
                    with open(self.fs.host(path), "rb") as data:
                        tar.addfile(info, data)
                if verbose:
                    io_.out(arcname + "\n")

            for name in operands:
                arcname = posixpath.normpath(name)
                if arcname.startswith("/"):
                    if not warned:
                        io_.err("tar: removing leading '/' from member names\n")
                        warned = True
                    arcname = arcname.lstrip("/") or "."
                try:
                    add(self.fs.resolve(name, base, follow_last=False), arcname)
                except OSError as e:
                    io_.err(f"tar: {name}: {e.strerror}\n")
                    status = 1
        if apath is None:
            io_.out(fobj.getvalue())
        return status

    def _tar_read(self, io_, archive, members, mode, verbose, base):
        try:
            if archive == "-":
                fobj = io.BytesIO(io_.stdin.read_all(io_.check))
            else:
                fobj = self.open_file(archive, "rb")
        except OSError as e:
            io_.err(f"tar: can't open '{archive}': {e.strerror}\n")
            return 1
        status = 0
        with fobj, tarfile.open(fileobj=fobj, mode="r:*") as tar:
            for info in tar:
                self.check()
                name = info.name.lstrip("/")
                if members and not any(name == m.strip("/") or name.startswith(m.strip("/") + "/")
                                       for m in members):
                    continue
                if mode == "t":
                    if verbose:
                        when = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(info.mtime))
                        link = " -> " + info.linkname if info.issym() else ""
                        io_.out("%s root/root %9d %s %s%s\n" % (
                            listing.mode_text(info.mode | _tar_type_bits(info)), info.size, when,
                            info.name, link))
                    else:
                        io_.out(info.name + "\n")
                    continue
                if ".." in name.split("/"):
                    io_.err(f"tar: skipping '{info.name}': it contains '..'\n")
                    continue
                try:
                    self._extract(tar, info, posixpath.join(base, name))
                    if verbose:
                        io_.out(info.name + "\n")
                except OSError as e:
                    io_.err(f"tar: {info.name}: {e.strerror}\n")
                    status = 1
        return status

    def _extract(self, tar, info, boxpath):
        parent = self.fs.resolve(posixpath.dirname(boxpath), "/")
        path = posixpath.join(parent, posixpath.basename(boxpath))
        parts = [p for p in parent.split("/") if p]
        for k in range(1, len(parts) + 1):
            sub = "/" + "/".join(parts[:k])
            if not self.fs.isdir(sub):
                self.fs.mkdir(sub)
        if info.isdir():
            if not self.fs.isdir(path):
                self.fs.mkdir(path)
            return
        if self.fs.exists(path) and not self.fs.isdir(path):
            self.fs.remove(path)
        if info.issym():
            self.fs.symlink(info.linkname, path)
            return
        if info.islnk():
            src = tar.extractfile(tar.getmember(info.linkname))
        elif info.isfile():
            src = tar.extractfile(info)
        else:
            return
        with src, self.fs.open(path, "wb") as out:
            shutil.copyfileobj(src, out)
        os.chmod(self.fs.host(path), info.mode & 0o7777)
        os.utime(self.fs.host(path), (info.mtime, info.mtime))

    # --- commands: storage

    def cmd_mount(self, io_, argv):
        flags, values, operands = self.options(argv, "rwanvf", "to")
        table = self.box.mounts
        if not operands:
            for m in table.listing():
                io_.out(f"{m.device} on {m.point} type {m.fstype} ({m.options})\n")
            return 0
        fstype = values.get("t")
        options = values.get("o", "ro" if "r" in flags else "rw")
        if len(operands) == 1:
            entry = self._fstab_entry(operands[0])
            if entry is None:
                io_.err(f"mount: can't find {operands[0]} in /etc/fstab\n")
                return 1
            device, point, fstype_tab, options_tab = entry
            fstype = fstype or fstype_tab
            if "o" not in values and options_tab not in ("defaults", ""):
                options = options_tab
        else:
            device, point = operands[0], operands[1]
        canonical = device
        if device.startswith("/"):
            canonical = self.path(device)
        if fstype is None and ":" in device and not device.startswith("/"):
            fstype = "nfs"
        point_path = self.path(point)
        if self._nfs_refused(io_, fstype, device, point):
            return 1
        try:
            m = table.mount(device, point_path, fstype, options, canonical=canonical)
        except MountError as e:
            code = e.args[0]
            io_.err(f"mount: mounting {device} on {point} failed: {os.strerror(code)}\n")
            self.box.log.event(f"mount {device} {point_path} failed: {os.strerror(code)}")
            return 1
        self.box.log.event(f"mount {device} {m.point} type {m.fstype} ({m.options})")
        return 0

    def _nfs_refused(self, io_, fstype, device, point):
        """The fault nfs-refuse: the NFS server does not answer the mount request."""
        if fstype != "nfs" or self.box.faults.get("nfs-refuse") is None:
            return False
        io_.err(f"mount: RPC: Remote system error - Connection refused\n")
        self.box.log.event(f"mount {device} {point} refused")
        return True

    def cmd_tftp(self, io_, argv):
        """busybox: tftp -g -r NAME [-l LOCAL] [-b SIZE] HOST [PORT]; loopback hosts only."""
        flags, values, operands = self.options(argv, "gp", "rlb")
        if "g" not in flags or "r" not in values or not operands:
            io_.err("Usage: tftp -g -r FILE [-l FILE] [-b SIZE] HOST [PORT]\n")
            return 1
        host = operands[0]
        if not re.fullmatch(r"127\.\d{1,3}\.\d{1,3}\.\d{1,3}", host):
            io_.err(f"tftp: bad address '{host}'\n")
            return 1
        port = int(operands[1]) if len(operands) > 1 and operands[1].isdigit() else 69
        remote = values["r"]
        local = values.get("l") or posixpath.basename(remote)
        blksize = int(values["b"]) if values.get("b", "").isdigit() else None
        stop = self.box.faults.get("tftp-stop")
        stop_after = int(stop) if stop and stop.isdigit() else None
        digest = hashlib.md5()

        class Sink:
            def __init__(self, target):
                self.target = target

            def write(self, data):
                digest.update(data)
                self.target.write(data)

        try:
            with self.open_file(local, "wb") as target:
                size = tftpclient.fetch(host, remote, Sink(target), blksize, port, stop_after,
                                        self.check)
        except tftpclient.TftpError as e:
            io_.err(f"tftp: {e}\n")
            self.box.log.event(f"tftp {remote} failed: {e}")
            return 1
        self.box.log.event(f"tftp {remote} {size} {digest.hexdigest()}")
        return 0

    def _fstab_entry(self, name):
        try:
            with self.fs.open("/etc/fstab", "rb") as f:
                lines = dec(f.read()).splitlines()
        except OSError:
            return None
        for line in lines:
            fields = line.split()
            if len(fields) >= 3 and not fields[0].startswith("#") and name in fields[:2]:
                return fields[0], fields[1], fields[2], fields[3] if len(fields) > 3 else ""
        return None

    def cmd_umount(self, io_, argv):
        _, _, operands = self.options(argv, "flnr")
        if not operands:
            io_.err("umount: need a mount point\n")
            return 1
        status = 0
        for target in operands:
            spellings = {target}
            if target.startswith("/"):
                spellings.add(self.path(target))
            try:
                m = self.box.mounts.umount(*spellings)
            except MountError as e:
                io_.err(f"umount: can't umount {target}: {os.strerror(e.args[0])}\n")
                self.box.log.event(f"umount {target} failed: {os.strerror(e.args[0])}")
                status = 1
                continue
            self.box.log.event(f"umount {m.point}")
        return status

    def _format_target(self, io_, name, device):
        path = self.path(device)
        group = self.box.mounts.group_of_device(path)
        if group is None:
            io_.err(f"{name}: {device}: No such device or address\n")
            return None, None
        whole = path.endswith("/disc")
        if any(m.group == group.key for m in self.box.mounts.listing()):
            return group, "mounted"
        return group, "whole" if whole else "partition"

    def cmd_mke2fs(self, io_, argv):
        flags, values, operands = self.options(argv, "jqFnS", "mLbiNT")
        if not operands:
            io_.err(f"Usage: {argv[0]} [-j] [-m percent] [-L label] device\n")
            return 1
        device = operands[0]
        group, state = self._format_target(io_, argv[0], device)
        if group is None:
            return 1
        if state == "mounted":
            io_.err(f"{device} is mounted; will not make a filesystem here!\n")
            self.box.log.event(f"format {device} refused: mounted")
            return 1
        if "F" not in flags:
            if state == "whole":
                io_.out(f"{device} is entire device, not just one partition!\n")
            else:
                io_.out(f"{device} contains a {group.fstype} file system\n")
            io_.out("Proceed anyway? (y,n) ")
            answer = io_.stdin.readline()
            if not answer.strip().lower().startswith(b"y"):
                self.box.log.event(f"format {device} cancelled")
                return 1
        fstype = "ext3" if "j" in flags or argv[0] == "mkfs.ext3" else "ext2"
        self.box.mounts.format(group, fstype)
        blocks = group.size // 4096
        if "q" not in flags:
            io_.out(f"Filesystem label={values.get('L', '')}\nOS type: Linux\n"
                    f"Block size=4096 (log=2)\nFragment size=4096 (log=2)\n"
                    f"{blocks // 4} inodes, {blocks} blocks\n"
                    f"{blocks * int(values.get('m', '5')) // 100} blocks "
                    f"({values.get('m', '5')}.00%) reserved for the super user\n"
                    "Writing inode tables: done\n")
            if fstype == "ext3":
                io_.out("Creating journal (8192 blocks): done\n")
            io_.out("Writing superblocks and filesystem accounting information: done\n")
        self.box.log.event(f"format {device} {fstype}")
        return 0

    def cmd_mkdosfs(self, io_, argv):
        flags, values, operands = self.options(argv, "cIv", "Fn")
        if not operands:
            io_.err(f"Usage: {argv[0]} [-F 12|16|32] [-n label] device\n")
            return 1
        device = operands[0]
        group, state = self._format_target(io_, argv[0], device)
        if group is None:
            return 1
        if state == "mounted":
            io_.err(f"{argv[0]}: {device} contains a mounted file system.\n")
            self.box.log.event(f"format {device} refused: mounted")
            return 1
        self.box.mounts.format(group, "vfat")
        io_.out(f"{argv[0]} 2.11\n")
        self.box.log.event(f"format {device} vfat")
        return 0

    def cmd_df(self, io_, argv):
        io_.out("Filesystem           1k-blocks      Used Available Use% Mounted on\n")
        fixed = {"/": (6144, 6144), "/dev": (0, 0), "/proc": (0, 0)}
        for m in self.box.mounts.listing():
            capacity = self.box.mounts.capacity(m)
            if m.point in fixed:
                total, used = fixed[m.point]
            elif capacity is not None:  # /var and /tmp: what their writes are held to
                total = capacity // 1024
                used = min(total, -(-self.box.mounts.content_bytes(m) // 1024))
            elif m.fstype in ("ramfs", "tmpfs", "proc"):
                total = used = 0
            else:
                group = self.box.mounts.groups.get(m.group)
                total = (group.size if group else 4 * 10**9) // 1024
                used = self.box.mounts.used_bytes(m) // 1024
            pct = "%3d%%" % (used * 100 // total) if total else "  0%"
            io_.out("%-20s %9d %9d %9d %s %s\n" % (m.device, total, used, total - used, pct,
                                                  m.point))
        return 0

    # --- commands: system

    def cmd_reboot(self, io_, argv):
        # The box goes down a moment later: the rest of the line (the end marker) still runs.
        self.box.request_reboot()
        return 0

    def cmd_halt(self, io_, argv):
        self.box.request_power_off()
        return 0

    def cmd_killall(self, io_, argv):
        names = [a for a in argv[1:] if not a.startswith("-")]
        status = 0
        for name in names:
            if name in KNOWN_PROCESSES:
                self.box.log.event(f"killall {name}")
            else:
                io_.err(f"killall: {name}: no process killed\n")
                status = 1
        return status

    def cmd_kill(self, io_, argv):
        pids = [a for a in argv[1:] if not a.startswith("-")]
        for pid in pids:
            if not pid.isdigit() or int(pid) not in KNOWN_PROCESSES.values():
                io_.err(f"kill: can't kill pid {pid}: No such process\n")
                return 1
            self.box.log.event(f"kill {pid}")
        return 0

    def cmd_ps(self, io_, argv):
        io_.out("  PID  Uid     VmSize Stat Command\n")
        for name, pid in sorted(KNOWN_PROCESSES.items(), key=lambda kv: kv[1]):
            cmd = {"init": "init", "enigma": "/bin/enigma"}.get(name, "/bin/" + name)
            io_.out("%5d root      %5d S   %s\n" % (pid, 400 + pid * 13 % 3000, cmd))
        io_.out("%5d root       620 S   -sh\n" % (200 + threading.get_ident() % 500))
        return 0

    def cmd_uname(self, io_, argv):
        flags, _, _ = self.options(argv, "asnrvm")
        parts = {"s": "Linux", "n": "korvex", "r": "2.4.31-korvex",
                 "v": "#1 Fri Nov 4 18:12:00 CET 2005", "m": "ppc"}
        if "a" in flags:
            chosen = "snrvm"
        else:
            chosen = "".join(k for k in "snrvm" if k in flags) or "s"
        io_.out(" ".join(parts[k] for k in chosen) + "\n")
        return 0

    def cmd_hostname(self, io_, argv):
        io_.out("korvex\n")

    def cmd_whoami(self, io_, argv):
        io_.out(self.user + "\n")

    def cmd_id(self, io_, argv):
        io_.out("uid=0(root) gid=0(root)\n")

    def cmd_date(self, io_, argv):
        io_.out(time.strftime("%a %b %e %H:%M:%S %Z %Y") + "\n")

    def cmd_uptime(self, io_, argv):
        up = int(time.monotonic() - self.box.boot_time)
        io_.out(time.strftime(" %H:%M:%S") + " up %d:%02d, load average: 0.08, 0.05, 0.01\n"
                % (up // 3600, up // 60 % 60))

    def cmd_free(self, io_, argv):
        io_.out("              total         used         free       shared      buffers\n"
                "  Mem:         62244        52380         9864            0         2044\n"
                " Swap:             0            0            0\n"
                "Total:         62244        52380         9864\n")

    def cmd_ifconfig(self, io_, argv):
        io_.out(f"eth0      Link encap:Ethernet  HWaddr 00:09:34:1E:2A:17\n"
                f"          inet addr:{self.box.address}  Bcast:{self.box.address}  "
                f"Mask:255.255.255.0\n"
                f"          UP BROADCAST RUNNING MULTICAST  MTU:1500  Metric:1\n\n"
                f"lo        Link encap:Local Loopback\n"
                f"          inet addr:127.0.0.1  Mask:255.0.0.0\n"
                f"          UP LOOPBACK RUNNING  MTU:16436  Metric:1\n")

    def cmd_dmesg(self, io_, argv):
        io_.out("Linux version 2.4.31-korvex (gcc version 3.4.4)\n"
                "Korvex flash: 5 partitions\n"
                "hda: 156301488 sectors (80026 MB) w/2048KiB Cache\n"
                "usb-storage: device found at 2\n"
                "dvb: tuner ready\n")

    def cmd_export(self, io_, argv):
        for a in argv[1:]:
            name, sep, value = a.partition("=")
            if sep:
                self.env[name] = value
        return 0

    def cmd_env(self, io_, argv):
        io_.out("".join(f"{k}={v}\n" for k, v in sorted(self.env.items())))

    def cmd_clear(self, io_, argv):
        io_.out("\x1b[H\x1b[J")

    def cmd_exit(self, io_, argv):
        raise ExitShell()

    def cmd_help(self, io_, argv):
        names = sorted(self.commands)
        io_.out("Built-in commands:\n")
        self._columns(io_, names, False)


def _tar_type_bits(info):
    if info.isdir():
        return stat.S_IFDIR
    if info.issym():
        return stat.S_IFLNK
    return stat.S_IFREG


def _apply_mode(mode_text, mode):
    if re.fullmatch(r"[0-7]{1,4}", mode_text):
        return int(mode_text, 8)
    for clause in mode_text.split(","):
        m = re.fullmatch(r"([ugoa]*)([+\-=])([rwxst]*)", clause)
        if not m:
            raise ValueError(mode_text)
        who = m.group(1) or "a"
        bits = 0
        for w in who:
            shifts = {"u": [6], "g": [3], "o": [0], "a": [6, 3, 0]}[w]
            for s in shifts:
                for p in m.group(3):
                    bits |= {"r": 4, "w": 2, "x": 1}.get(p, 0) << s
        if m.group(2) == "+":
            mode |= bits
        elif m.group(2) == "-":
            mode &= ~bits
        else:
            mask = 0
            for w in who:
                for s in {"u": [6], "g": [3], "o": [0], "a": [6, 3, 0]}[w]:
                    mask |= 7 << s
            mode = (mode & ~mask) | bits
    return mode
