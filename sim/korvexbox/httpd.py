"""The box's web server: the cgi-bin commands and a small web interface.

Every request line goes to http.log with its header lines as received, then an
empty line. Texts from the box (channel and movie names, messages) are in the
box's two-byte form, which a browser reads as UTF-8.
"""

import base64
import html
import http.server
import select
import socket
import socketserver
import threading
import time
import urllib.parse

from . import boxtext


def _e(text):
    return html.escape(text if isinstance(text, str) else boxtext.to_text(text))


NAV = [("/", "Übersicht"), ("/channels", "Sender"), ("/recordings", "Aufnahmen"),
       ("/timers", "Timer"), ("/plugins", "Plugins"), ("/message", "Nachricht"),
       ("/showRemoteControl", "Fernbedienung")]

STYLE = """body{font-family:Verdana,Arial,sans-serif;font-size:13px;background:#eef1f5;margin:0}
h1{background:#1c3f6e;color:#fff;margin:0;padding:10px 16px;font-size:18px}
nav{background:#d5dce6;padding:6px 16px}nav a{margin-right:14px;color:#1c3f6e}
main{padding:12px 16px}table{border-collapse:collapse}td,th{border:1px solid #b8c2d0;
padding:3px 8px;text-align:left}th{background:#d5dce6}.rc a{display:inline-block;width:56px;
margin:3px;padding:8px 0;text-align:center;background:#333;color:#fff;border-radius:10px;
text-decoration:none}.rc a.red{background:#b22}.rc a.green{background:#292}
.rc a.yellow{background:#bb2}.rc a.blue{background:#22b}"""


def page(title, body, small=False):
    nav = "" if small else "<nav>" + "".join(
        f'<a href="{href}">{_e(text)}</a>' for href, text in NAV) + "</nav>"
    return (f'<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>Korvex - {_e(title)}'
            f"</title><style>{STYLE}</style></head><body><h1>{_e(title)}</h1>{nav}"
            f"<main>{body}</main></body></html>\n").encode("utf-8", "surrogateescape")


RC_KEYS = [["power", "mute"], ["1", "2", "3"], ["4", "5", "6"], ["7", "8", "9"],
           ["lame", "0", "help"], ["red", "green", "yellow", "blue"],
           ["", "up", ""], ["left", "ok", "right"], ["", "down", ""],
           ["vol+", "menu", "vol-"], ["tv", "radio", "text"]]


class BoxHTTPHandler(http.server.BaseHTTPRequestHandler):
    server_version = "korvex-httpd/1.3"
    sys_version = ""
    protocol_version = "HTTP/1.0"
    box = None
    service = None

    def log_message(self, format, *args):
        pass

    def parse_request(self):
        ok = super().parse_request()
        lines = [self.raw_requestline.rstrip(b"\r\n")]
        headers = getattr(self, "headers", None)
        if headers is not None:
            lines += [f"{k}: {v}".encode("latin-1", "replace") for k, v in headers.items()]
        lines.append(b"")
        self.box.log.write_block("http.log", lines)
        return ok

    def do_HEAD(self):
        self._serve(head=True)

    def do_GET(self):
        self._serve(head=False)

    # --- plumbing

    def _reply(self, code, body, ctype="text/html; charset=utf-8", extra=()):
        if isinstance(body, str):
            body = body.encode("utf-8", "surrogateescape")
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        if not self._head:
            self.wfile.write(body)

    def _text(self, code, text):
        self._reply(code, text, "text/plain; charset=utf-8")

    def _authorized(self):
        if not self.box.http_auth:
            return True
        value = self.headers.get("Authorization", "")
        scheme, _, token = value.partition(" ")
        if scheme.lower() != "basic":
            return False
        try:
            user, _, password = base64.b64decode(token.strip()).decode(
                "utf-8", "surrogateescape").partition(":")
        except ValueError:
            return False
        return user == self.box.ftp_user and password == self.box.ftp_password

    def _hold(self):
        # Never answer: wait until the client gives up or the box goes down.
        while not self.service.stopping:
            readable, _, _ = select.select([self.connection], [], [], 0.2)
            if readable:
                try:
                    if not self.connection.recv(1024, socket.MSG_PEEK):
                        return
                    self.connection.recv(1024)
                except OSError:
                    return

    def _delay(self, milliseconds):
        # A slow box: the answer comes late, but it comes (unless the box goes down).
        if not milliseconds:
            return
        self.box.log.event(f"http {self.path} delayed {int(milliseconds)} ms")
        deadline = time.monotonic() + milliseconds / 1000
        while not self.service.stopping and time.monotonic() < deadline:
            time.sleep(min(0.05, max(0, deadline - time.monotonic())))

    def _serve(self, head):
        self._head = head
        faults = self.box.faults
        if faults.get("http-silent") is not None:
            self.box.log.event(f"http {self.path} not answered")
            self._hold()
            self.close_connection = True
            return
        self._delay(faults.number("http-delay"))
        if faults.get("http-500") is not None:
            self._reply(500, page("Fehler", "<p>500 Internal Server Error</p>"))
            return
        if not self._authorized():
            self._reply(401, page("Anmeldung", "<p>Bitte anmelden.</p>"),
                        extra=[("WWW-Authenticate", 'Basic realm="Korvex"')])
            return
        parts = urllib.parse.urlsplit(self.path)
        route = ROUTES.get(parts.path.rstrip("/") or "/")
        if route is None:
            self._reply(404, page("Nicht gefunden", f"<p>{_e(parts.path)} gibt es nicht.</p>"))
            return
        route(self, parts.query)

    # --- cgi-bin commands

    def cgi_message(self, query):
        raw = query[4:] if query.startswith("msg=") else query
        text = urllib.parse.unquote_to_bytes(raw.replace("+", " "))
        self.box.show_message(text)
        self._text(200, "+ok\n")

    def cgi_admin(self, query):
        command = urllib.parse.parse_qs(query).get("command", [""])[0]
        if command not in ("shutdown", "standby", "wakeup"):
            self._text(400, "-error: unknown command\n")
            return
        self.box.log.event(f"http admin {command}")
        self._text(200, "+ok\n")
        if command == "shutdown":
            self.box.request_power_off()
        else:
            self.box.standby = command == "standby"

    def cgi_reload_recordings(self, query):
        count = self.box.reload_recordings()
        self.box.log.event(f"http reloadRecordings {count} movies, "
                           f"{self.box.recordings_missing} missing in "
                           f"{self.box.recordings_folder()}")
        self._text(200, "+ok\n")

    def cgi_start_plugin(self, query):
        # The name arrives as KVX puts it, without encoding: take the raw text.
        name = query[5:] if query.startswith("name=") else ""
        name = urllib.parse.unquote(name)
        base = name[:-4] if name.endswith(".cfg") else name
        for folder in ("/var/tuxbox/plugins", "/lib/tuxbox/plugins"):
            cfg = f"{folder}/{base}.cfg"
            if base and "/" not in base and self.box.fs.exists(cfg) \
                    and self.box.fs.exists(f"{folder}/{base}.so"):
                self.box.log.event(f"http startPlugin {name}")
                self._text(200, "+ok\n")
                return
        self.box.log.event(f"http startPlugin {name} not found")
        self._text(404, "-error: plugin not found\n")

    def cgi_rc(self, query):
        key = urllib.parse.parse_qs(query).get("key", [query])[0]
        self.box.log.event(f"http rc {key}")
        self.send_response(204)
        self.send_header("Content-Length", "0")
        self.end_headers()

    # --- pages

    def page_index(self, query):
        b = self.box
        body = ("<p>Willkommen auf Ihrer Korvex.</p><table>"
                f"<tr><th>Image</th><td>Korvex Linux 1.3.2</td></tr>"
                f"<tr><th>Adresse</th><td>{_e(b.address)}</td></tr>"
                f"<tr><th>Zustand</th><td>{'Standby' if b.standby else 'Eingeschaltet'}</td></tr>"
                f"<tr><th>Aufnahmen</th><td>{len(b.recordings)}</td></tr>"
                f"<tr><th>Letzte Nachricht</th><td>{_e(b.last_message or b'-')}</td></tr>"
                "</table><h3>Laufwerke</h3><table><tr><th>Gerät</th><th>Ort</th><th>Typ</th></tr>"
                + "".join(f"<tr><td>{_e(m.device)}</td><td>{_e(m.point)}</td><td>{_e(m.fstype)}"
                          "</td></tr>" for m in b.mounts.listing()) + "</table>")
        self._reply(200, page("Korvex Web-Interface", body))

    def page_channels(self, query):
        services = boxtext.read_services(self.box.fs)
        body = []
        for kind, title in ((1, "Fernsehen"), (2, "Radio"), (None, "Sonstige")):
            rows = [s for s in services if (s["type"] == kind if kind else s["type"] not in (1, 2))]
            body.append(f"<h3>{title} ({len(rows)})</h3><table><tr><th>Nr.</th><th>Name</th>"
                        "<th>Anbieter</th></tr>")
            body += [f"<tr><td>{s['number']}</td><td>{_e(s['name'])}</td>"
                     f"<td>{_e(s['provider'])}</td></tr>" for s in rows]
            body.append("</table>")
        self._reply(200, page("Senderliste", "".join(body)))

    def page_recordings(self, query):
        rows = "".join(f"<tr><td>{_e(r['description'])}</td><td>{_e(r['path'])}</td></tr>"
                       for r in self.box.recordings)
        self._reply(200, page("Aufnahmen", "<table><tr><th>Titel</th><th>Datei</th></tr>"
                              + rows + "</table>"))

    def page_timers(self, query):
        lines = boxtext.read_lines(self.box.fs, "/var/share/dvb2001/timer-events.dat")
        self._reply(200, page("Timer", "<pre>" + "\n".join(_e(l) for l in lines) + "</pre>"))

    def page_plugins(self, query):
        rows = []
        for folder, loc in (("/lib/tuxbox/plugins", "lib"), ("/var/tuxbox/plugins", "var")):
            for p in boxtext.read_plugins(self.box.fs, folder):
                link = urllib.parse.quote(p["base"] + ".cfg")
                rows.append(f"<tr><td>{_e(p['name'])}</td><td>{loc}</td><td>"
                            f'<a href="/cgi-bin/startPlugin?name={link}">Starten</a></td></tr>')
        self._reply(200, page("Plugins", "<table><tr><th>Name</th><th>Ort</th><th></th></tr>"
                              + "".join(rows) + "</table>"))

    def page_message(self, query):
        self._reply(200, page("Nachricht", '<form action="/cgi-bin/message" method="get">'
                              '<input name="msg" size="40"> <input type="submit" '
                              'value="Senden"></form>'))

    def page_remote(self, query):
        rows = []
        for row in RC_KEYS:
            cells = []
            for key in row:
                if not key:
                    cells.append('<a style="visibility:hidden">-</a>')
                    continue
                cls = key if key in ("red", "green", "yellow", "blue") else ""
                cells.append(f'<a class="{cls}" href="/cgi-bin/rc?key={urllib.parse.quote(key)}"'
                             f">{_e(key)}</a>")
            rows.append("<div>" + "".join(cells) + "</div>")
        self._reply(200, page("Fernbedienung", '<div class="rc">' + "".join(rows) + "</div>",
                              small=True))


ROUTES = {
    "/": BoxHTTPHandler.page_index, "/index.html": BoxHTTPHandler.page_index,
    "/channels": BoxHTTPHandler.page_channels, "/recordings": BoxHTTPHandler.page_recordings,
    "/timers": BoxHTTPHandler.page_timers, "/plugins": BoxHTTPHandler.page_plugins,
    "/message": BoxHTTPHandler.page_message, "/showRemoteControl": BoxHTTPHandler.page_remote,
    "/cgi-bin/message": BoxHTTPHandler.cgi_message, "/cgi-bin/admin": BoxHTTPHandler.cgi_admin,
    "/cgi-bin/reloadRecordings": BoxHTTPHandler.cgi_reload_recordings,
    "/cgi-bin/startPlugin": BoxHTTPHandler.cgi_start_plugin, "/cgi-bin/rc": BoxHTTPHandler.cgi_rc,
}


class HttpServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, handler):
        self.open_connections = set()
        self.conn_lock = threading.Lock()
        super().__init__(address, handler)

    def server_bind(self):
        # HTTPServer.server_bind looks up the name of its own address (getfqdn): without DNS
        # that waits for the resolver's time-out. The handlers never use the name.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def process_request(self, request, client_address):
        with self.conn_lock:
            self.open_connections.add(request)
        super().process_request(request, client_address)

    def shutdown_request(self, request):
        with self.conn_lock:
            self.open_connections.discard(request)
        super().shutdown_request(request)


class HttpService:
    def __init__(self, box, address, port):
        handler = type("Handler", (BoxHTTPHandler,), {})
        handler.box = box
        handler.service = self
        self.stopping = False
        self.server = HttpServer((address, port), handler)
        self.thread = None

    def start(self):
        self.thread = threading.Thread(target=self.server.serve_forever, args=(0.1,),
                                       daemon=True, name="http")
        self.thread.start()

    def stop(self):
        self.stopping = True
        if self.thread is not None:
            self.server.shutdown()
        self.server.server_close()
        with self.server.conn_lock:
            conns = list(self.server.open_connections)
        for c in conns:
            try:
                c.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
