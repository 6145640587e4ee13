// The venue view: every room on the broker with its speaker, run order and stands, and Take
// next and Abort for each. The venue arrives over the WebSocket, commands go out as HTTP
// requests and their answers come back over the WebSocket. Names are operator data: they are
// set as text, never as markup.
"use strict";

// Its own token, so that opening the venue with the view link never turns the stage
// manager's page on the same browser into one that only watches; without one of its own it
// uses the page's.
const TOKEN_KEY = "lecterna.venue.token";
const PAGE_TOKEN_KEY = "lecterna.remote.token";
const RECONNECT_FIRST_MS = 500;
const RECONNECT_MAX_MS = 5000;
// How long a room has to answer a command the broker took, and the station to take it.
const REPLY_WAIT_MS = 5000;
const SEND_WAIT_MS = 5000;

const el = (id) => document.getElementById(id);
let token = null;
let socket = null;
let reconnectDelay = RECONNECT_FIRST_MS;
let reconnectTimer = null;
let lastUpdate = 0;
let access = null; // "control" or "view", as the server says
let venue = null; // the last venue document
let fresh = false; // the socket is open and the venue was read since
let pushes = 0; // venue messages applied: a reading older than one of them is dropped

const rows = new Map(); // room id -> its <li>
const fates = new Map(); // room id -> the last command sent to it and what became of it
const waiting = new Map(); // command id -> room id, until the room answers or is sent another
const earlyReplies = new Map(); // command id -> reply that came before the station's own answer

lecternaToken.onEntered(TOKEN_KEY, (typed) => {
  token = typed;
  connect();
});

async function api(method, path, body, timeoutMs) {
  const abort = new AbortController();
  const timer = timeoutMs ? setTimeout(() => abort.abort(), timeoutMs) : 0;
  try {
    const response = await fetch(path, {
      method,
      headers: { Authorization: "Bearer " + token, "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      cache: "no-store",
      signal: abort.signal,
    });
    let reply = null;
    try {
      reply = await response.json();
    } catch (e) {
      reply = null;
    }
    return { status: response.status, reply };
  } finally {
    clearTimeout(timer);
  }
}

// Without the connection nothing shown is known to be true any more: a bar says for how
// long, the rooms are dimmed and no command can be sent, until the venue is read again.
function showConnection(up) {
  fresh = up;
  document.body.classList.toggle("stale", !up);
  updateStaleText();
  updateCommands();
}

function updateStaleText() {
  if (fresh) return;
  let text = "Not connected to this station: this may be out of date. Reconnecting…";
  if (lastUpdate) {
    const seconds = Math.round((Date.now() - lastUpdate) / 1000);
    const age = seconds < 60 ? seconds + " s" : Math.floor(seconds / 60) + " min";
    text = "Not connected to this station: last update " + age + " ago. Reconnecting…";
  }
  el("stale").textContent = text;
}
setInterval(updateStaleText, 1000);

// The token is checked over HTTP first: a refused WebSocket upgrade looks the same to a page
// as a server that is down, and only the first means "ask for the token again". The venue
// read here is shown at once, still marked stale until the socket is open.
async function connect() {
  clearTimeout(reconnectTimer);
  if (!token) {
    lecternaToken.ask(false);
    return;
  }
  const read = await loadVenue();
  if (read === "token") return;
  if (read !== "ok") {
    scheduleReconnect();
    return;
  }
  if (!(await learnAccess())) {
    scheduleReconnect();
    return;
  }
  openSocket();
}

// "ok", "token" (refused: the dialog is up), or "failed".
async function loadVenue() {
  const before = pushes;
  let answer;
  try {
    answer = await api("GET", "/api/venue", undefined, SEND_WAIT_MS);
  } catch (e) {
    return "failed";
  }
  if (answer.status === 401) {
    showConnection(false);
    lecternaToken.ask(true);
    return "token";
  }
  // A program without the venue view: said once, and tried again at the slowest pace.
  el("no-venue").hidden = answer.status !== 404;
  if (answer.status === 404) reconnectDelay = RECONNECT_MAX_MS;
  if (answer.status !== 200 || !answer.reply || !Array.isArray(answer.reply.rooms)) return "failed";
  if (pushes === before) applyVenue(answer.reply);
  return "ok";
}

// A program from before the view link has no /api/access: its one token is the control link.
async function learnAccess() {
  let answer;
  try {
    answer = await api("GET", "/api/access", undefined, SEND_WAIT_MS);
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
  updateCommands();
}

// The venue is read again once the socket is open, so that no change between the first
// reading and the socket is missed.
function openSocket() {
  const scheme = location.protocol === "https:" ? "wss://" : "ws://";
  const ws = new WebSocket(scheme + location.host + "/api/events?token=" + encodeURIComponent(token));
  socket = ws;
  ws.onopen = async () => {
    reconnectDelay = RECONNECT_FIRST_MS;
    const read = await loadVenue();
    if (socket !== ws) return;
    if (read === "ok") showConnection(true);
    else ws.close();
  };
  ws.onmessage = (event) => {
    let message;
    try {
      message = JSON.parse(event.data);
    } catch (e) {
      return;
    }
    if (!message || typeof message !== "object") return;
    if (message.tag === "venue" && message.payload && Array.isArray(message.payload.rooms)) {
      pushes++;
      applyVenue(message.payload);
      if (!fresh) showConnection(true);
    } else if (message.tag === "venueReply" && message.payload) {
      takeReply(message.payload);
    }
  };
  ws.onclose = () => {
    if (socket !== ws) return;
    socket = null;
    scheduleReconnect();
  };
}

// Each failed try waits twice as long as the one before, up to five seconds.
function scheduleReconnect() {
  showConnection(false);
  clearTimeout(reconnectTimer);
  reconnectTimer = setTimeout(connect, reconnectDelay);
  reconnectDelay = Math.min(reconnectDelay * 2, RECONNECT_MAX_MS);
}

// ---- Showing the venue ----

function byName(a, b) {
  const an = a.name || a.room;
  const bn = b.name || b.room;
  return an.localeCompare(bn, undefined, { numeric: true, sensitivity: "base" }) ||
    (a.room < b.room ? -1 : a.room > b.room ? 1 : 0);
}

function applyVenue(v) {
  venue = v;
  lastUpdate = Date.now();
  el("no-venue").hidden = true;

  const connection = el("connection");
  connection.textContent = v.connection || (v.connected ? "connected" : "off");
  connection.className = "connection " + (v.connected ? "up" : v.connection === "off" ? "off" : "down");

  const rooms = v.rooms.filter((r) => r && typeof r.room === "string" && r.room).slice().sort(byName);
  const online = rooms.filter((r) => r.online).length;
  el("summary").textContent = rooms.length ?
    rooms.length + (rooms.length === 1 ? " room" : " rooms") + " · " + online + " online" : "";
  el("no-rooms").hidden = rooms.length > 0;

  // Rows are kept and moved, never rebuilt: the venue arrives ten times a second while stands
  // travel, and a button replaced under a finger would lose the tap.
  const seen = new Set(rooms.map((r) => r.room));
  for (const [id, row] of rows) {
    if (!seen.has(id)) {
      row.remove();
      rows.delete(id);
    }
  }
  const list = el("rooms");
  rooms.forEach((r, i) => {
    const row = roomRow(r.room);
    renderRoom(row, r, r.room === v.room);
    if (list.children[i] !== row) list.insertBefore(row, list.children[i] || null);
  });
  updateCommands();
}

function span(className, text) {
  const node = document.createElement("span");
  node.className = className;
  if (text) node.textContent = text;
  return node;
}

function part(className, children) {
  const node = document.createElement("div");
  node.className = className;
  node.append(...children);
  return node;
}

function roomRow(id) {
  let row = rows.get(id);
  if (row) return row;
  row = document.createElement("li");
  row.className = "room";
  row.dataset.room = id;

  const take = document.createElement("button");
  take.type = "button";
  take.className = "take-next";
  take.textContent = "Take next";
  take.addEventListener("click", () => sendCommand(id, "runorder/next"));
  const abort = document.createElement("button");
  abort.type = "button";
  abort.className = "abort";
  abort.textContent = "Abort";
  abort.addEventListener("click", () => sendCommand(id, "abort"));

  const last = part("last", [span("last-command"), span("fate"), span("fate-why"), span("fate-time")]);
  last.setAttribute("aria-live", "polite");
  const stands = document.createElement("div");
  stands.className = "stands";

  row.append(
    part("ident", [span("name"), span("room-id"), span("here-mark", "this station")]),
    part("status", [span("state"), span("line-note")]),
    part("who", [span("caption", "Speaker"), span("speaker")]),
    part("order", [span("caption", "Current"), span("current"), span("next")]),
    stands,
    part("commands", [part("buttons", [take, abort]), last]),
  );
  rows.set(id, row);
  renderFate(id);
  return row;
}

function entryText(entry) {
  return entry.entry + " · " + (entry.name || "(preset " + entry.preset + ")");
}

function renderRoom(row, r, here) {
  const s = r.state && typeof r.state === "object" ? r.state : null;
  row.classList.toggle("offline", !r.online);
  row.classList.toggle("no-state", !s);
  row.classList.toggle("this-station", here);
  row.dataset.online = r.online ? "true" : "false";

  row.querySelector(".name").textContent = r.name || r.room;
  row.querySelector(".room-id").textContent = r.room;
  const state = row.querySelector(".state");
  state.textContent = r.online ? "online" : "offline";

  // A room that answers but whose controller line is closed cannot move its stands.
  row.querySelector(".line-note").textContent = s && r.online && !s.online ? "stands off line" : "";

  const speaker = row.querySelector(".speaker");
  speaker.textContent = s ? s.speaker || "—" : "no state yet";

  const runOrder = (s && s.runOrder) || { current: 0, entries: [] };
  const entries = Array.isArray(runOrder.entries) ? runOrder.entries : [];
  const currentNumber = runOrder.current || 0;
  const current = entries.find((e) => e.entry === currentNumber);
  row.querySelector(".current").textContent =
    current ? entryText(current) : currentNumber ? String(currentNumber) : "none";
  // What Take next would take, so that it is pressed knowing what it does.
  const next = entries.find((e) => e.entry === currentNumber + 1);
  row.querySelector(".next").textContent = !s ? "" :
    next ? "next: " + entryText(next) : entries.length ? "end of the run order" : "no run order";

  renderStands(row.querySelector(".stands"), s && Array.isArray(s.stands) ? s.stands : []);
}

const height = (x) => (Number.isFinite(x) ? Math.max(0, x) : 0);

// Bars share one scale per room: 0 to the larger of 100 and the highest height or target, so
// a stand sent above 100 is still drawn whole.
function renderStands(box, stands) {
  let top = 100;
  for (const stand of stands) top = Math.max(top, height(stand.actual), height(stand.target));
  box.classList.toggle("none", stands.length === 0);
  box.setAttribute("aria-label", stands.length ? stands.length + " stands" : "no stands");
  while (box.children.length > stands.length) box.lastChild.remove();
  stands.forEach((stand, i) => {
    let node = box.children[i];
    if (!node) {
      node = document.createElement("div");
      node.className = "stand";
      const well = part("well", [span("bar"), span("target")]);
      node.append(well, span("value"));
      box.append(node);
    }
    const actual = height(stand.actual);
    const target = height(stand.target);
    node.classList.toggle("offline", !stand.online);
    node.classList.toggle("moving", !!stand.online && actual !== target);
    node.dataset.stand = String(stand.stand);
    node.dataset.actual = String(actual);
    node.dataset.target = String(target);
    node.querySelector(".bar").style.height = (actual / top) * 100 + "%";
    node.querySelector(".target").style.bottom = (target / top) * 100 + "%";
    node.querySelector(".value").textContent = stand.online ? String(actual) : "–";
    node.title = "Stand " + stand.stand + ": " + actual + " (target " + target + ")" +
      (stand.online ? "" : ", off line");
  });
}

// Buttons are shown only when a command could be sent at all, and the page says why not.
function updateCommands() {
  let why = "";
  if (access === "view") why = "This link only watches: it shows every room but cannot send Take next or Abort.";
  else if (venue && !venue.connected) {
    why = venue.connection === "off" ?
      "This station has no venue broker set, so it cannot send commands to the rooms." :
      "This station has no broker connection, so it cannot send commands to the rooms.";
  }
  const note = el("commands-note");
  note.textContent = why;
  note.hidden = !why;
  document.body.classList.toggle("no-commands", !!why);
  for (const [id, row] of rows) {
    const fate = fates.get(id);
    row.querySelector(".buttons").hidden = !!why;
    // A command for a room that is offline is not kept for it: it would never arrive, so its
    // buttons wait until the room is back.
    const offline = row.dataset.online !== "true";
    const unreachable = offline ? "This room is offline: a command would not reach it." : "";
    // Abort is never held back by a command on its way; a second Take next would skip an entry.
    const take = row.querySelector(".take-next");
    const abort = row.querySelector(".abort");
    take.disabled = !fresh || offline || !!(fate && fate.posting);
    abort.disabled = !fresh || offline;
    take.title = unreachable;
    abort.title = unreachable;
  }
}

// ---- Commands and their fate ----

function newId() {
  const bytes = new Uint8Array(8);
  crypto.getRandomValues(bytes);
  return "v-" + Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

const LABELS = { "runorder/next": "Take next", abort: "Abort" };

// kind: "sent" (on its way), "done", "refused", "unsent" (never reached the broker) or
// "no-answer"; refusals and unsent commands are drawn red.
function setFate(room, fate, kind, text, why) {
  fate.kind = kind;
  fate.text = text;
  fate.why = why || "";
  if (kind !== "sent") clearTimeout(fate.timer);
  if (fates.get(room) === fate) renderFate(room);
}

function renderFate(room) {
  const row = rows.get(room);
  const fate = fates.get(room);
  if (!row) return;
  const node = row.querySelector(".fate");
  row.querySelector(".last-command").textContent = fate ? fate.label + ":" : "";
  node.textContent = fate ? fate.text : "";
  node.dataset.fate = fate ? fate.kind : "";
  node.className = "fate" + (fate ? " " + fate.kind : "");
  row.querySelector(".fate-why").textContent = fate ? fate.why : "";
  row.querySelector(".fate-time").textContent = fate ? new Date(fate.at).toLocaleTimeString([], { hour12: false }) : "";
  updateCommands();
}

const REPLY_MEANING = {
  400: "the room could not read the command",
  404: "nothing to take: past the last entry",
  409: "stands off line, or an Abort is waiting",
};

async function sendCommand(room, command) {
  const previous = fates.get(room);
  if (previous) {
    clearTimeout(previous.timer);
    waiting.delete(previous.id);
  }
  // The id is made here so that a reply that overtakes the station's own answer is matched.
  const fate = { id: newId(), command, label: LABELS[command], at: Date.now(), posting: true, timer: 0 };
  fates.set(room, fate);
  waiting.set(fate.id, room);
  setFate(room, fate, "sent", "sent…");

  let answer;
  try {
    answer = await api("POST", "/api/venue/command", { room, command, id: fate.id }, SEND_WAIT_MS);
  } catch (e) {
    fate.posting = false;
    waiting.delete(fate.id);
    setFate(room, fate, "unsent", "not sent: no answer from this station");
    updateCommands();
    return;
  }
  fate.posting = false;
  if (fates.get(room) !== fate) return; // another command to the room replaced it meanwhile
  const { status, reply } = answer;
  const error = (reply && typeof reply.error === "string" && reply.error) || "";
  if (status === 202) {
    if (reply && typeof reply.id === "string" && reply.id && reply.id !== fate.id) {
      waiting.delete(fate.id);
      fate.id = reply.id;
      waiting.set(fate.id, room);
    }
    const early = earlyReplies.get(fate.id);
    if (early) {
      earlyReplies.delete(fate.id);
      takeReply(early);
    } else if (fate.kind === "sent") {
      fate.timer = setTimeout(() => {
        if (fate.kind === "sent") setFate(room, fate, "no-answer", "no answer", "the room did not reply within 5 s");
      }, REPLY_WAIT_MS);
    }
    if (fates.get(room) === fate) renderFate(room);
    return;
  }
  waiting.delete(fate.id);
  if (status === 403 && error === "this link may only watch") {
    setAccess("view");
    setFate(room, fate, "refused", "refused: this link only watches");
  } else if (status === 403) {
    setFate(room, fate, "refused", "refused by the broker", error);
  } else if (status === 503) {
    setFate(room, fate, "unsent", "not sent: no broker connection", error);
  } else if (status === 401) {
    setFate(room, fate, "unsent", "not sent: the token was not accepted");
    lecternaToken.ask(true);
  } else {
    setFate(room, fate, "refused", "refused: " + status, error);
  }
}

// A reply counts only for the last command sent to its room; a late one still tells the truth.
function takeReply(payload) {
  const id = typeof payload.id === "string" ? payload.id : "";
  if (!id) return;
  const room = waiting.get(id);
  const fate = room && fates.get(room);
  if (!fate || fate.id !== id) {
    earlyReplies.set(id, payload);
    if (earlyReplies.size > 50) earlyReplies.delete(earlyReplies.keys().next().value);
    return;
  }
  waiting.delete(id);
  const late = fate.kind === "no-answer" ? "answered after " + Math.round((Date.now() - fate.at) / 1000) + " s" : "";
  if (payload.status === 202) {
    setFate(room, fate, "done", "done", late);
  } else {
    const meaning = REPLY_MEANING[payload.status] || "";
    setFate(room, fate, "refused", "refused: " + payload.status, [meaning, late].filter(Boolean).join("; "));
  }
}

token = lecternaToken.fromAddress(TOKEN_KEY, PAGE_TOKEN_KEY);
connect();
