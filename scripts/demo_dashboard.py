#!/usr/bin/env python3
"""A small stand-in for the hosted dashboard, for `scripts/run --demo`: an HTTPS server on loopback that serves one
page showing what Nolva adds to a page (the bridge refusing an invoke from a remote page, a drag region, the
program's own local page). Its certificate is made for this run only, in the folder given, and protects nothing:
the demo's browser is told to accept it.

Usage: demo_dashboard.py <folder for the certificate>   (prints the port it listens on, then serves until killed)
"""

import http.server
import pathlib
import ssl
import subprocess
import sys

PAGE = """<!doctype html><meta charset=utf-8><title>Nolva demo</title>
<body style="margin:0;background:#0f2a3a;color:#e8f0f4;font:17px sans-serif">
<div data-host-drag-region style="height:56px;background:#1b4a63;display:flex;align-items:center;padding:0 20px">
  A drag region: the page marks it, the bridge asks the host to drag the window, and the host refuses, as it
  refuses every command from a remote page.</div>
<main style="padding:8px 20px">
<h1 style="font-weight:500">Nolva demo dashboard</h1>
<p>This page stands in for the hosted dashboard. It is served from this machine, so the window works without the
real service.</p>
<h2 style="font-weight:500">The page bridge</h2>
<p id=invoke>Asking the host for its version&hellip;</p>
<h2 style="font-weight:500">The program's own page</h2>
<p>The program serves one small page of its own through its local scheme:
<a style="color:#9fd3f0" href="http://local.localhost/">open it</a>.</p>
</main>
<script>
window.__HOST_INTERNALS__.invoke('plugin:app|version').then(
  (version) => { document.getElementById('invoke').textContent = 'The host answered: ' + version },
  (refusal) => {
    document.getElementById('invoke').textContent = 'invoke("plugin:app|version") was refused: ' + refusal
    document.title = 'Nolva demo: invoke refused'
  })
</script>
"""


def main():
    folder = pathlib.Path(sys.argv[1])
    key, certificate = folder / "demo-key.pem", folder / "demo-certificate.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Nolva demo",
                    "-days", "1", "-keyout", str(key), "-out", str(certificate)],
                   check=True, capture_output=True)

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body, status = (PAGE.encode(), 200) if self.path.split("?")[0] == "/dashboard/agents" else (b"", 404)
            self.send_response(status)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(str(certificate), str(key))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
