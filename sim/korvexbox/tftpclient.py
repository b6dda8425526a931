"""The box's busybox tftp client: fetches one file over TFTP (RFC 1350, block size option of
RFC 2348) from a loopback address. Used by the shell's `tftp -g` command."""

import socket
import struct

RRQ, DATA, ACK, ERROR, OACK = 1, 3, 4, 5, 6
TIMEOUT = 1.5
RETRIES = 3


class TftpError(Exception):
    pass


def fetch(host, remote, out, blksize=None, port=69, stop_after=None, check=None):
    """Writes the file `remote` from host:port into `out`; returns the number of bytes.
    `stop_after`: stop answering after that many blocks (a fault). `check` is called while
    waiting (the shell's interrupt check)."""
    request = struct.pack("!H", RRQ) + remote.encode("latin-1") + b"\0octet\0"
    size = 512
    if blksize:
        request += b"blksize\0" + str(blksize).encode() + b"\0"
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.settimeout(TIMEOUT)
    try:
        peer = None
        last_sent = request
        target = (host, port)
        expected = 1
        blocks = 0
        total = 0
        tries = 0
        while True:
            sock.sendto(last_sent, target)
            try:
                packet, source = sock.recvfrom(65536 + 4)
            except socket.timeout:
                tries += 1
                if check:
                    check()
                if tries >= RETRIES:
                    raise TftpError("timeout")
                continue
            if peer is None:
                peer = source
                target = source
            elif source != peer:
                continue  # another port's packet: not ours
            tries = 0
            if len(packet) < 4:
                raise TftpError("bad packet")
            opcode, number = struct.unpack("!HH", packet[:4])
            if opcode == ERROR:
                raise TftpError("server error: (%d) %s" % (
                    number, packet[4:].split(b"\0")[0].decode("latin-1")))
            if opcode == OACK and expected == 1:
                fields = packet[2:].split(b"\0")
                options = dict(zip(fields[0::2], fields[1::2]))
                if b"blksize" in options:
                    size = int(options[b"blksize"])
                last_sent = struct.pack("!HH", ACK, 0)
                continue
            if opcode != DATA:
                raise TftpError("unexpected packet")
            if number != expected & 0xFFFF:
                last_sent = struct.pack("!HH", ACK, number)  # a duplicate: ACK it again
                continue
            if stop_after is not None and blocks >= stop_after:
                raise TftpError("timeout")
            data = packet[4:]
            out.write(data)
            total += len(data)
            blocks += 1
            expected += 1
            last_sent = struct.pack("!HH", ACK, number)
            if len(data) < size:
                sock.sendto(last_sent, target)
                return total
    finally:
        sock.close()
