#!/usr/bin/python3
"""A box gone wrong, for measuring KVX itself: Telnet on 23 and FTP on 21 of one loopback
address send one hostile scenario to every client, as fast as the client reads.

Scenarios:
  csi-params    Telnet: endless escape sequences with 40 parameters each
  text-no-eol   Telnet: 100 MB of text without a line end
  osc-pairs     Telnet: endless "ESC ]" pairs
  iac-flood     Telnet: IAC DO/DONT without end, never reading the answers
  ftp-greeting  FTP: "220-" then 100 MB of empty lines
  ftp-listing   FTP: logs in, then an endless listing for every LIST
"""
import socket
import sys
import threading

MB = 1024 * 1024


def telnet_payload(kind):
    if kind == "csi-params":
        chunk = (b"\x1b[" + b";".join([b"1"] * 40) + b"m") * 2000
        while True:
            yield chunk
    elif kind == "text-no-eol":
        chunk = b"x" * MB
        for _ in range(100):
            yield chunk
    elif kind == "osc-pairs":
        chunk = b"\x1b]" * (MB // 2)
        while True:
            yield chunk
    elif kind == "iac-flood":
        chunk = b"\xff\xfd\x01\xff\xfe\x03" * (MB // 6)
        while True:
            yield chunk
    else:
        yield b"login: "


def serve_telnet(conn, kind):
    with conn:
        try:
            for chunk in telnet_payload(kind):
                conn.sendall(chunk)
            threading.Event().wait()
        except OSError:
            pass


def serve_ftp(conn, kind, address):
    f = conn.makefile("rwb", buffering=0)
    try:
        if kind == "ftp-greeting":
            conn.sendall(b"220-hello\r\n")
            chunk = b"\r\n" * (MB // 2)
            for _ in range(200):
                conn.sendall(chunk)
            conn.sendall(b"220 ready\r\n")
        else:
            conn.sendall(b"220 ready\r\n")
        data_server = None
        while True:
            line = f.readline()
            if not line:
                return
            cmd = line.strip().split(b" ")[0].upper()
            if cmd == b"USER":
                conn.sendall(b"331 password\r\n")
            elif cmd == b"PASS":
                conn.sendall(b"230 in\r\n")
            elif cmd == b"PWD":
                conn.sendall(b'257 "/" here\r\n')
            elif cmd in (b"PASV", b"EPSV"):
                data_server = socket.socket()
                data_server.bind((address, 0))
                data_server.listen(1)
                port = data_server.getsockname()[1]
                if cmd == b"EPSV":
                    conn.sendall(b"229 ok (|||%d|)\r\n" % port)
                else:
                    h = address.replace(".", ",").encode()
                    conn.sendall(b"227 ok (%s,%d,%d)\r\n" % (h, port // 256, port % 256))
            elif cmd == b"LIST" and data_server is not None:
                conn.sendall(b"150 here\r\n")
                data, _ = data_server.accept()
                row = b"-rw-r--r--    1 root     root         1234 Jan  1 00:00 file%08d.txt\r\n"
                try:
                    n = 0
                    while True:
                        data.sendall(b"".join(row % (n + i) for i in range(1000)))
                        n += 1000
                except OSError:
                    pass
                data.close()
                data_server.close()
                data_server = None
            elif cmd == b"QUIT":
                conn.sendall(b"221 bye\r\n")
                return
            else:
                conn.sendall(b"200 ok\r\n")
    except OSError:
        pass
    finally:
        conn.close()


def listen(address, port, handler):
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((address, port))
    server.listen(16)
    while True:
        conn, peer = server.accept()
        print(f"port {port}: client {peer[0]}:{peer[1]}", file=sys.stderr, flush=True)
        threading.Thread(target=handler, args=(conn,), daemon=True).start()


def main():
    address, kind = sys.argv[1], sys.argv[2]
    ftp_kind = kind if kind.startswith("ftp-") else "plain"
    telnet_kind = kind if not kind.startswith("ftp-") else "plain"
    threading.Thread(target=listen, args=(address, 23, lambda c: serve_telnet(c, telnet_kind)),
                     daemon=True).start()
    listen(address, 21, lambda c: serve_ftp(c, ftp_kind, address))


if __name__ == "__main__":
    main()
