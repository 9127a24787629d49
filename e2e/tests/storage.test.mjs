// The pages' local storage lives in the application's data folder and survives a restart.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";

import { createProfile, removeProfile, startApp } from "../lib/app.mjs";

test("local storage survives a restart", async () => {
  const profile = createProfile();
  const value = `kept-${Date.now()}`;
  try {
    const first = await startApp(profile);
    try {
      await first.switchToPage("index.html");
      await first.session.execute(`localStorage.setItem("e2e-restart-probe", arguments[0]);`, [value]);
    } finally {
      await first.stop();
    }
    assert.ok(existsSync(path.join(profile.XDG_DATA_HOME, "com.sorvantide.vexum")));

    const second = await startApp(profile);
    try {
      await second.switchToPage("index.html");
      assert.equal(await second.session.execute(`return localStorage.getItem("e2e-restart-probe");`), value);
    } finally {
      await second.stop();
    }
  } finally {
    removeProfile(profile);
  }
});
