"""The HTTP front: the page's files and the JSON API, one handler per route.
Every input is checked before use; a bad one is a 4xx with a short reason."""
import json
import os
import re
import socket
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

from .engines import UserError

MAX_BODY = 64 * 1024
STATIC_TYPES = {".html": "text/html; charset=utf-8", ".css": "text/css; charset=utf-8",
                ".js": "text/javascript; charset=utf-8"}
STATIC = {"/": "index.html", "/index.html": "index.html", "/board.css": "board.css",
          "/board.js": "board.js"}
GAME_ROUTE = re.compile(r"/api/games/([^/]+)(?:/([^/]+))?")


def web_folder():
    """The page's folder: board/web beside the python folder, in the source
    tree and installed alike (PREFIX/share/quorna/{python,board/web})."""
    python = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    return os.path.join(os.path.dirname(python), "board", "web")


class Handler(BaseHTTPRequestHandler):
    server_version = "quorna-board"
    timeout = 30    # a client that stalls mid-request gives its thread back

    def log_message(self, fmt, *args):
        if self.server.verbose:
            super().log_message(fmt, *args)

    # -- answers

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
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def error(self, status, message):
        if status == 413:
            self.close_connection = True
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
        value = self.query.get("since", ["0"])[0]
        return int(value) if value.isdigit() else 0

    def read_json(self):
        if self.headers.get("Transfer-Encoding"):
            raise UserError("chunked bodies are not accepted", 411)
        length = self.headers.get("Content-Length", "0")
        if not length.isdigit():
            raise UserError("the Content-Length is not a number", 400)
        if int(length) > MAX_BODY:
            raise UserError("the body is over %d bytes" % MAX_BODY, 413)
        body = self.rfile.read(int(length))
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
            if url.path in STATIC and routes is self.GET_ROUTES:
                return self.serve_file(STATIC[url.path])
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
            body = self.read_json() if routes is self.POST_ROUTES else None
            return handler(self, *args) if body is None else handler(self, body, *args)
        except UserError as error:
            return self.error(error.status, str(error))

    # -- the routes

    def serve_file(self, name):
        with open(os.path.join(self.server.web, name), "rb") as f:
            return self.reply(200, f.read(), STATIC_TYPES[os.path.splitext(name)[1]])

    def get_engines(self):
        table = self.server.table
        return self.reply(200, {"engines": list(table.engines), "analyse": bool(table.analyser.argv)})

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


class BoardServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, table, verbose=False, web=None):
        super().__init__(address, Handler)
        self.table = table
        self.verbose = verbose
        self.web = web or web_folder()
        host, port = self.server_address[:2]
        names = {"127.0.0.1", "localhost", "[::1]", address[0].lower()}
        if ":" in address[0]:
            names.add("[%s]" % address[0].lower())
        if address[0] in ("", "0.0.0.0", "::"):
            # Listening everywhere: other machines name this one by its names.
            names |= {socket.gethostname().lower(), socket.getfqdn().lower()}
            try:
                names |= set(socket.gethostbyname_ex(socket.gethostname())[2])
            except OSError:
                pass
        self.allowed_hosts = {"%s:%d" % (name, port) for name in names}
        if port == 80:
            self.allowed_hosts |= names
        self.url = "http://%s:%d/" % ("127.0.0.1" if address[0] in ("", "0.0.0.0")
                                      else address[0], port)
