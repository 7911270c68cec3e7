// Names of the window and web view this page lives in.
;(function () {
  const metadata = __TEMPLATE_metadata__
  Object.freeze(metadata.currentWindow)
  Object.freeze(metadata.currentWebview)
  Object.defineProperty(window.__HOST_INTERNALS__, 'metadata', { value: Object.freeze(metadata) })
})()
