"""The ASGI application of the API server. Standard library only: uvicorn
speaks the protocol, and this module answers it directly."""

import json

from malvex import NAME, VERSION


async def _lifespan(receive, send):
    while True:
        message = await receive()
        if message["type"] == "lifespan.startup":
            await send({"type": "lifespan.startup.complete"})
        elif message["type"] == "lifespan.shutdown":
            await send({"type": "lifespan.shutdown.complete"})
            return


async def _respond(send, status, payload, head=False, headers=()):
    body = json.dumps(payload).encode()
    await send({
        "type": "http.response.start",
        "status": status,
        "headers": [(b"content-type", b"application/json"),
                    (b"content-length", str(len(body)).encode()), *headers],
    })
    await send({"type": "http.response.body", "body": b"" if head else body})


async def app(scope, receive, send):
    if scope["type"] == "lifespan":
        await _lifespan(receive, send)
        return
    if scope["type"] != "http":
        return
    method = scope["method"]
    if scope["path"] != "/health":
        await _respond(send, 404, {"error": "not found"}, head=method == "HEAD")
    elif method not in ("GET", "HEAD"):
        await _respond(send, 405, {"error": "method not allowed"}, headers=[(b"allow", b"GET, HEAD")])
    else:
        await _respond(send, 200, {"name": NAME, "version": VERSION, "status": "ok"}, head=method == "HEAD")
