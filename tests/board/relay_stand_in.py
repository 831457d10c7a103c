#!/usr/bin/env python3
"""A test-only stand-in for quorna-board's relay: the page's files, and each
engine (or quorna-analyse) as a child process behind a WebSocket, one line per
message each way, as the relay's contract has it. Enough for the page's
browser test; the real relay checks Host and Origin and keeps limits.

    relay_stand_in.py [--port N] --engine NAME=COMMAND... [--analyse COMMAND]

Prints "open http://127.0.0.1:PORT/" first, as quorna-board does.
"""
import argparse
import asyncio
import os
import shlex
import signal

from aiohttp import WSMsgType, web

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE = os.path.join(os.path.dirname(os.path.dirname(HERE)), "board", "web")
LINE_CAP = {"engine": 16 * 1024, "analyse": 1024 * 1024}
GRACE_SECONDS = 1.0
CHILDREN = set()


async def relay(request, argv, cap):
    socket = web.WebSocketResponse()
    await socket.prepare(request)
    try:
        child = await asyncio.create_subprocess_exec(
            *argv, stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE, limit=cap + 2)
    except OSError as error:
        await socket.close(code=4003, message=("cannot start: %s" % error.strerror).encode()[:120])
        return socket
    CHILDREN.add(child)

    async def out():
        try:
            while True:
                line = await child.stdout.readline()
                if not line:
                    break
                if not socket.closed:
                    await socket.send_str(line.rstrip(b"\n").rstrip(b"\r").decode("utf-8", "replace"))
        except ConnectionResetError:
            pass
        except (ValueError, asyncio.LimitOverrunError):
            child.kill()
            await socket.close(code=4001, message=b"a line longer than %d bytes" % cap)
            return
        code = await child.wait()
        reason = "exited with status %d" % code if code >= 0 else "killed by signal %d" % -code
        await socket.close(code=4000, message=reason.encode())

    reader = asyncio.ensure_future(out())
    async for message in socket:
        if message.type == WSMsgType.TEXT:
            try:
                child.stdin.write(message.data.encode() + b"\n")
                await child.stdin.drain()
            except (BrokenPipeError, ConnectionResetError):
                pass
    # The page went: the program's input ends, and it is killed after a grace.
    if child.returncode is None:
        try:
            child.stdin.close()
            await asyncio.wait_for(child.wait(), GRACE_SECONDS)
        except (asyncio.TimeoutError, BrokenPipeError, ConnectionResetError):
            child.kill()
    # The reader closes the socket with the program's end, if the page has not.
    await reader
    CHILDREN.discard(child)
    return socket


def make_app(engines, analyse):
    async def listing(request):
        return web.json_response({"server": True, "engines": list(engines), "analyse": bool(analyse)})

    async def engine(request):
        name = request.match_info["name"]
        if name not in engines:
            return web.json_response({"error": "no engine named %s" % name}, status=404)
        return await relay(request, engines[name], LINE_CAP["engine"])

    async def analyser(request):
        if not analyse:
            return web.json_response({"error": "no quorna-analyse"}, status=404)
        return await relay(request, analyse, LINE_CAP["analyse"])

    async def index(request):
        return web.FileResponse(os.path.join(PAGE, "index.html"))

    app = web.Application()
    app.router.add_get("/api/engines", listing)
    app.router.add_get("/api/engines/{name}", engine)
    app.router.add_get("/api/analyse", analyser)
    app.router.add_get("/", index)
    app.router.add_static("/", PAGE)
    return app


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--engine", action="append", default=[])
    parser.add_argument("--analyse")
    options = parser.parse_args()
    engines = dict((name, shlex.split(command)) for name, _, command in
                   (e.partition("=") for e in options.engine))
    analyse = shlex.split(options.analyse) if options.analyse else None

    async def serve():
        runner = web.AppRunner(make_app(engines, analyse))
        await runner.setup()
        site = web.TCPSite(runner, "127.0.0.1", options.port)
        await site.start()
        port = site._server.sockets[0].getsockname()[1]
        print("open http://127.0.0.1:%d/ (a test's relay)" % port, flush=True)
        stop = asyncio.Event()
        asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set)
        await stop.wait()
        for child in list(CHILDREN):
            child.kill()
            await child.wait()
        await runner.cleanup()

    asyncio.run(serve())
    # The ended children's transports would be collected after the loop has
    # closed, each with a traceback: the process ends here instead.
    os._exit(0)


if __name__ == "__main__":
    main()
