#!/usr/bin/env python3
# SPDX-License-Identifier: Zlib
"""zek studio's local web server: the built site's files on 127.0.0.1, and
nothing else (no listings, nothing outside the site, symlinks included).

  serve.py [--port N] [--quiet] SITE

A few worker threads answer; connections beyond them wait in the listen
queue, which holds a page's burst of requests. Text and the modules go out
gzip-compressed to a browser that takes it, every answer with the page's
Content-Security-Policy. Standard library only.
"""

import argparse
import gzip
import http.server
import os
import sys
import threading
import urllib.parse
from concurrent.futures import ThreadPoolExecutor

BACKLOG = 128  # connections the kernel holds while the workers are busy
WORKERS = 8    # threads that answer
TIMEOUT = 10   # seconds a connection may stay silent

TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
         ".css": "text/css; charset=utf-8", ".mml": "text/plain; charset=utf-8", ".txt": "text/plain; charset=utf-8",
         ".json": "application/json", ".svg": "image/svg+xml", ".png": "image/png", ".wasm": "application/wasm"}
COMPRESSED = {".html", ".js", ".css", ".mml", ".txt", ".json", ".svg", ".wasm"}
ALIASES = {"/favicon.ico": "/favicon.svg"}  # for the clients that ask without reading the page

# The page's scripts and styles are its own files; WebAssembly compiles
# ('wasm-unsafe-eval'); downloads and pictures are blob: and data: URLs.
CSP = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' data: blob:; "
       "media-src 'self' blob:; connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
       "frame-ancestors 'none'")


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "zek-studio"
    sys_version = ""
    timeout = TIMEOUT

    def do_GET(self):
        self.answer(body=True)

    def do_HEAD(self):
        self.answer(body=False)

    def end_headers(self):
        self.send_header("Content-Security-Policy", CSP)
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Referrer-Policy", "no-referrer")
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        super().end_headers()

    def log_message(self, form, *args):
        if not self.server.quiet:
            super().log_message(form, *args)

    def file(self):
        """The site's file the request names, or None with the error sent."""
        raw = urllib.parse.urlsplit(self.path).path
        raw = ALIASES.get(raw, raw)
        try:
            name = urllib.parse.unquote(raw, errors="strict")
        except UnicodeDecodeError:
            name = None
        parts = name.split("/")[1:] if name and name.startswith("/") else None
        if parts is None or any(c in name for c in "\0\\") or any(p in (".", "..") for p in parts):
            self.send_error(400, "Bad path")
            return None
        site = self.server.site
        real = os.path.realpath(os.path.join(site, *[p for p in parts if p]))
        if os.path.isdir(real):
            real = os.path.realpath(os.path.join(real, "index.html"))
        inside = real.startswith(site + os.sep)
        if not inside or any(p.startswith(".") for p in parts) or not os.path.isfile(real):
            self.send_error(404, "Not found")
            return None
        return real

    def takes_gzip(self):
        for item in self.headers.get("Accept-Encoding", "").split(","):
            coding, _, q = item.strip().partition(";")
            if coding.strip().lower() == "gzip":
                return q.replace(" ", "") not in ("q=0", "q=0.0", "q=0.00", "q=0.000")
        return False

    def answer(self, body):
        path = self.file()
        if path is None:
            return
        ext = os.path.splitext(path)[1].lower()
        try:
            data, zipped = self.server.content(path, ext in COMPRESSED and self.takes_gzip())
        except OSError:
            self.send_error(404, "Not found")
            return
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(ext, "application/octet-stream"))
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-cache")
        if ext in COMPRESSED:
            self.send_header("Vary", "Accept-Encoding")
        if zipped:
            self.send_header("Content-Encoding", "gzip")
        self.end_headers()
        if body:
            self.wfile.write(data)


class Server(http.server.HTTPServer):
    request_queue_size = BACKLOG

    def __init__(self, address, site, quiet=False):
        self.site = os.path.realpath(site)
        self.quiet = quiet
        self.pool = ThreadPoolExecutor(WORKERS, thread_name_prefix="zek-studio")
        self.free = threading.BoundedSemaphore(WORKERS)  # no more accepted than answered
        self.zipped = {}  # (path, mtime, size) -> the compressed bytes
        self.lock = threading.Lock()
        super().__init__(address, Handler)

    def content(self, path, compress):
        """The file's bytes, gzip-compressed if asked (kept while it is unchanged); and whether they are."""
        with open(path, "rb") as f:
            stat = os.fstat(f.fileno())
            data = f.read()
        if not compress:
            return data, False
        key = (path, stat.st_mtime_ns, stat.st_size)
        with self.lock:
            zipped = self.zipped.get(key)
        if zipped is None:
            zipped = gzip.compress(data, 6, mtime=0)
            with self.lock:
                self.zipped[key] = zipped
        return zipped, True

    def process_request(self, request, client_address):
        self.free.acquire()
        self.pool.submit(self.work, request, client_address)

    def work(self, request, client_address):
        try:
            self.finish_request(request, client_address)
        except Exception:
            self.handle_error(request, client_address)
        finally:
            self.shutdown_request(request)
            self.free.release()

    def handle_error(self, request, client_address):
        """One line, not a traceback: a client that went away is no fault of the site."""
        print(f"zek studio: {client_address[0]}: {sys.exc_info()[1]!r}", file=sys.stderr)

    def server_close(self):
        super().server_close()
        self.pool.shutdown(wait=False)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--port", type=int, default=8000)
    ap.add_argument("--quiet", action="store_true", help="no line for each request")
    ap.add_argument("site")
    args = ap.parse_args()
    if not os.path.isfile(os.path.join(args.site, "index.html")):
        print(f"serve.py: {args.site} holds no index.html", file=sys.stderr)
        return 1
    server = Server(("127.0.0.1", args.port), args.site, args.quiet)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
