// The bridge: one function, invoke(command, args), that sends a request to
// the process and returns a promise of its answer. It is injected into the top
// frame before the page's own scripts, and the process calls this function
// expression with its settings: {handler, key}. The function is
// window.webshell.invoke; the object is frozen and cannot be replaced.
//
// The wire text is the key, a line feed, then {"command": ..., "args": ...}.
// A refusal rejects the promise with the refusal's text as a plain string.
(function (settings) {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[settings.handler];
  if (!handler) return;

  // Taken now, before any page script can replace them.
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const prefix = settings.key + '\n';
  const textOf = (e) => (e !== null && typeof e === 'object' && typeof e.message === 'string' ? e.message : String(e));

  function invoke(command, args) {
    let body;
    try {
      body = prefix + stringify({ command: command, args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(textOf(e));
    }
    return post(body).then(undefined, (e) => Promise.reject(textOf(e)));
  }

  Object.defineProperty(window, 'webshell', {
    value: Object.freeze({ invoke: invoke }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})
