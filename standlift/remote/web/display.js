// The speaker display: who is on, who is next, and whether the stands are moving. It only
// listens: state arrives over the WebSocket, and nothing is ever sent but the token. Names are
// operator data: they are set as text, never as markup.
"use strict";

// A screen keeps its own token, so that setting it up with the view link never turns the
// stage manager's page on the same browser into a page that only watches; without one of its
// own it uses the page's.
const TOKEN_KEY = "lecterna.display.token";
const PAGE_TOKEN_KEY = "lecterna.remote.token";
const RECONNECT_FIRST_MS = 500;
const RECONNECT_MAX_MS = 5000;

const el = (id) => document.getElementById(id);
let token = null;
let socket = null;
let reconnectDelay = RECONNECT_FIRST_MS;
let reconnectTimer = null;
let lastUpdate = 0;

lecternaToken.onEntered(TOKEN_KEY, (typed) => {
  token = typed;
  connect();
});

function showConnection(up) {
  document.body.classList.toggle("stale", !up);
  updateStaleText();
}

// While disconnected the bar says for how long what is shown has not been confirmed.
function updateStaleText() {
  if (!document.body.classList.contains("stale")) return;
  let text = "Not connected: this may be out of date. Reconnecting…";
  if (lastUpdate) {
    const seconds = Math.round((Date.now() - lastUpdate) / 1000);
    const age = seconds < 60 ? seconds + " s" : Math.floor(seconds / 60) + " min";
    text = "Not connected: last update " + age + " ago. Reconnecting…";
  }
  el("stale").textContent = text;
}
setInterval(updateStaleText, 1000);

// Checks the token over HTTP first: a refused WebSocket upgrade looks the same to a page as a
// server that is down, and only the first means "ask for the token again".
async function connect() {
  clearTimeout(reconnectTimer);
  if (!token) {
    lecternaToken.ask(false);
    return;
  }
  let response;
  try {
    response = await fetch("/api/state", { headers: { Authorization: "Bearer " + token }, cache: "no-store" });
  } catch (e) {
    scheduleReconnect();
    return;
  }
  if (response.status === 401) {
    showConnection(false);
    lecternaToken.ask(true);
    return;
  }
  if (response.status !== 200) {
    scheduleReconnect();
    return;
  }
  try {
    render(await response.json());
  } catch (e) {
    scheduleReconnect();
    return;
  }
  openSocket();
}

function openSocket() {
  const scheme = location.protocol === "https:" ? "wss://" : "ws://";
  socket = new WebSocket(scheme + location.host + "/api/events?token=" + encodeURIComponent(token));
  socket.onopen = () => {
    reconnectDelay = RECONNECT_FIRST_MS;
    showConnection(true);
  };
  socket.onmessage = (event) => {
    let message;
    try {
      message = JSON.parse(event.data);
    } catch (e) {
      return;
    }
    if (message.tag === "state" && message.payload) {
      render(message.payload);
      showConnection(true);
    }
  };
  socket.onclose = () => {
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

// When a stand's height last changed: a stand away from its target that has not moved for a
// while was stopped (an Abort), it is not moving.
const MOTION_QUIET_MS = 2000;
let lastActuals = "";
let lastMotionAt = 0;
let quietTimer = null;

function noteMotion(s) {
  const actuals = (s.stands || []).map((stand) => stand.actual).join(",");
  if (actuals !== lastActuals) {
    lastActuals = actuals;
    lastMotionAt = Date.now();
  }
}

// The stands in words: off line when the line is closed or no stand answers; moving while a
// stand that answers is away from its target and heights still change; stopped when they are
// away from their targets but still (after an Abort); otherwise in place.
function standsInWords(s) {
  const stands = s.stands || [];
  const answering = stands.filter((stand) => stand.online);
  if (!s.online || answering.length === 0) return { word: "off line", kind: "off-line", detail: "" };
  const silent = stands.filter((stand) => !stand.online).map((stand) => stand.stand);
  const detail = silent.length === 0 ? "" :
    (silent.length === 1 ? "stand " : "stands ") + silent.join(", ") + " off line";
  if (answering.some((stand) => stand.actual !== stand.target)) {
    if (Date.now() - lastMotionAt < MOTION_QUIET_MS) return { word: "moving", kind: "moving", detail };
    return { word: "stopped", kind: "stopped", detail };
  }
  return { word: "in place", kind: "in-place", detail };
}

function entryName(entry) {
  return entry.name || "(preset " + entry.preset + ")";
}

// `fresh`: a state that just came; false when the same one is looked at again.
function render(s, fresh = true) {
  if (fresh) {
    lastUpdate = Date.now();
    noteMotion(s);
    // No message comes when the stands stop: look again once they have been still a while.
    clearTimeout(quietTimer);
    quietTimer = setTimeout(() => render(s, false), MOTION_QUIET_MS + 100);
  }
  const runOrder = s.runOrder || { current: 0, entries: [] };
  const entries = runOrder.entries || [];
  const current = entries.find((entry) => entry.entry === runOrder.current);

  // The speaker panel reads "3 : Name" after a run order take: the number goes to the caption.
  const speaker = s.speaker || "";
  if (current && speaker === current.entry + " : " + current.name) {
    el("speaker").textContent = entryName(current);
    el("now-entry").textContent = String(current.entry);
  } else {
    el("speaker").textContent = speaker || "—";
    el("now-entry").textContent = "";
  }

  const next = entries.find((entry) => entry.entry === (runOrder.current || 0) + 1);
  const nextName = el("next");
  nextName.classList.toggle("end", !next);
  nextName.textContent = next ? entryName(next) : entries.length ? "End of the run order" : "No run order";
  el("next-entry").textContent = next ? String(next.entry) : "";

  const state = standsInWords(s);
  const word = el("stands-state");
  word.textContent = state.word;
  word.className = "state-word " + state.kind;
  el("stands-detail").textContent = state.detail;
}

token = lecternaToken.fromAddress(TOKEN_KEY, PAGE_TOKEN_KEY);
connect();
