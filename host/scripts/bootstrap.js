// Marks the page as hosted and prepares the bridge object that the following scripts fill in.
;(function () {
  Object.defineProperty(window, 'isHost', { value: true })
  if (!('__HOST_INTERNALS__' in window)) {
    const internals = {}
    Object.defineProperty(internals, 'plugins', { value: {} })
    Object.defineProperty(window, '__HOST_INTERNALS__', { value: internals })
  }
})()
