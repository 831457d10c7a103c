#!/usr/bin/python3
"""A static host for measuring the site as a phone meets it: Debian's nginx
serving a folder with the settings that docs/web.md gives (each file's
precompressed copy, .br or .gz, to a browser that accepts it), on 127.0.0.1.

    /usr/bin/python3 tools/static_host.py FOLDER PORT      serves until stopped

tools/lighthouse.sh and tools/first_visit.py start it; it measures, it is not
a way to publish the site (nginx runs as one process of the caller's).
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

# The module's own configuration file, as Debian's nginx package enables it.
BROTLI_MODULE = "/usr/lib/nginx/modules/ngx_http_brotli_static_module.so"

CONFIG = """
load_module %(module)s;
daemon off;
master_process off;
worker_processes 1;
error_log %(temp)s/error.log;
pid %(temp)s/nginx.pid;
events { worker_connections 256; }
http {
  include /etc/nginx/mime.types;
  types { application/manifest+json webmanifest; }
  access_log off;
  client_body_temp_path %(temp)s/body;
  proxy_temp_path %(temp)s/proxy;
  fastcgi_temp_path %(temp)s/fastcgi;
  uwsgi_temp_path %(temp)s/uwsgi;
  scgi_temp_path %(temp)s/scgi;
  server {
    listen 127.0.0.1:%(port)d;
    root %(root)s;
    brotli_static on;
    gzip_static on;
    gzip_vary on;
  }
}
"""


def missing():
    """Why this machine cannot serve, or None."""
    if not shutil.which("nginx") and not os.path.exists("/usr/sbin/nginx"):
        return "no nginx (apt-get install nginx libnginx-mod-http-brotli-static)"
    if not os.path.exists(BROTLI_MODULE):
        return "no brotli module for nginx (apt-get install libnginx-mod-http-brotli-static)"
    return None


def start(folder, port):
    """nginx serving folder on 127.0.0.1:port, as a Popen; its files go when it is stopped."""
    temp = tempfile.mkdtemp(prefix="quorna-static-")
    conf = os.path.join(temp, "nginx.conf")
    with open(conf, "w") as f:
        f.write(CONFIG % {"module": BROTLI_MODULE, "temp": temp, "port": port, "root": os.path.abspath(folder)})
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    process = subprocess.Popen([nginx, "-c", conf, "-p", temp, "-e", os.path.join(temp, "error.log")])
    process.temp = temp
    return process


def stop(process):
    process.terminate()
    process.wait()
    shutil.rmtree(process.temp, ignore_errors=True)


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: static_host.py FOLDER PORT")
    why = missing()
    if why:
        sys.exit("static_host: " + why)
    process = start(argv[1], int(argv[2]))
    # Stopped by a signal, it stops nginx with it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        return process.wait()
    except KeyboardInterrupt:
        return 0
    finally:
        stop(process)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
