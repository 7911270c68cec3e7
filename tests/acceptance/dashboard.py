"""The suite's own dashboard: a small HTTPS server on loopback that records every request it gets.

Its certificate (dashboard-certificate.pem, with dashboard-key.pem) is a throwaway made for this suite only; the
browser accepts it because the suite starts it with --ignore-certificate-errors. It protects nothing.
"""

import http.server
import pathlib
import ssl
import threading

HERE = pathlib.Path(__file__).resolve().parent
PAGE_TITLE = "Acceptance dashboard"
# The page's background, which fills most of the web view: a screenshot of the client area shows it, and a
# blank or unpainted web view does not.
BACKGROUND = (0x11, 0x22, 0x33)
BACKGROUND_TEXT = "#%02x%02x%02x" % BACKGROUND
PAGE = ("<!doctype html><meta charset=utf-8><title>%s</title>"
        "<body style='background:%s;color:#eee;font:20px sans-serif'><h1>Acceptance dashboard</h1>"
        "<a id=blank target=_blank href=/popup/link>new window</a>"
        "<div id=drag data-host-drag-region style='height:60px;background:#246'>drag region</div>"
        # What the page's own first script finds: the bridge must already be there.
        "<script>window.seenByPage = {isHost: window.isHost === true, invoke: typeof (window.__HOST_INTERNALS__ || {})"
        ".invoke}</script></body>" % (PAGE_TITLE, BACKGROUND_TEXT)).encode()
# No fetch may leave this document except to its own origin, so the bridge's request scheme fails at the network
# level and the bridge takes its fallback message.
FALLBACK_POLICY = "connect-src 'self'"


class DashboardServer:
    def __init__(self):
        self.requests = []
        self.lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def answer(self):
                with server.lock:
                    server.requests.append((self.command, self.path))
                length = int(self.headers.get("Content-Length") or 0)
                if length:
                    self.rfile.read(length)
                status, body, extra = 200, PAGE, {}
                if self.path == "/dashboard/fallback":
                    extra["Content-Security-Policy"] = FALLBACK_POLICY
                elif self.path == "/sync":
                    body = b"sync"
                elif self.path != "/dashboard/agents":
                    status, body = 404, b"not here"
                self.send_response(status)
                self.send_header("Content-Type", "text/html; charset=utf-8" if body is PAGE else "text/plain")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                for name, value in extra.items():
                    self.send_header(name, value)
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(body)

            do_GET = do_POST = do_HEAD = answer

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(HERE / "dashboard-certificate.pem", HERE / "dashboard-key.pem")
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def paths(self):
        with self.lock:
            return [path for _, path in self.requests]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
