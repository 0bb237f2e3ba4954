// Helpers shared by the harness's test pages.
'use strict';

const harness = {
  report(name, value) {
    return window.webshell.invoke('harness_report', { name: name, value: value === undefined ? null : value });
  },
  // What a request came back with, as plain data.
  async outcome(promise) {
    try {
      return { ok: true, value: await promise };
    } catch (e) {
      return { ok: false, error: e, type: typeof e };
    }
  },
  // The outcome, or "pending" when nothing came back in time.
  settledWithin(promise, ms) {
    return Promise.race([
      harness.outcome(promise),
      new Promise((resolve) => setTimeout(() => resolve('pending'), ms)),
    ]);
  },
  sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  },
};

// Rejections that nobody handled: what the framework's own page scripts got
// back. Reported as they come.
window.addEventListener('unhandledrejection', (event) => {
  event.preventDefault();
  harness.report('unhandled', String(event.reason));
});

window.addEventListener('error', (event) => {
  harness.report('page-error', String(event.message));
});
