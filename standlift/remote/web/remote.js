// The stage manager's remote: state arrives over the WebSocket, commands go out as HTTP
// requests. Everything shown comes from the last state message, so a reconnect shows the
// truth at once. Names are operator data: they are set as text, never as markup.
"use strict";

const TOKEN_KEY = "lecterna.remote.token";
const RECONNECT_MAX_MS = 5000;

const el = (id) => document.getElementById(id);
let token = null;
let socket = null;
let state = null;
let access = null; // "control" or "view": which link the token is, as the server says
let selectedEntry = 0; // 0: none tapped, Take takes the current entry
let reconnectDelay = 500;
let reconnectTimer = null;

lecternaToken.onEntered(TOKEN_KEY, (typed) => {
  token = typed;
  connect();
});

// Without the connection nothing shown is known to be true any more: it is greyed out and
// the line says so, until the next state arrives.
function showConnection(up) {
  el("connection").hidden = up;
  document.body.classList.toggle("stale", !up);
  if (!up) {
    el("line").textContent = "No connection to Standlift";
    el("line").classList.remove("online");
  }
  for (const id of ["take", "next", "abort"]) el(id).disabled = !up;
}

// A command's confirmation clears itself after a few seconds, so that "Taking entry 3" is not
// still read as news minutes later; a refusal stays until the next command.
let noticeTimer = 0;
function notice(text, isError) {
  const n = el("notice");
  n.textContent = text;
  n.classList.toggle("error", !!isError);
  clearTimeout(noticeTimer);
  if (!isError) noticeTimer = setTimeout(() => { n.textContent = ""; }, 4000);
}

async function api(path, body) {
  const response = await fetch(path, {
    method: body === undefined ? "GET" : "POST",
    headers: { Authorization: "Bearer " + token, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    cache: "no-store",
  });
  let reply = null;
  try {
    reply = await response.json();
  } catch (e) {
    reply = null;
  }
  return { status: response.status, reply };
}

// Checks the token over HTTP first: a refused WebSocket upgrade looks the same to a page as
// a server that is down, and only the first means "ask for the token again".
async function connect() {
  clearTimeout(reconnectTimer);
  if (!token) {
    lecternaToken.ask(false);
    return;
  }
  let check;
  try {
    check = await api("/api/state");
  } catch (e) {
    scheduleReconnect();
    return;
  }
  if (check.status === 401) {
    showConnection(false);
    lecternaToken.ask(true);
    return;
  }
  if (check.status !== 200) {
    scheduleReconnect();
    return;
  }
  if (!(await learnAccess())) {
    scheduleReconnect();
    return;
  }
  render(check.reply);
  openSocket();
}

// The view link's page shows the same show without the buttons that would only be refused.
// A program from before the view link has no /api/access: its one token is the control link.
async function learnAccess() {
  let answer;
  try {
    answer = await api("/api/access");
  } catch (e) {
    return false;
  }
  const kind = answer.reply && answer.reply.access;
  if (answer.status === 200 && (kind === "control" || kind === "view")) {
    setAccess(kind);
    return true;
  }
  if (answer.status === 404) {
    setAccess("control");
    return true;
  }
  return false;
}

function setAccess(kind) {
  access = kind;
  const watching = kind === "view";
  document.body.classList.toggle("view", watching);
  el("actions").hidden = watching;
  el("watch-only").hidden = !watching;
  if (watching) selectedEntry = 0;
  if (state) renderRunOrder(state.runOrder || { current: 0, entries: [] });
}

function openSocket() {
  const scheme = location.protocol === "https:" ? "wss://" : "ws://";
  socket = new WebSocket(scheme + location.host + "/api/events?token=" + encodeURIComponent(token));
  socket.onopen = () => {
    reconnectDelay = 500;
    showConnection(true);
  };
  socket.onmessage = (event) => {
    let message;
    try {
      message = JSON.parse(event.data);
    } catch (e) {
      return;
    }
    if (message.tag === "state") render(message.payload);
  };
  socket.onclose = () => {
    socket = null;
    scheduleReconnect();
  };
}

function scheduleReconnect() {
  showConnection(false);
  clearTimeout(reconnectTimer);
  reconnectTimer = setTimeout(connect, reconnectDelay);
  reconnectDelay = Math.min(reconnectDelay * 2, RECONNECT_MAX_MS);
}

function render(s) {
  state = s;
  el("speaker").textContent = s.speaker || "—";
  const line = el("line");
  line.textContent = s.online ? "Stands on line" : "Stands off line";
  line.classList.toggle("online", !!s.online);
  renderStands(s.stands || []);
  renderRunOrder(s.runOrder || { current: 0, entries: [] });
}

function renderStands(stands) {
  const box = el("stands");
  while (box.children.length > stands.length) box.lastChild.remove();
  stands.forEach((stand, i) => {
    let node = box.children[i];
    if (!node) {
      node = document.createElement("div");
      node.className = "stand";
      node.innerHTML =
        '<div class="height"></div><div class="well"><div class="bar"></div><div class="target"></div></div><div class="label"></div>';
      box.appendChild(node);
    }
    node.classList.toggle("offline", !stand.online);
    node.querySelector(".height").textContent = stand.online ? String(stand.actual) : "–";
    node.querySelector(".bar").style.height = Math.min(100, (stand.actual / 99) * 100) + "%";
    node.querySelector(".target").style.bottom = Math.min(100, (stand.target / 99) * 100) + "%";
    node.querySelector(".label").textContent = "S" + stand.stand;
    node.title = "Stand " + stand.stand + ": " + stand.actual + " (target " + stand.target + ")";
  });
}

let shownRunOrder = "";

// Rebuilt only when it changed: state arrives ten times a second while stands travel, and a
// list replaced under a finger would lose the tap.
function renderRunOrder(runOrder) {
  const list = el("runorder");
  const entries = runOrder.entries || [];
  el("runorder-empty").hidden = entries.length > 0;
  if (selectedEntry > entries.length) selectedEntry = 0;
  const watching = access === "view";
  const key = JSON.stringify(runOrder) + "|" + selectedEntry + "|" + access;
  if (key === shownRunOrder) return;
  shownRunOrder = key;
  list.replaceChildren();
  for (const entry of entries) {
    const item = document.createElement("li");
    item.classList.toggle("current", entry.entry === runOrder.current);
    item.classList.toggle("selected", entry.entry === selectedEntry);
    // With the view link an entry is only shown: there is no Take for a tap to prepare.
    const button = document.createElement(watching ? "div" : "button");
    if (watching) button.className = "entry";
    else button.type = "button";
    button.dataset.entry = String(entry.entry);
    const number = document.createElement("span");
    number.className = "number";
    number.textContent = String(entry.entry);
    const name = document.createElement("span");
    name.className = "name";
    name.textContent = entry.name || "(preset " + entry.preset + ")";
    button.append(number, name);
    if (entry.entry === runOrder.current) {
      const mark = document.createElement("span");
      mark.className = "mark";
      mark.textContent = "CURRENT";
      button.append(mark);
    }
    if (!watching) {
      button.addEventListener("click", () => {
        selectedEntry = selectedEntry === entry.entry ? 0 : entry.entry;
        renderRunOrder(state.runOrder);
      });
    }
    item.append(button);
    list.append(item);
  }
}

async function command(path, body, done) {
  try {
    const { status, reply } = await api(path, body);
    if (status === 202) {
      notice(done, false);
      return true;
    }
    if (status === 401) lecternaToken.ask(true);
    // The token became the view link's since the page learnt its access.
    if (status === 403 && reply && reply.error === "this link may only watch") setAccess("view");
    notice((reply && reply.error) || "Refused (" + status + ")", true);
  } catch (e) {
    notice("Not sent: no connection", true);
  }
  return false;
}

el("take").addEventListener("click", async () => {
  const entry = selectedEntry;
  const body = entry ? { entry } : {};
  if (await command("/api/runorder/take", body, entry ? "Taking entry " + entry : "Taking the current entry")) {
    selectedEntry = 0;
    if (state) renderRunOrder(state.runOrder);
  }
});
el("next").addEventListener("click", () => command("/api/runorder/next", {}, "Taking the next entry"));
el("abort").addEventListener("click", () => command("/api/abort", {}, "Abort sent"));

token = lecternaToken.fromAddress(TOKEN_KEY);
showConnection(false);
el("connection").hidden = true;
connect();
