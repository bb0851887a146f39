#!/usr/bin/env python3
"""Agenda server stand-in for the tests.

usage: list_server.py ROUTES LOG

Listens on 127.0.0.1 and a free port, prints the port on the first line of
standard output. Every request is appended to LOG as one JSON line
{"method", "path", "headers"} before it is answered. ROUTES is a JSON file,
read again for every request:
  {"/raw/path": [response, response, ...]}
where the n-th request of a path gets the n-th response (the last one once
the list is used up). A response is an object:
  status  (200)       reply status
  body    ("")        reply body, text sent as Latin-1 bytes; or
  body_hex            the body as hexadecimal bytes
  delay   (0)         seconds to wait before answering
  stall   (false)     send the headers and half the body, then send nothing more
  cut     (false)     send the headers and half the body, then close
  headers ({})        further reply headers
A path without a route gets 404.
"""
import ctypes
import json
import signal
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROUTES, LOG = sys.argv[1], sys.argv[2]
# End with the test that started us, even when it dies without stopping us.
try:
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
except (OSError, AttributeError):
    pass
counts = {}
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        # The target exactly as sent: http.server folds a leading "//" in
        # self.path into "/".
        self.path = self.requestline.split(" ")[1]
        with lock:
            with open(LOG, "a", encoding="utf-8") as log:
                log.write(json.dumps({"method": "GET", "path": self.path,
                                      "headers": {k: v for k, v in self.headers.items()}}) + "\n")
            try:
                with open(ROUTES, encoding="utf-8") as f:
                    routes = json.load(f)
            except (OSError, ValueError):
                routes = {}
            n = counts.get(self.path, 0)
            counts[self.path] = n + 1
        answers = routes.get(self.path)
        if not answers:
            answer = {"status": 404}
        else:
            answer = answers[min(n, len(answers) - 1)]
        if answer.get("delay"):
            time.sleep(answer["delay"])
        if "body_hex" in answer:
            body = bytes.fromhex(answer["body_hex"])
        else:
            body = answer.get("body", "").encode("latin-1")
        self.send_response(answer.get("status", 200))
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        for name, value in answer.get("headers", {}).items():
            self.send_header(name, value)
        self.end_headers()
        if answer.get("cut"):
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if answer.get("stall"):
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            time.sleep(3600)
            return
        self.wfile.write(body)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
