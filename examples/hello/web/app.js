// Each call goes through the bridge: `greet` is the program's own command,
// `app:version` a built-in operation that the program grants this page, and
// `shell:execute` one that it does not.
// Started with --check, the program loads "index.html?check" and judges
// what the page got.
const checking = location.search === "?check";
const show = (id, text) => { document.getElementById(id).textContent = text; };

async function greet(name) {
  const greeting = await window.webshell.invoke("greet", { name });
  show("greeting", greeting);
  return greeting;
}

async function refusal() {
  try {
    await window.webshell.invoke("shell:execute", { name: "date" });
    return null;
  } catch (text) {
    return text;
  }
}

async function start() {
  const version = await window.webshell.invoke("app:version", {});
  show("version", version);
  const greeting = await greet(document.getElementById("name").value);
  const refused = await refusal();
  show("refused", refused ?? "allowed");
  if (checking) await window.webshell.invoke("check_done", { version, greeting, refused });
}

document.getElementById("greet").addEventListener("submit", (event) => {
  event.preventDefault();
  greet(document.getElementById("name").value);
});
start().catch((error) => {
  show("greeting", `failed: ${error}`);
  if (checking) window.webshell.invoke("check_done", { error: String(error) });
});
