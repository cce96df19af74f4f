# SPDX-License-Identifier: Zlib
"""Headless Chromium driven over the DevTools protocol on a pipe (fds 3 and
4, NUL-separated JSON), and the studio's own web server in a process of its
own; standard library only."""

import base64
import fcntl
import json
import os
import shutil
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time


class Failure(Exception):
    pass


class Site:
    """The studio's own server (serve.py) on a free port of 127.0.0.1, in a
    process of its own: url, pid, what it wrote to standard error. Always close() it."""

    def __init__(self, serve_py, directory):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.url = f"http://127.0.0.1:{self.port}/"
        self._err = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([sys.executable, serve_py, "--quiet", "--port", str(self.port), directory],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self._err)
        deadline = time.monotonic() + 20
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                if self.proc.poll() is not None or time.monotonic() > deadline:
                    self.close()
                    raise Failure(f"serve.py did not start: {self.stderr().strip()}")
                time.sleep(0.05)

    @property
    def pid(self):
        return self.proc.pid

    def stderr(self):
        self._err.seek(0)
        return self._err.read().decode(errors="replace")

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Browser:
    """One headless Chromium with one page. Always close() it."""

    def __init__(self, chromium="chromium", width=1200, height=720):
        self.profile = tempfile.mkdtemp(prefix="zek-studio-chromium-")
        # The browser's ends go to fds 3 and 4 in the child. Moved above them
        # first: a pipe end that already is 3 or 4 (the caller had them free)
        # would be dup2'd onto itself and stay close-on-exec, and the end on 3
        # must not be overwritten before it is copied to 4 either.
        to_browser, self._send = os.pipe()
        self._recv, from_browser = os.pipe()
        to_browser, from_browser = (self._above(fd, 10) for fd in (to_browser, from_browser))
        args = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--remote-debugging-pipe", "--autoplay-policy=no-user-gesture-required",
                "--user-data-dir=" + self.profile, f"--window-size={width},{height}", "about:blank"]

        # In the child: the browser reads fd 3 and writes fd 4 (dup2 onto another
        # descriptor clears close-on-exec). Other descriptors of this process
        # are close-on-exec, so close_fds is not needed.
        def pipes():
            os.dup2(to_browser, 3)
            os.dup2(from_browser, 4)
            os.setsid()

        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, preexec_fn=pipes, close_fds=False)
        os.close(to_browser)
        os.close(from_browser)
        self._buffer = b""
        self._id = 0
        self._events = []
        self.session = None
        try:
            targets = self.call("Target.getTargets")["targetInfos"]
            page = next((t for t in targets if t["type"] == "page"), None)
            if page is None:
                raise Failure("Chromium started without a page")
            self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]
            self.call("Page.enable")
            self.call("Runtime.enable")
        except BaseException:
            self.close()
            raise

    @staticmethod
    def _above(fd, lowest):
        """fd moved to the lowest free descriptor at or above lowest, close-on-exec."""
        moved = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, lowest)
        os.close(fd)
        return moved

    def close(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()
        for fd in (self._send, self._recv):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def _message(self, deadline):
        while b"\0" not in self._buffer:
            if time.monotonic() > deadline:
                raise Failure("Chromium did not answer in time")
            ready, _, _ = select.select([self._recv], [], [], 0.5)
            if ready:
                chunk = os.read(self._recv, 1 << 20)
                if not chunk:
                    raise Failure("Chromium closed its pipe (it crashed or did not start)")
                self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, wait=60, **params):
        self._id += 1
        command = {"id": self._id, "method": method, "params": params}
        if self.session and not method.startswith("Target."):
            command["sessionId"] = self.session
        os.write(self._send, json.dumps(command).encode() + b"\0")
        deadline = time.monotonic() + wait
        while True:
            m = self._message(deadline)
            if m.get("id") == self._id:
                if "error" in m:
                    raise Failure(f"{method}: {m['error'].get('message')}")
                return m.get("result", {})
            if "method" in m:
                self._events.append(m)

    def wait_event(self, method, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            for i, m in enumerate(self._events):
                if m["method"] == method:
                    return self._events.pop(i)
            self._events.append(self._message(deadline))

    def open(self, url, timeout=60):
        self._events.clear()
        self.call("Page.navigate", url=url)
        self.wait_event("Page.loadEventFired", timeout)

    def eval(self, expression, timeout=120):
        """The value of a JavaScript expression (awaited if a promise);
        raises Failure with the page's exception text."""
        r = self.call("Runtime.evaluate", wait=timeout + 5, expression=expression, awaitPromise=True,
                      returnByValue=True, timeout=timeout * 1000)
        if "exceptionDetails" in r:
            d = r["exceptionDetails"]
            raise Failure(d.get("exception", {}).get("description") or d.get("text"))
        return r["result"].get("value")

    def screenshot(self):
        return base64.b64decode(self.call("Page.captureScreenshot", format="png")["data"])
