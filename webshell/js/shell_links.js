// The shell facility's link handling: a click inside a link to a web, mail or
// telephone address that asks for a new browsing context ("_blank") becomes a
// request to open the address with the user's default application, and the
// click does nothing in the page itself.
(function () {
  'use strict';
  const bridge = window.webshell;
  if (!bridge) return;
  const invoke = bridge.invoke;
  // Compared as text: a regular expression literal would have the engine
  // parse its pattern in every page at its start.
  const opens = (href) =>
    href.startsWith('http://') || href.startsWith('https://') || href.startsWith('mailto:') || href.startsWith('tel:');
  const text = (v) => (v && typeof v === 'object' && 'baseVal' in v ? v.baseVal : v); // SVG links

  window.addEventListener(
    'click',
    (event) => {
      const start = event.target;
      const link = start instanceof Element ? start.closest('a') : null;
      if (!link) return;
      const href = text(link.href);
      if (typeof href !== 'string' || href === '' || !opens(href)) return;
      if (text(link.target) !== '_blank') return;
      event.preventDefault();
      // A refusal stays unhandled on purpose: it shows in the console.
      invoke('shell:open', { path: href });
    },
    true,
  );
})();
