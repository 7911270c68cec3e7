;(function () {
  function unregisterListener(event, id) {
    const listeners = window.__internal_unstable_listeners_object_id__
    const byId = listeners && listeners[event]
    if (!byId || !Object.prototype.hasOwnProperty.call(byId, id)) {
      return
    }
    window.__HOST_INTERNALS__.unregisterCallback(byId[id].handlerId)
    delete byId[id]
  }
  const internals = {}
  Object.defineProperty(internals, 'unregisterListener', { value: unregisterListener })
  Object.defineProperty(window, '__HOST_EVENT_PLUGIN_INTERNALS__', { value: internals })
})()
