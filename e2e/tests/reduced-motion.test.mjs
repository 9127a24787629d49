// With the system's animations switched off (GTK's gtk-enable-animations), the pages
// reduce motion: the hand-off skips the landing and the brand shows at once.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";

import { createProfile, removeProfile, startApp } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";

test("with system animations off the main page reduces motion", async () => {
  const profile = createProfile();
  const gtkConfig = path.join(profile.XDG_CONFIG_HOME, "gtk-3.0");
  mkdirSync(gtkConfig, { recursive: true });
  writeFileSync(path.join(gtkConfig, "settings.ini"), "[Settings]\ngtk-enable-animations=0\n");
  try {
    const app = await startApp(profile);
    try {
      await app.switchToPage("index.html");
      const state = await waitFor("the hand-off to finish", () =>
        app.session.execute(`const brand = document.querySelector(".sorvantide-titlebar-brand");
          return brand && brand.classList.contains("is-visible") && {
            reducedMotion: document.documentElement.dataset.reducedMotion,
            overlayClasses: document.getElementById("sorvantide-boot").className,
            booting: document.body.classList.contains("sorvantide-booting"),
            transitionDuration: getComputedStyle(brand).transitionDuration,
          };`),
      );
      assert.deepEqual(state, { reducedMotion: "true", overlayClasses: "", booting: false, transitionDuration: "0s" });
    } finally {
      await app.stop();
    }
  } finally {
    removeProfile(profile);
  }
});
