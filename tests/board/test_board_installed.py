#!/usr/bin/env python3
"""`cmake --install` gives bin/quorna-board, which serves the page and relays
lines to the installed pbrain-quorna (and quorna-analyse) found beside it, and
writes nothing into the installed folders, even with Python free to write
bytecode.

    test_board_installed.py CMAKE BUILD_DIR PREFIX
"""
import asyncio
import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import sys

import aiohttp

cmake, build, prefix = sys.argv[1:4]
shutil.rmtree(prefix, ignore_errors=True)
subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True,
               stdout=subprocess.DEVNULL)
for path in ("bin/quorna-board", "bin/pbrain-quorna", "share/quorna/python/quorna/__init__.py",
             "share/quorna/python/quorna/board/cli.py",
             "share/quorna/board/web/index.html", "share/quorna/board/web/board.js",
             "share/quorna/board/web/board.css"):
    assert os.path.isfile(os.path.join(prefix, path)), "not installed: " + path


def installed_files():
    return sorted(os.path.relpath(os.path.join(folder, name), prefix)
                  for folder, subfolders, names in os.walk(prefix) for name in names + subfolders)


before = installed_files()

# Found through PATH, as a person starts it; started from elsewhere, so nothing
# of the source or build tree is at hand.
env = dict(os.environ, PATH=os.path.join(prefix, "bin") + os.pathsep + os.environ["PATH"])
# Whatever the environment running the test says, Python may write bytecode.
env.pop("PYTHONDONTWRITEBYTECODE", None)
env.pop("PYTHONPATH", None)
server = subprocess.Popen(["quorna-board", "--port", "0"], cwd="/", env=env,
                          stdout=subprocess.PIPE, text=True)
try:
    line = server.stdout.readline()
    port = int(re.search(r"http://127\.0\.0\.1:(\d+)/", line).group(1))

    def request(method, path, body=None):
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
        connection.request(method, path, body)
        response = connection.getresponse()
        return response.status, response.read()

    status, page = request("GET", "/")
    assert status == 200 and b"<title>quorna-board</title>" in page, (status, page[:200])
    assert request("GET", "/board.js")[0] == 200
    status, body = request("GET", "/api/engines")
    analyse = os.path.isfile(os.path.join(prefix, "bin", "quorna-analyse"))
    assert status == 200 and json.loads(body) == {"server": True, "engines": ["Quorna"],
                                                  "analyse": analyse}, body

    async def talk(path, *lines):
        async with aiohttp.ClientSession() as session:
            async with session.ws_connect("http://127.0.0.1:%d%s" % (port, path),
                                          headers={"Origin": "http://127.0.0.1:%d" % port},
                                          max_msg_size=0) as socket_:
                answers = []
                for line in lines:
                    await socket_.send_str(line)
                    answers.append((await socket_.receive(20)).data)
                return answers

    answers = asyncio.run(talk("/api/engines/Quorna", "START 20", "BEGIN"))
    assert answers == ["OK", "10,10"], answers
    if analyse:
        # The view's tool is found beside the launcher too.
        answer = asyncio.run(talk("/api/analyse", "10,10"))[0]
        assert json.loads(answer)["to_move"] == 2, answer[:200]
    server.send_signal(signal.SIGTERM)
    assert server.wait(timeout=20) == 0
    written = sorted(set(installed_files()) - set(before))
    assert not written, "the server wrote into the installed folders: %s" % written
finally:
    if server.poll() is None:
        server.kill()
        server.wait()
    server.stdout.close()
print("installed quorna-board serves the page and relays to the installed engine")
