// Turns presses on elements marked data-host-drag-region into window moves (single click) and maximize
// toggles (double click). Runs in the capture phase on the window, ahead of every page handler.
;(function () {
  const OS_NAME = __TEMPLATE_os_name__
  const ATTRIBUTE = 'data-host-drag-region'
  const CLICKABLE_TAGS = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'])
  const CLICKABLE_ROLES = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'])

  function isClickable(element) {
    if (CLICKABLE_TAGS.has(element.tagName)) {
      return true
    }
    const editable = element.getAttribute('contenteditable')
    if (editable !== null && editable !== 'false') {
      return true
    }
    const tabIndex = element.getAttribute('tabindex')
    if (tabIndex !== null && tabIndex !== '-1') {
      return true
    }
    return CLICKABLE_ROLES.has(element.getAttribute('role'))
  }

  function isDragRegion(event) {
    for (const node of event.composedPath()) {
      if (!(node instanceof HTMLElement)) {
        continue
      }
      const value = node.getAttribute(ATTRIBUTE)
      if (value === null) {
        if (isClickable(node)) {
          return false
        }
        continue
      }
      if (value === 'deep') {
        return true
      }
      if (value === '' || value === 'true') {
        return node === event.target
      }
      // "false", and any value we do not know, ends the walk without a drag region.
      return false
    }
    return false
  }

  // A refusal is an answer the page cannot act on; left unhandled it would reach the page's own
  // unhandledrejection reporting on every press.
  function sendWindowCommand(name) {
    window.__HOST_INTERNALS__.invoke(`plugin:window|${name}`).catch(() => {})
  }

  window.addEventListener(
    'mousedown',
    (event) => {
      if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2) || !isDragRegion(event)) {
        return
      }
      event.preventDefault()
      event.stopImmediatePropagation()
      if (event.detail === 2 && OS_NAME === 'macos') {
        return
      }
      const name = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging'
      sendWindowCommand(name)
    },
    { capture: true }
  )

  // macOS maximizes on the second release instead; other systems do it on the press above.
  if (OS_NAME === 'macos') {
    window.addEventListener(
      'mouseup',
      (event) => {
        if (event.button === 0 && event.detail === 2 && isDragRegion(event)) {
          sendWindowCommand('internal_toggle_maximize')
        }
      },
      { capture: true }
    )
  }
})()
