;(function () {
  const ISOLATION_ORIGIN = __TEMPLATE_isolation_origin__
  const pattern = window.__HOST_INTERNALS__.__HOST_PATTERN__.pattern

  function sendToIsolationFrame(message) {
    const frame = document.querySelector('iframe#__host_isolation__')
    if (!frame || !frame.contentWindow || !ISOLATION_ORIGIN) {
      console.error('isolation pattern selected, but no isolation frame is available')
      return
    }
    frame.contentWindow.postMessage(message, ISOLATION_ORIGIN)
  }

  function dispatch(message) {
    switch (pattern) {
      case 'brownfield':
        window.__HOST_INTERNALS__.postMessage(message)
        break
      case 'isolation':
        sendToIsolationFrame(message)
        break
      case 'error':
        console.error('the bridge pattern failed to initialise; request not sent')
        break
      default:
        console.error(`unknown bridge pattern: ${pattern}`)
    }
  }

  Object.defineProperty(window.__HOST_INTERNALS__, 'ipc', { value: dispatch })
})()
