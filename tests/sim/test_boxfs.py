"""Path resolution of the box tree: what keeps every shell path inside it."""

import os
import shutil
import sys
import tempfile
import unittest

from simhelper import sys_path_sim

sys.path.insert(0, sys_path_sim)
from korvexbox.boxfs import BoxFS  # noqa: E402


class BoxFSTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="boxfs-")
        self.addCleanup(shutil.rmtree, self.tmp)
        root = os.path.join(self.tmp, "root")
        for d in ("var/tmp", "hdd/movie", "etc"):
            os.makedirs(os.path.join(root, d))
        links = {"var/up": "../..", "var/abs": "/etc", "var/escape": "/../../../..",
                 "hdd/loop": "loop", "hdd/filme": "movie", "var/host": self.tmp}
        for name, target in links.items():
            os.symlink(target, os.path.join(root, name))
        self.fs = BoxFS(root)

    def test_resolve_stays_inside(self):
        cases = [
            # path, cwd, follow the last link, expected box path
            ("/var/tmp/../../etc", "/", True, "/etc"),
            ("../../../../..", "/var/tmp", True, "/"),
            ("/var/up/etc", "/", True, "/etc"),
            ("/var/abs/passwd", "/", True, "/etc/passwd"),
            ("/var/escape/tmp/x", "/", True, "/tmp/x"),
            ("/var/host/escaped", "/", True, self.tmp + "/escaped"),
            ("filme/a.ts", "/hdd", True, "/hdd/movie/a.ts"),
            ("/hdd/filme", "/", False, "/hdd/filme"),
            ("./x/./y//z", "/var", True, "/var/x/y/z"),
        ]
        for path, cwd, follow, expected in cases:
            with self.subTest(path=path, cwd=cwd):
                resolved = self.fs.resolve(path, cwd, follow_last=follow)
                self.assertEqual(resolved, expected)
                host = os.path.realpath(self.fs.host(resolved))
                self.assertTrue(host.startswith(self.fs.root), host)

    def test_link_loop_is_an_error(self):
        with self.assertRaises(OSError):
            self.fs.resolve("/hdd/loop/x")

    def test_read_only_paths_refuse_changes(self):
        self.fs.is_readonly = lambda p: not p.startswith("/var/")
        with self.assertRaises(OSError):
            self.fs.open("/etc/x", "wb")
        with self.assertRaises(OSError):
            self.fs.mkdir("/etc/sub")
        with self.fs.open("/var/tmp/ok", "wb") as f:
            f.write(b"ok")
        self.fs.rename("/var/tmp/ok", "/var/tmp/ok2")
        with self.assertRaises(OSError):
            self.fs.rename("/var/tmp/ok2", "/etc/ok2")


if __name__ == "__main__":
    unittest.main()
