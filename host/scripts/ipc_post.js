// The page's one message channel to the host, used when the request scheme is unavailable.
;(function () {
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage(message) {
        window.chrome.webview.postMessage(message)
      }
    })
  })
})()
