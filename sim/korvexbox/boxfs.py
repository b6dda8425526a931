"""The box's file tree: absolute box paths mapped onto one host folder.

Every path the shell touches is resolved here component by component, symbolic
links included (an absolute link target starts again at the box root), so a
resolved path never leaves the host folder: "..", "/.." and links pointing at
"/etc" all stay inside, as they would in a chroot.
"""

import errno
import os
import shutil
import stat

MAX_LINKS = 40


def box_error(code, boxpath=None):
    return OSError(code, os.strerror(code), boxpath)


class SpaceLimitedFile:
    """A file written on a full or small mount: what fits is written, then the write fails
    with "No space left on device", leaving a short file, as the kernel does."""

    def __init__(self, f, room, boxpath):
        self._f = f
        self._room = max(0, room)
        self._boxpath = boxpath

    def write(self, data):
        if len(data) > self._room:
            self._f.write(data[:self._room])
            self._room = 0
            self._f.flush()
            raise box_error(errno.ENOSPC, self._boxpath)
        self._room -= len(data)
        return self._f.write(data)

    def __getattr__(self, name):
        return getattr(self._f, name)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._f.close()
        return False


class BoxFS:
    def __init__(self, root):
        self.root = os.path.realpath(root)
        # Set by the mount table: box path -> True when it lies on a read-only mount.
        self.is_readonly = lambda boxpath: False
        # Set by the box: bytes still free on the mount of a box path, None when unlimited.
        self.room = lambda boxpath: None

    # --- paths

    def resolve(self, path, cwd="/", follow_last=True):
        """Canonical box path of `path` seen from `cwd`; links resolved inside the box."""
        if not path.startswith("/"):
            path = cwd.rstrip("/") + "/" + path
        todo = [p for p in path.split("/") if p not in ("", ".")]
        todo.reverse()
        parts = []
        links = 0
        while todo:
            name = todo.pop()
            if name == ".":
                continue
            if name == "..":
                if parts:
                    parts.pop()
                continue
            candidate = parts + [name]
            if todo or follow_last:
                try:
                    st = os.lstat(self._host(candidate))
                except OSError:
                    parts = candidate
                    continue
                if stat.S_ISLNK(st.st_mode):
                    links += 1
                    if links > MAX_LINKS:
                        raise box_error(errno.ELOOP, path)
                    target = os.readlink(self._host(candidate))
                    if target.startswith("/"):
                        parts = []
                    todo.extend(reversed([c for c in target.split("/") if c not in ("", ".")]))
                    continue
            parts = candidate
        return "/" + "/".join(parts)

    def _host(self, parts):
        return os.path.join(self.root, *parts) if parts else self.root

    def host(self, boxpath):
        """Host path of a canonical box path (from resolve())."""
        return self._host([p for p in boxpath.split("/") if p])

    def box_of_host(self, hostpath):
        rel = os.path.relpath(os.path.realpath(hostpath), self.root)
        if rel == ".":
            return "/"
        if rel.startswith(".."):
            raise box_error(errno.EACCES, hostpath)
        return "/" + rel.replace(os.sep, "/")

    # --- queries (box paths must be canonical)

    def lstat(self, boxpath):
        return os.lstat(self.host(boxpath))

    def stat(self, boxpath):
        return os.stat(self.host(boxpath))

    def exists(self, boxpath):
        return os.path.lexists(self.host(boxpath))

    def isdir(self, boxpath):
        return os.path.isdir(self.host(boxpath))

    def listdir(self, boxpath):
        return sorted(os.listdir(self.host(boxpath)))

    def readlink(self, boxpath):
        return os.readlink(self.host(boxpath))

    # --- changes: refused on read-only mounts as the kernel would

    def check_writable(self, boxpath):
        if self.is_readonly(boxpath):
            raise box_error(errno.EROFS, boxpath)

    def open(self, boxpath, mode="rb"):
        writing = any(c in mode for c in "wax+")
        if writing:
            self.check_writable(boxpath)
        if self.isdir(boxpath):
            raise box_error(errno.EISDIR, boxpath)
        f = open(self.host(boxpath), mode)
        return self.limit(f, boxpath) if writing else f

    def limit(self, f, boxpath):
        """`f` as a file on a mount with little room (after a "w" open has emptied it)."""
        room = self.room(boxpath)
        return f if room is None else SpaceLimitedFile(f, room, boxpath)

    def mkdir(self, boxpath, mode=0o755):
        self.check_writable(boxpath)
        os.mkdir(self.host(boxpath), mode)

    def rmdir(self, boxpath):
        self.check_writable(boxpath)
        os.rmdir(self.host(boxpath))

    def remove(self, boxpath):
        self.check_writable(boxpath)
        os.remove(self.host(boxpath))

    def rmtree(self, boxpath):
        self.check_writable(boxpath)
        host = self.host(boxpath)
        if os.path.islink(host) or not os.path.isdir(host):
            os.remove(host)
        else:
            shutil.rmtree(host)

    def rename(self, src, dst):
        self.check_writable(src)
        self.check_writable(dst)
        os.rename(self.host(src), self.host(dst))

    def symlink(self, target, boxpath):
        self.check_writable(boxpath)
        os.symlink(target, self.host(boxpath))

    def chmod(self, boxpath, mode):
        self.check_writable(boxpath)
        os.chmod(self.host(boxpath), mode)

    def utime(self, boxpath, times=None):
        self.check_writable(boxpath)
        os.utime(self.host(boxpath), times)
