// Sends bridge requests to the host: over the request scheme while it works, otherwise as a web message.
// The key and the encoder live only in this closure, out of reach of the bridge object.
;(function () {
  const INVOKE_KEY = __TEMPLATE_invoke_key__
  const OS_NAME = __TEMPLATE_os_name__
  const FETCH_CHANNEL_DATA_COMMAND = __TEMPLATE_fetch_channel_data_command__
  const processIpcMessage = __RAW_process_ipc_message_fn__

  // Taken before any page script runs, so a page that replaces fetch later never sees the key.
  const sendFetch = window.fetch.bind(window)
  let customSchemeFailed = false

  function schemeAddress(cmd) {
    // WebView2 reaches custom schemes through the web prefix http://<scheme>.localhost.
    if (OS_NAME === 'windows' || OS_NAME === 'android') {
      return window.__HOST_INTERNALS__.convertFileSrc(cmd, 'ipc')
    }
    return `ipc://localhost/${encodeURIComponent(cmd)}`
  }

  function sendAsMessage(message) {
    const { cmd, callback, error, options, payload } = message
    const { data } = processIpcMessage({
      cmd,
      callback,
      error,
      options: { ...options, customProtocolIpcBlocked: customSchemeFailed },
      payload,
      __HOST_INVOKE_KEY__: INVOKE_KEY
    })
    window.ipc.postMessage(data)
  }

  function readBody(response) {
    const contentType = (response.headers.get('Content-Type') || '').split(',')[0]
    if (contentType === 'application/json') {
      return response.json()
    }
    if (contentType === 'text/plain') {
      return response.text()
    }
    return response.arrayBuffer()
  }

  function sendOverScheme(message) {
    const { cmd, callback, error, payload, options } = message
    const { contentType, data } = processIpcMessage(payload)
    const headers = new Headers((options && options.headers) || {})
    headers.set('Content-Type', contentType)
    headers.set('Host-Callback', String(callback))
    headers.set('Host-Error', String(error))
    headers.set('Host-Invoke-Key', INVOKE_KEY)
    sendFetch(schemeAddress(cmd), { method: 'POST', body: data, headers }).then(
      (response) => {
        const id = response.headers.get('Host-Response') === 'ok' ? callback : error
        readBody(response).then(
          (body) => window.__HOST_INTERNALS__.runCallback(id, body),
          (failure) => console.error(`could not read the answer to ${cmd}: ${failure}`)
        )
      },
      (failure) => {
        customSchemeFailed = true
        const what = cmd === FETCH_CHANNEL_DATA_COMMAND ? 'channel data' : cmd
        console.warn(`request scheme failed for ${what} (${failure}); using the web message from now on`)
        sendAsMessage(message)
      }
    )
  }

  Object.defineProperty(window.__HOST_INTERNALS__, 'postMessage', {
    value: (message) => (customSchemeFailed ? sendAsMessage(message) : sendOverScheme(message))
  })
})()
