// Delivers an event the host emits to the page's listeners registered under its name.
;(function () {
  function dispatchEvent(eventData, listenerIds) {
    const listeners = window.__internal_unstable_listeners_object_id__
    const byId = listeners && listeners[eventData.event]
    if (!byId) {
      return
    }
    for (const id of listenerIds) {
      const listener = byId[id]
      if (listener) {
        window.__HOST_INTERNALS__.runCallback(listener.handlerId, { ...eventData, id })
      }
    }
  }
  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', { value: dispatchEvent })
})()
