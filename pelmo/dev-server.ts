// The development server of the web UI: serves the page on the loopback
// address only, so nothing outside this machine can reach it.
const hostname = "127.0.0.1";
const port = 3000;
const page = Bun.file(new URL("./index.html", import.meta.url));

const server = Bun.serve({
  hostname,
  port,
  fetch(request) {
    const { pathname } = new URL(request.url);
    if (pathname === "/" || pathname === "/index.html") {
      return new Response(page, { headers: { "Content-Type": "text/html; charset=utf-8" } });
    }
    return new Response("Not found\n", { status: 404, headers: { "Content-Type": "text/plain" } });
  },
});

console.log(`pelmo dev server on http://${server.hostname}:${server.port}/`);
