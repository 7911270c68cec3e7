/*
 * Holds both ends of the channel from page to host. The script takes the binding function off the
 * global object, keeps it in its closure and starts each payload with a letter: m before message
 * text, f and b for focus gained and lost. parse_binding_payload reads that letter back, so the
 * two must change together.
 */
#include "platform/chromium/shell_script.hpp"

namespace nolva::chromium {

BindingPayload parse_binding_payload(std::string_view payload) {
  if (payload.empty()) return {BindingKind::unknown, {}};
  switch (payload.front()) {
    case 'm':
      // "mhello" yields "hello"; a lone "m" is a message with empty text, not an unknown payload.
      return {BindingKind::message, payload.substr(1)};
    case 'f':
      return {BindingKind::focus, {}};
    case 'b':
      return {BindingKind::blur, {}};
    default:
      return {BindingKind::unknown, {}};
  }
}

const std::string& shell_script() {
  // Built on the first call and shared by later ones, so the returned reference stays valid.
  static const std::string script = R"JS((() => {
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
})();
)JS";
  return script;
}

}  // namespace nolva::chromium
