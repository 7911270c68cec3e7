;(function () {
  const path = {}
  Object.defineProperty(path, 'sep', { value: __TEMPLATE_sep__, enumerable: true })
  Object.defineProperty(path, 'delimiter', { value: __TEMPLATE_delimiter__, enumerable: true })
  Object.defineProperty(window.__HOST_INTERNALS__.plugins, 'path', { value: Object.freeze(path) })
})()
