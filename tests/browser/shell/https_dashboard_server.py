#!/usr/bin/python3
"""A loopback HTTPS server for the dashboard host with a certificate made for this run.

Prints "ready <port> <spki-sha256-base64>" once it listens, then one "<method> <path>" line per request, and
answers every address with the same small page. Ends when its standard input closes.
"""
import base64
import hashlib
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
                    "-addext", "subjectAltName=DNS:" + host, "-days", "1"], check=True, capture_output=True)
    public_pem = subprocess.run(["openssl", "x509", "-in", certificate, "-pubkey", "-noout"], check=True,
                                capture_output=True).stdout
    public_der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=public_pem, check=True,
                                capture_output=True).stdout
    return key, certificate, base64.b64encode(hashlib.sha256(public_der).digest()).decode()


class Handler(http.server.BaseHTTPRequestHandler):
    lock = threading.Lock()

    def answer(self):
        with Handler.lock:
            print(self.command, self.path, flush=True)
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(PAGE)

    do_GET = do_POST = do_HEAD = answer

    def log_message(self, *args):
        pass


def main():
    with tempfile.TemporaryDirectory() as folder:
        key, certificate, spki = make_certificate(folder, sys.argv[1])
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        print("ready", server.server_address[1], spki, flush=True)
        sys.stdin.read()
        server.shutdown()


if __name__ == "__main__":
    main()
