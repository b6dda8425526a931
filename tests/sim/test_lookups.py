"""The box looks up no names: a machine without DNS (a test namespace with nothing beyond
loopback) would make every look-up wait for the resolver's time-out."""

import os
import socket
import tempfile
import unittest
from ftplib import FTP

from simhelper import Sim, TelnetClient, curl

# Runs the box program with the resolver calls replaced: each call is written to a file and
# fails as it would without DNS. getaddrinfo of a numeric address needs no resolver.
LAUNCHER = r"""
import ipaddress, os, runpy, socket, sys
log = open(os.environ["SIM_LOOKUP_LOG"], "a", buffering=1)
def record(name, args):
    log.write(f"{name} {args!r}\n")
def failing(name):
    def call(*args, **kwargs):
        record(name, args)
        raise socket.herror(1, "no resolver here")
    return call
for name in ("gethostbyaddr", "gethostbyname", "gethostbyname_ex", "getnameinfo"):
    setattr(socket, name, failing(name))
def getfqdn(name=""):
    record("getfqdn", (name,))
    return name
socket.getfqdn = getfqdn
real_getaddrinfo = socket.getaddrinfo
def getaddrinfo(host, *args, **kwargs):
    try:
        if host is not None:
            ipaddress.ip_address(host.decode() if isinstance(host, bytes) else host)
    except ValueError:
        record("getaddrinfo", (host,))
    return real_getaddrinfo(host, *args, **kwargs)
socket.getaddrinfo = getaddrinfo
program = sys.argv[1]
sys.argv = sys.argv[1:]
runpy.run_path(program, run_name="__main__")
"""


class LookupTest(unittest.TestCase):
    def test_no_name_look_ups_at_start_or_in_sessions(self):
        with tempfile.NamedTemporaryFile(prefix="sim-lookups-") as calls:
            os.environ["SIM_LOOKUP_LOG"] = calls.name
            with Sim(launcher=["/usr/bin/python3", "-B", "-c", LAUNCHER]) as sim:
                code, out, err = curl("-i", "--http1.0", sim.url("http", "/"))
                self.assertEqual(code, 0, err)
                self.assertTrue(out.startswith(b"HTTP/1.0 200"), out[:80])
                telnet = TelnetClient(sim.address)
                telnet.login()
                self.assertIn(b"Linux", telnet.run("uname"))
                telnet.close()
                ftp = FTP()
                ftp.connect(sim.address, 21, timeout=10)
                ftp.login("root", "plover")
                self.assertIn("hdd", ftp.nlst("/"))
                ftp.quit()
            with open(calls.name) as f:
                self.assertEqual(f.read(), "")


if __name__ == "__main__":
    unittest.main()
