// The window group's drag regions: an element that carries the attribute
// data-webshell-drag-region moves the window when pressed and toggles its
// maximized state when double-clicked. Only the marked element itself
// counts, so buttons inside a title bar stay buttons.
(function () {
  'use strict';
  const bridge = window.webshell;
  if (!bridge) return;
  const invoke = bridge.invoke;
  const attribute = 'data-webshell-drag-region';
  const marked = (target) => target instanceof Element && target.hasAttribute(attribute);

  document.addEventListener('mousedown', (event) => {
    // The second press of a double click belongs to the dblclick below.
    if (event.button !== 0 || event.detail > 1 || !marked(event.target)) return;
    event.preventDefault();
    invoke('window:start_dragging', {});
  });
  document.addEventListener('dblclick', (event) => {
    if (event.button !== 0 || !marked(event.target)) return;
    event.preventDefault();
    invoke('window:internal_toggle_maximize', {});
  });
})();
