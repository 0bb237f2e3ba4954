// The bridge: one function, invoke(command, args), that sends a request to
// the process and returns a promise of its answer. It is injected into the top
// frame before the page's own scripts, and the process calls this function
// expression with its settings: {handler, key}. The function is
// window.webshell.invoke, beside two helpers for response channels and
// events built on it; the object is frozen and cannot be replaced.
//
// The wire text is the key, a line feed, then {"command": ..., "args": ...}.
// An answer is the value's JSON text; a refusal rejects the promise with the
// refusal's text as a plain string.
(function (settings) {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[settings.handler];
  if (!handler) return;

  // Taken now, before any page script can replace them; applied rather
  // than bound, which would have the engine make a bound function in every
  // page at its start.
  const postMessage = handler.postMessage;
  const apply = Reflect.apply;
  const post = (body) => apply(postMessage, handler, [body]);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const prefix = settings.key + '\n';
  const textOf = (e) => (e !== null && typeof e === 'object' && typeof e.message === 'string' ? e.message : String(e));
  // The process sends a refusal as a JSON string, so that it arrives whole;
  // what the engine rejects with by itself is plain text.
  const refusalOf = (e) => {
    const text = textOf(e);
    if (text.charAt(0) !== '"') return text;
    try {
      const decoded = parse(text);
      return typeof decoded === 'string' ? decoded : text;
    } catch (_) {
      return text;
    }
  };

  function invoke(command, args) {
    let body;
    try {
      body = prefix + stringify({ command: command, args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(textOf(e));
    }
    return post(body).then(parse, (e) => Promise.reject(refusalOf(e)));
  }

  // Collects a response channel until it closes: onItem(item) for each item
  // in order, then onDropped(count) when items did not fit after them.
  // Resolves once the channel has closed; rejects with a refusal's text.
  async function receive(id, onItem, onDropped) {
    for (;;) {
      const batch = await invoke('channel:fetch', { id: id, wait: true });
      for (const item of batch.items) onItem(item);
      if (batch.dropped > 0 && onDropped) onDropped(batch.dropped);
      if (batch.closed) return;
    }
  }

  // Listens to an event: handler(payload, name) for each one. Resolves with
  // a function that stops listening.
  async function listen(event, handler) {
    const answer = await invoke('event:listen', { event: event });
    receive(answer.id, (item) => handler(item.payload, item.event)).catch(() => {});
    return () => invoke('event:unlisten', { id: answer.id });
  }

  Object.defineProperty(window, 'webshell', {
    value: Object.freeze({ invoke: invoke, receive: receive, listen: listen }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})
