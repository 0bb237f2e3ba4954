// The web-view group's print: the page's print function asks the process to
// print, and returns the promise of that request, so a refusal is visible to
// the caller instead of a dialog.
(function () {
  'use strict';
  const bridge = window.webshell;
  if (!bridge) return;
  const invoke = bridge.invoke;
  Object.defineProperty(window, 'print', {
    value: function print() {
      return invoke('webview:print', {});
    },
    writable: true,
    enumerable: true,
    configurable: true,
  });
})();
