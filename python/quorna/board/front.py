"""The HTTP front: the page's files and the JSON API, one handler per route.
Every input is checked before use; a bad one is a 4xx with a short reason.

A connection has a thread of its own, and there are at most MAX_CONNECTIONS
of them: one more is answered 503 at once. Each request must arrive whole
within REQUEST_SECONDS, however slowly its bytes come."""
import io
import json
import os
import re
import selectors
import socket
import threading
import time
from http.server import BaseHTTPRequestHandler, HTTPServer
from urllib.parse import parse_qs, urlsplit

from .engines import UserError

MAX_BODY = 64 * 1024
MAX_CONNECTIONS = 64
REQUEST_SECONDS = 30.0
KEEP_SECONDS = 5.0
BACKLOG = 128
NUMBER_DIGITS = 9
STATIC_TYPES = {".html": "text/html; charset=utf-8", ".css": "text/css; charset=utf-8",
                ".js": "text/javascript; charset=utf-8", ".svg": "image/svg+xml"}
PAGE_FILE = re.compile(r"[A-Za-z0-9_-]+\.(?:html|css|js|svg)")
GAME_ROUTE = re.compile(r"/api/games/([^/]+)(?:/([^/]+))?")


def web_folder():
    """The page's folder: board/web beside the python folder, in the source
    tree and installed alike (PREFIX/share/quorna/{python,board/web})."""
    python = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    return os.path.join(os.path.dirname(python), "board", "web")


def whole_number(text, what):
    """A count from a request: ASCII digits, not too many of them."""
    if not (text.isascii() and text.isdigit() and len(text) <= NUMBER_DIGITS):
        raise UserError("%s must be a whole number of at most %d digits" % (what, NUMBER_DIGITS))
    return int(text)


class DeadlineReader(io.RawIOBase):
    """A socket's input that ends at a deadline, not only after a silence:
    each read may wait only for what is left of the time."""

    def __init__(self, sock):
        self.sock = sock
        self.deadline = None

    def readable(self):
        return True

    def readinto(self, buffer):
        if self.deadline is not None:
            left = self.deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("the request took too long")
            self.sock.settimeout(left)
        return self.sock.recv_into(buffer)


class Handler(BaseHTTPRequestHandler):
    server_version = "quorna-board"
    protocol_version = "HTTP/1.1"     # connections are kept between requests

    def setup(self):
        super().setup()
        self.requests = 0
        # An answer leaves as soon as it is written, never held back for an ACK.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.reader = DeadlineReader(self.connection)
        self.rfile = io.BufferedReader(self.reader)

    def handle_one_request(self):
        self.body_read = False
        if self.requests:
            # A kept connection waits a while for its next request, then goes.
            self.reader.deadline = time.monotonic() + min(KEEP_SECONDS,
                                                          self.server.request_seconds)
            try:
                if not self.rfile.peek(1):
                    self.close_connection = True
                    return
            except TimeoutError:
                self.close_connection = True
                return
        self.requests += 1
        # The clock runs from the first byte of the request to the end of its body.
        self.reader.deadline = time.monotonic() + self.server.request_seconds
        super().handle_one_request()

    def log_message(self, fmt, *args):
        if self.server.verbose:
            super().log_message(fmt, *args)

    # -- answers

    def send_response(self, *args):
        # Writing has a deadline of its own, for the whole answer.
        self.reader.deadline = None
        self.connection.settimeout(self.server.request_seconds)
        super().send_response(*args)

    def reply(self, status, body, content_type="application/json", extra=()):
        if not isinstance(body, bytes):
            body = (json.dumps(body) if content_type == "application/json" else body).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("X-Frame-Options", "DENY")
        self.send_header("Content-Security-Policy",
                         "default-src 'self'; img-src 'self' data:; connect-src 'self'; "
                         "frame-ancestors 'none'")
        for key, value in extra:
            self.send_header(key, value)
        if self.body_left():
            # What is left of it would be taken for the next request.
            self.send_header("Connection", "close")
        # Headers and body in one write (flush_headers sends the buffer).
        self._headers_buffer.append(b"\r\n")
        if self.command != "HEAD":
            self._headers_buffer.append(body)
        self.flush_headers()

    def body_left(self):
        """Whether the request came with a body that was not read."""
        if self.body_read:
            return False
        return bool(self.headers.get("Transfer-Encoding")) or \
            self.headers.get("Content-Length", "0").strip() not in ("", "0")

    def error(self, status, message):
        self.reply(status, {"error": message})

    # -- checks of the request

    def host_allowed(self):
        host = (self.headers.get("Host") or "").strip().lower()
        if host not in self.server.allowed_hosts:
            return False
        origin = self.headers.get("Origin")
        if origin is not None:
            parts = urlsplit(origin.lower())
            if parts.scheme != "http" or parts.netloc not in self.server.allowed_hosts:
                return False
        return True

    def since(self):
        """The first log entry the client lacks (0 without it)."""
        return whole_number(self.query.get("since", ["0"])[0], "since")

    def read_json(self):
        if self.headers.get("Transfer-Encoding"):
            raise UserError("chunked bodies are not accepted", 411)
        if len(self.headers.get_all("Content-Length", [])) > 1:
            raise UserError("Content-Length is given more than once")
        length = whole_number(self.headers.get("Content-Length", "0").strip(), "Content-Length")
        if length > MAX_BODY:
            raise UserError("the body is over %d bytes" % MAX_BODY, 413)
        body = self.rfile.read(length)
        self.body_read = len(body) == length
        if not body:
            return {}
        try:
            value = json.loads(body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError, RecursionError):
            raise UserError("the body is not JSON")
        if not isinstance(value, dict):
            raise UserError("the body must be a JSON object")
        return value

    # -- dispatch

    def do_GET(self):
        self.dispatch(self.GET_ROUTES)

    do_HEAD = do_GET

    def do_POST(self):
        self.dispatch(self.POST_ROUTES)

    def dispatch(self, routes):
        if not self.host_allowed():
            return self.error(403, "foreign Host header or origin")
        url = urlsplit(self.path)
        self.query = parse_qs(url.query)
        try:
            if url.path in self.server.static and routes is self.GET_ROUTES:
                return self.serve_file(self.server.static[url.path])
            match = GAME_ROUTE.fullmatch(url.path)
            if match:
                handler = routes.get(("game", match.group(2)))
                args = (match.group(1),)
            else:
                handler = routes.get(url.path)
                args = ()
            if handler is None:
                return self.error(404, "no such page" if routes is self.GET_ROUTES
                                  else "no such action")
            if routes is self.POST_ROUTES:
                args = (self.read_json(),) + args
            return handler(self, *args)
        except UserError as error:
            return self.error(error.status, str(error))

    # -- the routes

    def serve_file(self, name):
        return self.reply(200, self.server.page_file(name), STATIC_TYPES[os.path.splitext(name)[1]])

    def get_engines(self):
        table = self.server.table
        # "server": the page's in-browser engine answers false here.
        return self.reply(200, {"engines": list(table.engines),
                                "analyse": bool(table.analyser.argv), "server": True})

    def get_game(self, game_id):
        return self.reply(200, self.server.table.state(game_id, self.since()))

    def get_export(self, game_id):
        fmt = self.query.get("format", ["sgf"])[0]
        text, filename = self.server.table.export(game_id, fmt)
        return self.reply(200, text, "text/plain; charset=utf-8",
                          [("Content-Disposition", 'attachment; filename="%s"' % filename)])

    def post_new_game(self, body):
        return self.reply(200, self.server.table.new_game(body, self.since()))

    def post_analyse(self, body):
        return self.reply(200, self.server.table.analyse(body.get("moves")))

    def post_move(self, body, game_id):
        return self.reply(200, self.server.table.move(game_id, body.get("x"), body.get("y"),
                                                      self.since()))

    def post_step(self, body, game_id):
        return self.reply(200, self.server.table.step(game_id, self.since()))

    def post_undo(self, body, game_id):
        return self.reply(200, self.server.table.undo(game_id, self.since()))

    def post_close(self, body, game_id):
        return self.reply(200, self.server.table.close(game_id))

    GET_ROUTES = {"/api/engines": get_engines, ("game", None): get_game,
                  ("game", "export"): get_export}
    POST_ROUTES = {"/api/games": post_new_game, "/api/analyse": post_analyse,
                   ("game", "move"): post_move, ("game", "step"): post_step,
                   ("game", "undo"): post_undo, ("game", "close"): post_close}


BUSY_BODY = b'{"error": "the server is busy with other connections; retry"}'
BUSY = (b"HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
        b"Content-Length: %d\r\nConnection: close\r\nRetry-After: 1\r\n\r\n%s"
        % (len(BUSY_BODY), BUSY_BODY))


class Refuser:
    """Answers the connections beyond the limit with 503 at once, one thread
    for all of them: it reads what they send for a moment, so that closing
    does not reset the answer away, then closes."""

    LINGER_SECONDS = 1.0
    MOST = 256

    def __init__(self):
        self.selector = selectors.DefaultSelector()
        self.waiting = {}          # socket -> when it is closed at the latest
        self.lock = threading.Lock()
        self.wake_read, self.wake_write = socket.socketpair()
        self.selector.register(self.wake_read, selectors.EVENT_READ)
        self.stopping = False
        self.thread = threading.Thread(target=self.run, name="refuser", daemon=True)
        self.thread.start()

    def refuse(self, sock):
        try:
            sock.setblocking(False)
            sock.send(BUSY)
            sock.shutdown(socket.SHUT_WR)
        except OSError:
            sock.close()
            return
        with self.lock:
            if len(self.waiting) >= self.MOST or self.stopping:
                sock.close()
                return
            self.waiting[sock] = time.monotonic() + self.LINGER_SECONDS
            self.selector.register(sock, selectors.EVENT_READ)
        self.wake_write.send(b"x")

    def run(self):
        while not self.stopping:
            with self.lock:
                soonest = min(self.waiting.values(), default=None)
            timeout = None if soonest is None else max(0.0, soonest - time.monotonic())
            for key, _ in self.selector.select(timeout):
                if key.fileobj is self.wake_read:
                    self.wake_read.recv(4096)
                    continue
                try:
                    if key.fileobj.recv(65536):
                        continue
                except OSError:
                    pass
                self.drop(key.fileobj)
            now = time.monotonic()
            with self.lock:
                late = [sock for sock, until in self.waiting.items() if until <= now]
            for sock in late:
                self.drop(sock)

    def drop(self, sock):
        with self.lock:
            if self.waiting.pop(sock, None) is not None:
                self.selector.unregister(sock)
                sock.close()

    def stop(self):
        with self.lock:
            self.stopping = True
        self.wake_write.send(b"x")
        self.thread.join(5)
        for sock in list(self.waiting):
            self.drop(sock)
        self.selector.close()
        self.wake_read.close()
        self.wake_write.close()


def listening_address(host, port):
    """(family, address) to bind for host: an IPv4 address when the name has
    one (as before IPv6 was known here), else its IPv6 address."""
    try:
        found = socket.getaddrinfo(host or None, port, type=socket.SOCK_STREAM,
                                   flags=socket.AI_PASSIVE)
    except socket.gaierror as error:
        raise OSError("cannot resolve %s: %s" % (host, error))
    family, _, _, _, address = min(found, key=lambda f: f[0] != socket.AF_INET)
    return family, address


class BoardServer(HTTPServer):
    request_queue_size = BACKLOG
    daemon_threads = True

    def __init__(self, address, table, verbose=False, web=None,
                 max_connections=MAX_CONNECTIONS, request_seconds=REQUEST_SECONDS):
        host = address[0]
        self.address_family, bind_to = listening_address(host, address[1])
        super().__init__(bind_to, Handler, bind_and_activate=False)
        try:
            if host == "::":
                # Every address of both families, as 0.0.0.0 is every IPv4 one.
                self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
            self.server_bind()
            self.server_activate()
        except OSError:
            self.server_close()
            raise
        self.table = table
        self.verbose = verbose
        self.web = web or web_folder()
        # The page's files, by exact name, fixed at start: a path is looked up,
        # never joined, so no spelling of one reaches another file.
        self.static = {"/" + name: name for name in sorted(os.listdir(self.web))
                       if PAGE_FILE.fullmatch(name)
                       and os.path.isfile(os.path.join(self.web, name))}
        self.static["/"] = "index.html"
        self.request_seconds = request_seconds
        self.slots = threading.BoundedSemaphore(max_connections)
        self.page_files = {}             # name -> (mtime, bytes)
        self.refuser = Refuser()
        port = self.server_address[1]
        names = {"127.0.0.1", "localhost", "[::1]", host.lower()}
        if ":" in host:
            names.add("[%s]" % host.lower())
        if host in ("", "0.0.0.0", "::"):
            # Listening everywhere: other machines name this one by its names.
            names |= {socket.gethostname().lower(), socket.getfqdn().lower()}
            try:
                names |= set(socket.gethostbyname_ex(socket.gethostname())[2])
            except OSError:
                pass
        self.allowed_hosts = {"%s:%d" % (name, port) for name in names}
        if port == 80:
            self.allowed_hosts |= names
        shown = {"": "127.0.0.1", "0.0.0.0": "127.0.0.1", "::": "[::1]"}.get(
            host, "[%s]" % host if ":" in host else host)
        self.url = "http://%s:%d/" % (shown, port)

    def page_file(self, name):
        """A file of the page, read again only when it changes."""
        path = os.path.join(self.web, name)
        mtime = os.stat(path).st_mtime_ns
        cached = self.page_files.get(name)
        if cached is None or cached[0] != mtime:
            with open(path, "rb") as f:
                cached = self.page_files[name] = (mtime, f.read())
        return cached[1]

    def process_request(self, request, client_address):
        if not self.slots.acquire(blocking=False):
            self.refuser.refuse(request)
            return
        try:
            threading.Thread(target=self.serve_connection, args=(request, client_address),
                             daemon=True).start()
        except RuntimeError:
            self.slots.release()
            self.shutdown_request(request)

    def serve_connection(self, request, client_address):
        try:
            self.finish_request(request, client_address)
        except (ConnectionError, TimeoutError):
            pass    # a client that went away or stalled: ordinary, nothing to report
        except Exception:
            self.handle_error(request, client_address)
        finally:
            self.shutdown_request(request)
            self.slots.release()

    def server_close(self):
        super().server_close()
        refuser = getattr(self, "refuser", None)
        if refuser is not None:
            refuser.stop()
