// The main page's styles reach the window, the interface language chosen in the header
// is kept across a restart of the application, and /check.html shows the same interface.
import { test } from "node:test";
import assert from "node:assert/strict";

import { createProfile, removeProfile, startApp } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";

const ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf";

async function click(session, selector) {
  const element = await waitFor(`an element ${selector}`, async () => {
    const found = await session.call("POST", "/element", { using: "css selector", value: selector });
    return found?.[ELEMENT_KEY];
  });
  await session.call("POST", `/element/${element}/click`, {});
}

// The main page after its hand-off: the boot overlay is gone and the header is usable.
async function openMainPage(app) {
  await app.switchToPage("index.html");
  await waitFor("the boot overlay to leave", () =>
    app.session.execute(`return !document.querySelector("#sorvantide-boot.is-active") && !!document.querySelector('[aria-label="Interface language"]');`),
  );
}

const pageLanguage = (app) =>
  app.session.execute(`return {
    lang: document.documentElement.lang,
    switchLabel: document.querySelector('[aria-label="Interface language"]')?.textContent,
    clearAll: [...document.querySelectorAll("button")].map((b) => b.textContent).find((t) => t.includes("Inhalte") || t.includes("Clear") || t.includes("清除")),
  };`);

test("the main page is styled, a language chosen in the header is kept after a restart, and /check.html shows the same interface", async () => {
  const profile = createProfile();
  try {
    const first = await startApp(profile, { env: { LANGUAGE: "en", LANG: "en_US.UTF-8" } });
    try {
      await openMainPage(first);
      // The style sheet applies (it is refused when served without its content type).
      const look = await first.session.execute(`return {
        titleBar: getComputedStyle(document.querySelector(".sorvantide-window-titlebar")).height,
        header: getComputedStyle(document.querySelector("header:not(.sorvantide-window-titlebar)")).height,
        headerBackground: getComputedStyle(document.querySelector("header:not(.sorvantide-window-titlebar)")).backgroundColor,
      };`);
      assert.deepEqual(look, { titleBar: "40px", header: "48px", headerBackground: "rgb(236, 235, 232)" });
      await click(first.session, '[aria-label="Interface language"]');
      await click(first.session, '[role="menuitemradio"]:nth-child(3)'); // Deutsch
      const chosen = await waitFor("the page in German", async () => {
        const state = await pageLanguage(first);
        return state.lang === "de" ? state : null;
      });
      assert.deepEqual(chosen, { lang: "de", switchLabel: "Deutsch", clearAll: "Alle Inhalte löschen" });
    } finally {
      await first.stop();
    }

    const second = await startApp(profile, { env: { LANGUAGE: "en", LANG: "en_US.UTF-8" } });
    try {
      await openMainPage(second);
      const kept = await waitFor("the page to start in German", async () => {
        const state = await pageLanguage(second);
        return state.lang === "de" ? state : null;
      });
      assert.deepEqual(kept, { lang: "de", switchLabel: "Deutsch", clearAll: "Alle Inhalte löschen" });

      // The main window reloaded at /check.html: the same interface, its own title and accent.
      await second.session.call("POST", "/url", { url: "sorvantide://localhost/check.html" });
      const checkPage = await waitFor("the check page mounted", () =>
        second.session.execute(`return document.querySelector('[aria-label="Interface language"]') && document.documentElement.lang !== "zh-CN" && {
          title: document.title,
          accent: getComputedStyle(document.documentElement).getPropertyValue("--boot-accent").trim(),
          overlayLabel: document.getElementById("sorvantide-boot").getAttribute("aria-label"),
          lang: document.documentElement.lang,
        };`),
      );
      assert.deepEqual(checkPage, { title: "Sorvantide Check", accent: "#4c83b6", overlayLabel: "Sorvantide Check 正在启动", lang: "de" });
    } finally {
      await second.stop();
    }
  } finally {
    removeProfile(profile);
  }
});
