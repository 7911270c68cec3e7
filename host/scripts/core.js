;(function () {
  const PROTOCOL_SCHEME = __TEMPLATE_protocol_scheme__
  const internals = window.__HOST_INTERNALS__
  const callbacks = new Map()

  function convertFileSrc(filePath, protocol = 'asset') {
    return `${PROTOCOL_SCHEME}://${protocol}.localhost/${encodeURIComponent(filePath)}`
  }

  function freshId() {
    const word = new Uint32Array(1)
    do {
      window.crypto.getRandomValues(word)
    } while (callbacks.has(word[0]))
    return word[0]
  }

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  function transformCallback(callback, once = false) {
    const id = freshId()
    callbacks.set(id, (data) => {
      if (once) {
        unregisterCallback(id)
      }
      return callback && callback(data)
    })
    return id
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id)
    if (callback) {
      callback(data)
    } else {
      console.warn(`no callback registered under id ${id}; the page may have been reloaded`)
    }
  }

  // Requests made before the dispatcher exists wait here and leave in order.
  const waiting = []
  function sendWhenReady(message) {
    if (typeof internals.ipc === 'function' && waiting.length === 0) {
      internals.ipc(message)
      return
    }
    waiting.push(message)
    if (waiting.length > 1) {
      return
    }
    const timer = setInterval(() => {
      if (typeof internals.ipc !== 'function') {
        return
      }
      clearInterval(timer)
      for (const queued of waiting.splice(0)) {
        internals.ipc(queued)
      }
    }, 50)
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      let error = 0
      const callback = transformCallback((result) => {
        unregisterCallback(error)
        resolve(result)
      }, true)
      error = transformCallback((failure) => {
        unregisterCallback(callback)
        reject(failure)
      }, true)
      sendWhenReady({ cmd, callback, error, payload, options })
    })
  }

  const members = { convertFileSrc, transformCallback, unregisterCallback, runCallback, callbacks, invoke }
  for (const [name, value] of Object.entries(members)) {
    Object.defineProperty(internals, name, { value })
  }
})()
