"""The relay's HTTP front: the page's files, GET /api/engines, and the
WebSocket upgrades that start pipes. Host and Origin are checked before
anything else. No connection has a thread: each request has a deadline from
its first byte, and connections are held within the open-file limit, an idle
one giving its place up to a new one, a busy server refusing the new one."""
import asyncio
import collections
import ctypes
import ctypes.util
import json
import logging
import os
import re
import secrets
import socket
from http.cookies import CookieError, SimpleCookie
from urllib.parse import unquote

from aiohttp import web
from aiohttp.http import HttpProcessingError

from . import cpu, pipes

KEEP_SECONDS = 5.0        # a kept connection waiting for its next request
BACKLOG = 128
# Files besides the connections: the standard streams, the event loop's own,
# a program being started, and connections being refused (LINGER_MOST).
FIXED_FILES = 64
FILES_PER_PIPE = 4        # its input, its output, its pidfd, one spare (its socket is a connection)
LINGER_MOST = 16
LINGER_SECONDS = 1.0
STATIC_TYPES = {".html": "text/html; charset=utf-8", ".css": "text/css; charset=utf-8",
                ".js": "text/javascript; charset=utf-8", ".svg": "image/svg+xml",
                ".ico": "image/vnd.microsoft.icon"}
PAGE_FILE = re.compile(r"[A-Za-z0-9_-]+\.(?:html|css|js|svg|ico)")
ENGINE_PATH = "/api/engines/"

BUSY_BODY = b'{"error": "the server is busy with other connections; retry"}'
BUSY = (b"HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
        b"Content-Length: %d\r\nConnection: close\r\nRetry-After: 1\r\n"
        b"X-Content-Type-Options: nosniff\r\nServer: %s\r\n\r\n%s"
        % (len(BUSY_BODY), pipes.SERVER_NAME.encode(), BUSY_BODY))
# Requests a client may send ahead of the answers: beyond these it is not
# read from until they are answered.
PIPELINED_MOST = 16
PARSE_SLICE = 4096
# Every answer's; the page's files add their policy.
COMMON_HEADERS = {"Server": pipes.SERVER_NAME, "X-Content-Type-Options": "nosniff",
                  "Referrer-Policy": "no-referrer",
                  "Cross-Origin-Resource-Policy": "same-origin"}
# A page file's precompressed forms beside it, the better first.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))

# A page is known by a cookie of its own, given with the page's HTML: its
# tabs share it, and its pipes are counted by it whatever address they come
# from. A client without one is known by its address.
PAGE_COOKIE = "quorna-page"
PAGE_TOKEN = re.compile(r"[0-9a-f]{32}")
# Spending kept for pages that have no pipe left, until their budget is full
# again: beyond these, the oldest are forgotten.
IDLE_BUDGETS_MOST = 1024

# A connection's states, as the guard sees them.
WAITING, REQUEST, ANSWER, PIPE = range(4)


def web_folder():
    """The page's folder: board/web beside the python folder, in the source
    tree and installed alike (PREFIX/share/quorna/{python,board/web})."""
    python = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    return os.path.join(os.path.dirname(python), "board", "web")


def connection_budget(open_files, max_pipes):
    """The connections that fit in `open_files` beside the pipes' programs
    and a whole backlog accepted at once."""
    return open_files - FIXED_FILES - BACKLOG - max_pipes * FILES_PER_PIPE


def listening_address(host, port):
    """(family, address) to bind for host: an IPv4 address when the name has
    one, else its IPv6 address."""
    try:
        found = socket.getaddrinfo(host or None, port, type=socket.SOCK_STREAM,
                                   flags=socket.AI_PASSIVE)
    except socket.gaierror as error:
        raise OSError("cannot resolve %s: %s" % (host, error))
    family, _, _, _, address = min(found, key=lambda f: f[0] != socket.AF_INET)
    return family, address


def listening_socket(host, port):
    family, address = listening_address(host, port)
    sock = socket.socket(family, socket.SOCK_STREAM)
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if host == "::":
            # Every address of both families, as 0.0.0.0 is every IPv4 one.
            sock.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        sock.bind(address)
        sock.listen(BACKLOG)
        sock.setblocking(False)
    except OSError:
        sock.close()
        raise
    return sock


def allowed_hosts(host, port):
    """The Host headers this server answers: its loopback names and the
    address it listens on, with the port (without it too on port 80)."""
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
    allowed = {"%s:%d" % (name, port) for name in names}
    if port == 80:
        allowed |= names
    return allowed


def accepted_encodings(header):
    """The codings an Accept-Encoding header takes (q above 0)."""
    taken = set()
    for item in header.lower().split(","):
        coding, _, params = item.partition(";")
        q = 1.0
        for param in params.split(";"):
            key, _, value = param.strip().partition("=")
            if key == "q":
                try:
                    q = float(value)
                except ValueError:
                    q = 0.0
        if q > 0:
            taken.add(coding.strip())
    if "*" in taken:
        taken |= {encoding for encoding, _ in ENCODINGS}
    return taken


def if_none_match(header):
    """The entity tags an If-None-Match header names, weak ones as strong."""
    return {tag.strip().removeprefix("W/") for tag in header.split(",")}


def _malloc_trim():
    try:
        return ctypes.CDLL(ctypes.util.find_library("c")).malloc_trim
    except (OSError, AttributeError, TypeError):
        return None     # not glibc: its allocator gives back as it does


MALLOC_TRIM = _malloc_trim()


def give_back_memory():
    if MALLOC_TRIM is not None:
        MALLOC_TRIM(0)


class ClientFaults(logging.Filter):
    """A malformed request is the client's fault, answered 400 by aiohttp:
    nothing for our log, which a client must not be able to fill."""

    def filter(self, record):
        return not (record.exc_info and isinstance(record.exc_info[1], HttpProcessingError))


class Guard:
    """Every connection's deadline and place. A connection waiting for a
    request can be dropped for a new one, the longest waiting first; one
    reading a request or writing its answer must finish by its deadline."""

    def __init__(self, loop, max_connections, request_seconds):
        self.loop = loop
        # From a request's first byte to its end; its answer as long again.
        self.request_seconds = request_seconds
        self.max_connections = max_connections
        self.connections = set()
        self.waiting = collections.OrderedDict()    # the longest waiting first
        self.lingering = 0

    def admit(self, connection):
        if len(self.connections) >= self.max_connections:
            if not self.waiting:
                return False
            oldest, _ = self.waiting.popitem(last=False)
            self.forget(oldest)
            oldest.hang_up()
        self.connections.add(connection)
        self.wait(connection, self.request_seconds)
        return True

    def wait(self, connection, seconds):
        connection.state = WAITING
        self.waiting[connection] = None
        self.deadline(connection, seconds)

    def deadline(self, connection, seconds):
        if connection.timer is not None:
            connection.timer.cancel()
        connection.timer = None if seconds is None else \
            self.loop.call_later(seconds, connection.hang_up)

    def begin(self, connection):
        """A request's first byte."""
        self.waiting.pop(connection, None)
        connection.state = REQUEST
        self.deadline(connection, self.request_seconds)

    def answering(self, connection):
        self.waiting.pop(connection, None)
        connection.state = ANSWER
        connection.more = False
        self.deadline(connection, self.request_seconds)

    def answered(self, connection):
        if connection.state != ANSWER:
            return
        if connection.more:
            self.begin(connection)      # the next request came while this one was answered
        else:
            self.wait(connection, min(KEEP_SECONDS, self.request_seconds))

    def piped(self, connection):
        connection.state = PIPE
        self.deadline(connection, None)

    def forget(self, connection):
        if connection in self.connections:
            self.connections.discard(connection)
            self.waiting.pop(connection, None)
            self.deadline(connection, None)

    def refuse(self, transport):
        """503 at once; the connection reads on for a moment, so that closing
        does not reset the answer away."""
        transport.write(BUSY)
        if self.lingering >= LINGER_MOST or not transport.can_write_eof():
            transport.close()
            return
        transport.write_eof()
        self.lingering += 1

        def end():
            self.lingering -= 1
            pipes.drop(transport)
        self.loop.call_later(LINGER_SECONDS, end)


class Connection(web.RequestHandler):
    """aiohttp's HTTP/1.1 protocol under the guard's eye."""

    def __init__(self, guard, manager, **options):
        super().__init__(manager, loop=guard.loop, **options)
        self.guard = guard
        self.state = WAITING
        self.timer = None
        self.more = False
        self.refused = False
        self.held_back = False
        self.unparsed, self.parsed = b"", 0

    def connection_made(self, transport):
        if not self.guard.admit(self):
            self.refused = True
            self.guard.refuse(transport)
            return
        super().connection_made(transport)

    def data_received(self, data):
        if self.refused:
            return
        if self.state == WAITING:
            self.guard.begin(self)
        elif self.state == ANSWER:
            self.more = True
        if self._upgrade:
            super().data_received(data)
            return
        # aiohttp parses every request that comes, however many wait for
        # their answers: a client that sends ahead and does not read waits,
        # its requests unparsed and no more read.
        self.unparsed = self.unparsed[self.parsed:] + data if self.unparsed else data
        self.parsed = 0
        self.parse()

    def parse(self):
        while self.parsed < len(self.unparsed) and len(self._messages) <= PIPELINED_MOST:
            piece = self.unparsed[self.parsed:self.parsed + PARSE_SLICE]
            self.parsed += len(piece)
            super().data_received(piece)
        if self.parsed < len(self.unparsed):
            if not self._reading_paused and self.transport is not None:
                self.held_back = True
                self.pause_reading()
        else:
            self.unparsed, self.parsed = b"", 0
            if self._reading_paused and self.transport is not None:
                self.resume_reading()

    def next_request(self):
        """A request is being answered: a client held back is read again."""
        if self.unparsed and len(self._messages) <= PIPELINED_MOST // 2:
            self.parse()

    def handle_error(self, request, status=500, exc=None, message=None):
        response = super().handle_error(request, status, exc, message)
        response.headers.update(COMMON_HEADERS)
        return response

    def eof_received(self):
        if self.refused:
            return None
        return super().eof_received()

    def connection_lost(self, exc):
        self.guard.forget(self)
        super().connection_lost(exc)
        if self.held_back:
            # What it made us hold is freed; the allocator keeps the pages
            # unless told to give them back.
            self.guard.loop.call_soon(give_back_memory)

    def hang_up(self):
        self.timer = None
        if self.transport is not None:
            self.transport.abort()


def page_of(request):
    """Who a pipe is counted for: the page's cookie, else the client's address."""
    try:
        cookie = SimpleCookie(request.headers.get("Cookie", ""))
    except CookieError:
        cookie = {}
    token = cookie.get(PAGE_COOKIE)
    if token is not None and PAGE_TOKEN.fullmatch(token.value):
        return "page " + token.value
    return "address " + str(request.remote)


class Relay:
    """The site's files and pipes behind one listening socket."""

    def __init__(self, engines, analyse, *, host="127.0.0.1", port=0, max_pipes=32,
                 max_pipes_per_client=12, idle_seconds=600.0, max_connections=512,
                 request_seconds=30.0, pipe_cpu=cpu.PIPE_CPU, client_cpu=cpu.CLIENT_CPU,
                 verbose=False, web_dir=None):
        self.engines = engines                 # name -> argv
        # quorna-analyse answers the view with --explain and a game's review
        # with --review, which do not go together.
        base = [word for word in analyse if word != "--explain"] if analyse else None
        self.analyse = base + ["--explain"] if base else None
        self.review = base + ["--review"] if base else None
        self.host = host
        self.port = port
        self.max_pipes = max_pipes
        self.max_pipes_per_client = max_pipes_per_client
        self.idle_seconds = idle_seconds
        self.max_connections = max_connections
        self.request_seconds = request_seconds
        self.verbose = verbose
        self.web = web_dir or web_folder()
        # The page's files, by exact name, fixed at start: a path is looked up,
        # never joined, so no spelling of one reaches another file.
        self.files = {"/" + name: name for name in sorted(os.listdir(self.web))
                      if PAGE_FILE.fullmatch(name) and os.path.isfile(os.path.join(self.web, name))}
        self.files["/"] = "index.html"
        self.file_cache = {}                    # name -> (mtime, bytes)
        self.pipes = {}                         # Pipe -> its page (page_of)
        self.per_client = collections.Counter()
        self.pipe_cpu = pipe_cpu
        self.client_cpu = client_cpu
        self.budgets = collections.OrderedDict()    # page -> Bucket of CPU seconds
        self.stopping = False
        self.server = None
        self.watcher = None

    async def start(self):
        loop = asyncio.get_running_loop()
        sock = listening_socket(self.host, self.port)
        self.port = sock.getsockname()[1]
        self.allowed_hosts = allowed_hosts(self.host, self.port)
        self.guard = Guard(loop, self.max_connections, self.request_seconds)
        options = {"keepalive_timeout": None, "lingering_time": 2.0}
        logging.getLogger("aiohttp.server").addFilter(ClientFaults())
        if self.verbose:
            logging.basicConfig(level=logging.INFO, format="%(message)s")
        else:
            options["access_log"] = None
        manager = web.Server(self.handle)
        self.server = await loop.create_server(lambda: Connection(self.guard, manager, **options),
                                               sock=sock, backlog=BACKLOG)
        shown = {"": "127.0.0.1", "0.0.0.0": "127.0.0.1", "::": "[::1]"}.get(
            self.host, "[%s]" % self.host if ":" in self.host else self.host)
        self.url = "http://%s:%d/" % (shown, self.port)
        self.watcher = loop.create_task(self.watch_cpu())

    async def stop(self):
        """Every program killed and reaped, every connection closed."""
        self.stopping = True
        self.server.close()
        if self.watcher is not None:
            self.watcher.cancel()
        live = list(self.pipes)
        for pipe in live:
            pipe.finish(pipes.GOING_AWAY, "the server is stopping")
        ended = [p.ended for p in live]
        if ended:
            await asyncio.wait(ended, timeout=5.0)
        # The pages have a moment for the close frames, then every connection goes.
        closing = [p.closing for p in live if p.closing is not None]
        if closing:
            await asyncio.wait(closing, timeout=1.0)
        for connection in list(self.guard.connections):
            connection.hang_up()
        handled = [p.handled for p in live]
        if handled:
            await asyncio.wait(handled, timeout=2.0)
        # A pipe still winding down when the loop closes would leave its
        # process's transport to the garbage collector, which then complains
        # on stderr about the closed loop; its program is killed by now.
        for pipe in live:
            if pipe.program is not None:
                pipe.program.transport.close()
        await asyncio.sleep(0)
        return all(e.done() for e in ended)

    # -- the processor

    async def watch_cpu(self):
        while True:
            await asyncio.sleep(cpu.TICK_SECONDS)
            self.charge()

    def charge(self):
        """Reads what every program spent since the last time, and ends the
        pipes whose budget, or whose page's, is spent."""
        live = [pipe for pipe in self.pipes if pipe.pid is not None and pipe.closing is None]
        times = cpu.group_times([pipe.pid for pipe in live])
        spending = []
        for pipe in live:
            spent = pipe.spend(times[pipe.pid])
            if spent > 0:
                budget = self.budget_of(self.pipes[pipe])
                budget.take(spent)
                spending.append((pipe, budget))
        # A page whose budget is spent: each of its programs still spending goes.
        for pipe, budget in spending:
            if budget.left < 0 and pipe.closing is None:
                pipe.finish(pipes.CPU_SPENT, "this page's programs spent "
                            + cpu.budget(self.client_cpu))
        for page in [page for page, budget in self.budgets.items()
                     if page not in self.per_client and budget.full()]:
            del self.budgets[page]

    def budget_of(self, page):
        budget = self.budgets.get(page)
        if budget is None:
            budget = self.budgets[page] = pipes.Bucket(asyncio.get_running_loop(),
                                                       self.client_cpu)
            while len(self.budgets) > IDLE_BUDGETS_MOST + self.max_pipes:
                oldest = next(p for p in self.budgets if p not in self.per_client)
                del self.budgets[oldest]
        return budget

    def make_room(self, page):
        """At the limit, the newest pipe of the page holding the most, if it
        holds at least two more than this page: a page that takes every
        place, from however many addresses, gives one up to the next page
        rather than keep it out."""
        if not self.per_client:
            return None
        biggest, held = self.per_client.most_common(1)[0]
        if held <= self.per_client[page] + 1:
            return None
        theirs = [pipe for pipe, of in self.pipes.items() if of == biggest and pipe.closing is None]
        return theirs[-1] if theirs else None

    # -- requests

    async def handle(self, request):
        connection = request.protocol
        self.guard.answering(connection)
        connection.next_request()
        response = self.route(request)
        if not isinstance(response, web.StreamResponse):
            response = await response   # a pipe's, whose socket is closed by now
        if not response.prepared:
            try:
                await response.prepare(request)
                await response.write_eof()
            except ConnectionError:
                return response         # gone mid-answer: ordinary, nothing to report
            self.guard.answered(connection)
        return response

    def route(self, request):
        host = request.headers.get("Host")
        if host is None:
            return self.error(400, "the request names no Host")
        host = host.strip().lower()
        if host not in self.allowed_hosts:
            return self.error(421, "this server does not answer to that Host")
        origin = request.headers.get("Origin")
        if origin is not None and origin.strip().lower() not in self.own_origins(host):
            return self.error(403, "a page of another origin may not use this server")
        if request.method not in ("GET", "HEAD"):
            return self.error(405, "only GET and HEAD are answered here", {"Allow": "GET, HEAD"})
        path = request.raw_path.partition("?")[0]
        if path in self.files:
            return self.page_file(request, self.files[path], host)
        if path == "/api/engines":
            return self.answer(200, {"server": True, "engines": list(self.engines),
                                     "analyse": self.analyse is not None})
        if path == "/api/analyse" and self.analyse:
            return self.open_pipe(request, self.analyse, pipes.ANALYSE_LINE_BYTES)
        if path == "/api/review" and self.review:
            return self.open_pipe(request, self.review, pipes.ANALYSE_LINE_BYTES)
        if path.startswith(ENGINE_PATH):
            try:
                name = unquote(path[len(ENGINE_PATH):], errors="strict")
            except UnicodeDecodeError:
                name = None
            if name in self.engines:
                return self.open_pipe(request, self.engines[name], pipes.ENGINE_LINE_BYTES,
                                      engine=True)
            return self.error(404, "no engine of that name on this server")
        return self.error(404, "no such page")

    @staticmethod
    def own_origins(host):
        origins = {"http://" + host}
        if host.endswith(":80"):
            origins.add("http://" + host[:-3])
        return origins

    @staticmethod
    def answer(status, value, headers=None):
        response = web.Response(status=status, body=json.dumps(value).encode(),
                                content_type="application/json", headers=headers)
        response.headers["Cache-Control"] = "no-store"
        response.headers.update(COMMON_HEADERS)
        return response

    def error(self, status, message, headers=None):
        return self.answer(status, {"error": message}, headers)

    def page_file(self, request, name, host):
        """A file of the page, read again only when it changes; its
        precompressed form when there is one the client takes."""
        accepted = accepted_encodings(request.headers.get("Accept-Encoding", ""))
        for encoding, suffix in ENCODINGS + ((None, ""),):
            if encoding is not None and encoding not in accepted:
                continue
            try:
                body, tag = self.read_file(name + suffix)
                break
            except FileNotFoundError:
                continue
            except OSError:
                return self.error(404, "no such page")
        else:
            return self.error(404, "no such page")
        headers = dict(COMMON_HEADERS)
        headers.update({
            "Content-Type": STATIC_TYPES[os.path.splitext(name)[1]],
            # Kept, and asked after again each time: a changed file is seen at once.
            "Cache-Control": "no-cache", "ETag": tag, "Vary": "Accept-Encoding",
            "X-Frame-Options": "DENY", "Cross-Origin-Opener-Policy": "same-origin",
            # Its pipes are WebSockets to this same host, named outright for
            # the browsers whose 'self' leaves ws: out.
            "Content-Security-Policy": "default-src 'self'; img-src 'self' data:; "
            "connect-src 'self' ws://%s; frame-ancestors 'none'; base-uri 'none'; "
            "form-action 'none'" % host})
        if encoding is not None:
            headers["Content-Encoding"] = encoding
        if name.endswith(".html") and not page_of(request).startswith("page "):
            headers["Set-Cookie"] = "%s=%s; Path=/; HttpOnly; SameSite=Strict" % (
                PAGE_COOKIE, secrets.token_hex(16))
        if tag in if_none_match(request.headers.get("If-None-Match", "")):
            return web.Response(status=304, headers=headers)
        return web.Response(body=body, headers=headers)

    def read_file(self, name):
        """(bytes, entity tag) of a file of the page folder."""
        path = os.path.join(self.web, name)
        with open(path, "rb") as f:
            stat = os.fstat(f.fileno())
            cached = self.file_cache.get(name)
            if cached is None or cached[0] != stat.st_mtime_ns:
                cached = self.file_cache[name] = (stat.st_mtime_ns, f.read())
        # Each form of a file its own tag: its time, its size and its kind.
        return cached[1], '"%x-%x%s"' % (stat.st_mtime_ns, stat.st_size,
                                          os.path.splitext(name)[1].replace(".", "-"))

    async def open_pipe(self, request, argv, line_bytes, engine=False):
        socket_ = pipes.page_socket()
        socket_.headers.update(COMMON_HEADERS)
        if not socket_.can_prepare(request).ok:
            return self.error(426, "a WebSocket upgrade is expected here", {"Upgrade": "websocket"})
        try:
            await socket_.prepare(request)
        except ConnectionError:
            return socket_
        self.guard.piped(request.protocol)
        sock = request.transport.get_extra_info("socket") if request.transport else None
        if sock is not None:
            # The system's buffer for a page grows to megabytes by itself; a
            # page that stops reading is seen (its pongs held) well before.
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, pipes.SEND_BUFFER_BYTES)
        client = page_of(request)
        if len(self.pipes) >= self.max_pipes and not self.stopping \
                and self.per_client[client] < self.max_pipes_per_client:
            victim = self.make_room(client)
            if victim is not None:
                victim.finish(pipes.TRY_LATER, "its place was given to another page "
                              "(limit %d pipes at once)" % self.max_pipes)
                # Killed with its group: gone in a moment.
                await asyncio.wait([victim.ended], timeout=pipes.GRACE_SECONDS * 2)
        if self.stopping:
            await pipes.close(socket_, pipes.GOING_AWAY, "the server is stopping")
        elif self.per_client[client] >= self.max_pipes_per_client:
            await pipes.close(socket_, pipes.TRY_LATER, "too many pipes from this page "
                              "(limit %d)" % self.max_pipes_per_client)
        elif len(self.pipes) >= self.max_pipes:
            await pipes.close(socket_, pipes.TRY_LATER,
                              "too many pipes at once (limit %d)" % self.max_pipes)
        else:
            pipe = pipes.Pipe(socket_, argv, line_bytes, self.idle_seconds, engine=engine,
                              cpu_rate=self.pipe_cpu)
            self.pipes[pipe] = client
            self.per_client[client] += 1

            def free(_):
                # The place is the program's: free once it is gone, while
                # the socket may still be closing.
                del self.pipes[pipe]
                self.per_client[client] -= 1
                if not self.per_client[client]:
                    del self.per_client[client]
            pipe.ended.add_done_callback(free)
            await pipe.run()
        return socket_

