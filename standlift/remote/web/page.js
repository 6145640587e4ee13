// What the remote's pages share: the token, from the address or kept by the browser, and the
// dialog that asks for one. Each page loads this before its own script.
"use strict";

const lecternaToken = {
  // A token in the address (a QR code, a link in a message) is kept under `key` and taken out
  // of the address bar, so that it does not end up in a photograph, a screenshot or a shared
  // link. Without one there: the token kept under `key`, else the one under `fallbackKey`.
  fromAddress(key, fallbackKey) {
    const fromUrl = new URLSearchParams(location.search).get("token");
    if (fromUrl) {
      localStorage.setItem(key, fromUrl);
      history.replaceState(null, "", location.pathname);
    }
    return localStorage.getItem(key) || (fallbackKey ? localStorage.getItem(fallbackKey) : null);
  },

  ask(rejected) {
    document.getElementById("token-error").hidden = !rejected;
    document.getElementById("token-dialog").hidden = false;
    const input = document.getElementById("token-input");
    input.value = "";
    input.focus();
  },

  // The form has no button: Enter (a phone's Go) sends it. A token typed in is kept under
  // `key` and handed to `entered`.
  onEntered(key, entered) {
    document.getElementById("token-form").addEventListener("submit", (event) => {
      event.preventDefault();
      const typed = document.getElementById("token-input").value.trim();
      if (!typed) return;
      localStorage.setItem(key, typed);
      document.getElementById("token-dialog").hidden = true;
      entered(typed);
    });
  },
};
