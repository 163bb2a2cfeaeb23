# An HTTP server for the network actions' tests: serves the files of one folder as canned
# answers. For a file NAME the folder may also hold NAME.status (the status code, 200 when
# missing) and NAME.headers (header lines to add). The headers of the last request for NAME
# are kept in NAME.request-headers; a POST is answered the same way and its body is kept in
# NAME.request. The path "stall" is
# accepted and never answered; "cut" promises 1000 bytes, sends 500 and closes; "chunkcut"
# sends a chunked body that ends in the middle of a chunk. With --keep-alive it speaks
# HTTP/1.1 and keeps the connection open between requests, as most servers do. Prints the
# port it listens on (on 127.0.0.1), then serves until killed.
#   python3 canned_http_server.py FOLDER [--keep-alive]
import http.server
import os
import sys
import time
import urllib.parse

ROOT = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def _answer(self, with_body):
        name = urllib.parse.urlparse(self.path).path.lstrip("/")
        if name == "stall":
            time.sleep(3600)
            return
        if name in ("cut", "chunkcut"):
            self._cut(name, with_body)
            return
        path = os.path.join(ROOT, name)
        if name and "/" not in name:
            with open(path + ".request-headers", "w") as f:
                f.write(str(self.headers))
        if not name or "/" in name or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "9")
            self.end_headers()
            if with_body:
                self.wfile.write(b"not found")
            return
        status = 200
        if os.path.isfile(path + ".status"):
            with open(path + ".status") as f:
                status = int(f.read().strip())
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(status)
        if os.path.isfile(path + ".headers"):
            with open(path + ".headers") as f:
                for line in f.read().splitlines():
                    if ":" in line:
                        key, value = line.split(":", 1)
                        self.send_header(key.strip(), value.strip())
        if status not in (204, 304):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if with_body and status not in (204, 304):
            self.wfile.write(body)

    def _cut(self, name, with_body):
        self.send_response(200)
        if name == "cut":
            self.send_header("Content-Length", "1000")
        else:
            self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        if with_body:
            if name == "cut":
                self.wfile.write(b"x" * 500)
            else:
                self.wfile.write(b"64\r\n" + b"y" * 100 + b"\r\n3e8\r\n" + b"y" * 500)
            self.wfile.flush()
            self.close_connection = True

    def do_HEAD(self):
        self._answer(False)

    def do_GET(self):
        self._answer(True)

    def do_POST(self):
        name = urllib.parse.urlparse(self.path).path.lstrip("/")
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if name and "/" not in name and name != "stall":
            with open(os.path.join(ROOT, name + ".request"), "wb") as f:
                f.write(body)
        self._answer(True)


if "--keep-alive" in sys.argv[2:]:
    Handler.protocol_version = "HTTP/1.1"
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
