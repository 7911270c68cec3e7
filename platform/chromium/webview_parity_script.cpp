#include "platform/chromium/webview_parity_script.hpp"

namespace nolva::chromium {

BindingPayload parse_binding_payload(std::string_view payload) {
  if (payload.empty()) return {BindingKind::unknown, {}};
  switch (payload.front()) {
    case 'm':
      return {BindingKind::message, payload.substr(1)};
    case 'f':
      return {BindingKind::focus, {}};
    case 'b':
      return {BindingKind::blur, {}};
    default:
      return {BindingKind::unknown, {}};
  }
}

std::string webview_parity_script(const WebViewParityOptions& options) {
  std::string script = R"JS((() => {
  const name = ")JS" + std::string(kShellBinding) +
                       R"JS(";
  const send = globalThis[name];
  if (typeof send !== 'function') return;
  // Page scripts reach the host only through chrome.webview, like on the other shell.
  try { delete globalThis[name]; } catch (_) {}
  const chrome = globalThis.chrome || (globalThis.chrome = {});
  if (!chrome.webview) {
    const webview = Object.freeze({
      postMessage(message) {
        send('m' + (typeof message === 'string' ? message : JSON.stringify(message)));
      },
    });
    Object.defineProperty(chrome, 'webview', {value: webview, enumerable: true});
  }
  if (globalThis.top === globalThis) {
    globalThis.addEventListener('focus', (event) => { if (event.target === globalThis) send('f'); });
    globalThis.addEventListener('blur', (event) => { if (event.target === globalThis) send('b'); });
  }
)JS";
  if (options.block_zoom || options.block_devtools_keys) {
    // Chromium has no switch for its zoom and developer keys: it acts on them unless a listener cancels them.
    // The page's own listeners see them uncancelled; the cancel comes after the last of them, at whichever node
    // propagation ends (only a page that stops propagation immediately, or inside a closed shadow tree, lets the
    // browser act).
    script += R"JS(  const cancelLast = (event) => {
    for (const node of event.composedPath()) {
      node.addEventListener(event.type, (later) => {
        if (later === event && (node === globalThis || later.cancelBubble)) later.preventDefault();
      }, {once: true, passive: false});
    }
  };
)JS";
  }
  if (options.block_zoom) {
    script += R"JS(  const zoomKeys = new Set(['+', '=', '-', '_', '0', 'Add', 'Subtract']);
  globalThis.addEventListener('keydown', (event) => {
    if ((event.ctrlKey || event.metaKey) && !event.altKey && zoomKeys.has(event.key)) cancelLast(event);
  }, true);
  // Not passive, so that a wheel event can still be cancelled once it is dispatched.
  globalThis.addEventListener('wheel', (event) => { if (event.ctrlKey) cancelLast(event); },
                              {capture: true, passive: false});
)JS";
  }
  if (options.block_devtools_keys) {
    script += R"JS(  globalThis.addEventListener('keydown', (event) => {
    const key = event.key.length === 1 ? event.key.toUpperCase() : event.key;
    const inspector = event.ctrlKey && event.shiftKey && (key === 'I' || key === 'J' || key === 'C');
    if (key === 'F12' || inspector || (event.ctrlKey && !event.shiftKey && key === 'U')) cancelLast(event);
  }, true);
)JS";
  }
  if (options.refuse_external_drops) {
    // Drops belong to the host, and Chromium has no switch to keep them from the page: a drag that did not start
    // in this document is stopped before any page listener and refused, which also keeps Chromium from opening
    // a dropped file in the window.
    script += R"JS(  let ownDrag = false;
  globalThis.addEventListener('dragstart', () => { ownDrag = true; }, true);
  globalThis.addEventListener('dragend', () => { ownDrag = false; }, true);
  const refuse = (event) => {
    if (ownDrag) return;
    event.stopImmediatePropagation();
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'none';
  };
  for (const type of ['dragenter', 'dragover', 'dragleave', 'drop']) globalThis.addEventListener(type, refuse, true);
)JS";
  }
  script += "})();\n";
  return script;
}

}  // namespace nolva::chromium
