#!/usr/bin/python3
"""A loopback HTTPS server for the dashboard host (and a second site, other.<host>) with a certificate made for
this run.

Usage: https_dashboard_server.py <host> [<port>] (default: a free one).
Prints "ready <port> <spki-sha256-base64>" once it listens, then one "<method> <path>" line per request. Answers
every address with the same small page, except:
  /net/stream       a document sent in two parts: the rest only once /net/first-part-ran was asked for (or after
                    20 s), then "stream: rest after the first part ran" or "stream: rest after waiting" is printed
  /net/doc.pdf      a one-page PDF
  /net/frames       a page with a frame from the other site, which posts "framed" to its parent
  /net/socket       a WebSocket that sends "hello" and closes
  /net/cors         JSON any origin may read
Ends when its standard input closes.
"""
import base64
import hashlib
import json
import http.server
import os
import ssl
import subprocess
import sys
import tempfile
import threading

PAGE = b"<!doctype html><title>d</title><body>dashboard</body>"


def make_certificate(folder, host):
    key, certificate = os.path.join(folder, "key.pem"), os.path.join(folder, "certificate.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", key, "-out", certificate, "-subj", "/CN=" + host,
                    "-addext", f"subjectAltName=DNS:{host},DNS:other.{host}", "-days", "1"], check=True, capture_output=True)
    public_pem = subprocess.run(["openssl", "x509", "-in", certificate, "-pubkey", "-noout"], check=True,
                                capture_output=True).stdout
    public_der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=public_pem, check=True,
                                capture_output=True).stdout
    return key, certificate, base64.b64encode(hashlib.sha256(public_der).digest()).decode()


PDF = (b"%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj 2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj "
       b"3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n")
FIRST_PART = (b"<!doctype html><title>stream</title><body><script>window.order = ['first'];"
              b"fetch('/net/first-part-ran')</script>" + b" " * 4096)
REST = b"<script>window.order.push('rest')</script></body>"
first_part_ran = threading.Event()


def frames_page(host):
    return (f"<!doctype html><title>frames</title><body><script>window.framed = new Promise((resolve) => "
            f"addEventListener('message', (e) => resolve([e.origin, e.data])))</script>"
            f"<iframe src='https://other.{host}/net/framed'></iframe></body>").encode()


FRAMED = b"<!doctype html><script>parent.postMessage('framed', '*')</script>"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # a WebSocket upgrade needs it
    lock = threading.Lock()

    def note(self, line):
        with Handler.lock:
            print(line, flush=True)

    def send(self, content_type, body, headers=()):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def stream(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(FIRST_PART)
        self.wfile.flush()
        ran = first_part_ran.wait(20)
        self.note("stream: rest after the first part ran" if ran else "stream: rest after waiting")
        self.wfile.write(REST)
        self.close_connection = True

    def socket(self):
        accept = base64.b64encode(hashlib.sha1((self.headers["Sec-WebSocket-Key"] +
                                                "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest()).decode()
        self.send_response(101)
        self.send_header("Upgrade", "websocket")
        self.send_header("Connection", "Upgrade")
        self.send_header("Sec-WebSocket-Accept", accept)
        self.end_headers()
        self.wfile.write(b"\x81\x05hello" + b"\x88\x02\x03\xe8")  # a text frame, then close (1000)
        self.wfile.flush()
        self.close_connection = True

    def answer(self):
        self.note(f"{self.command} {self.path}")
        host = self.headers.get("Host", "").split(":")[0]
        path = self.path.split("?")[0]
        if path == "/net/stream":
            return self.stream()
        if path == "/net/first-part-ran":
            first_part_ran.set()
            return self.send("text/plain", b"ok")
        if path == "/net/doc.pdf":
            return self.send("application/pdf", PDF)
        if path == "/net/frames":
            return self.send("text/html; charset=utf-8", frames_page(host))
        if path == "/net/framed":
            return self.send("text/html; charset=utf-8", FRAMED)
        if path == "/net/socket" and self.headers.get("Upgrade", "").lower() == "websocket":
            return self.socket()
        if path == "/net/cors":
            return self.send("application/json", json.dumps({"from": host}).encode(),
                             [("Access-Control-Allow-Origin", "*")])
        self.send("text/html; charset=utf-8", PAGE)

    do_GET = do_POST = do_HEAD = answer

    def log_message(self, *args):
        pass


def main():
    with tempfile.TemporaryDirectory() as folder:
        key, certificate, spki = make_certificate(folder, sys.argv[1])
        port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        print("ready", server.server_address[1], spki, flush=True)
        sys.stdin.read()
        server.shutdown()


if __name__ == "__main__":
    main()
