// Replies that carry a text travel as the raw response body.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";

import { createProfile, removeProfile, startApp } from "../lib/app.mjs";

let profile;
let app;

before(async () => {
  profile = createProfile();
  app = await startApp(profile, { env: { SORVANTIDE_BENCH_COMMANDS: "1" } });
  await app.switchToPage("index.html");
});

after(async () => {
  await app?.stop();
  removeProfile(profile);
});

test("a text reply arrives as the raw body, marked as text", async () => {
  const size = 3 * 1024 * 1024 + 7;
  const result = await app.session.executeAsync(
    `const [size, done] = arguments;
     fetch("sorvantide-ipc://localhost/bench_text_payload", { method: "POST", body: JSON.stringify({ size }) })
       .then(async (r) => { const text = await r.text(); done({ status: r.status, reply: r.headers.get("X-Sorvantide-Reply"), length: text.length, newlines: text.split("\\n").length - 1 }); });`,
    [size],
  );
  assert.deepEqual(result, { status: 200, reply: "text", length: size, newlines: Math.ceil(size / 64) });
});

test("an argument of the wrong type is rejected before the command runs", async () => {
  const result = await app.invoke("bench_text_payload", { size: "big" });
  assert.deepEqual(result, {
    status: 400,
    reply: "json",
    body: JSON.stringify("invalid args `size` for command `bench_text_payload`: type must be an integer, but is string"),
  });
});

test("arguments that are not a JSON object are rejected", async () => {
  const result = await app.session.executeAsync(
    `const [done] = arguments;
     fetch("sorvantide-ipc://localhost/get_motion_preference", { method: "POST", body: "[1,2" })
       .then(async (r) => done({ status: r.status, body: await r.text() }));`,
  );
  assert.equal(result.status, 400);
  assert.match(JSON.parse(result.body), /get_motion_preference/);
});

test("channel messages and events reach the page through its dispatch function", async () => {
  const count = 200;
  const seen = await app.session.executeAsync(
    `const [count, done] = arguments;
     const seen = [];
     const previous = window.__sorvantideDispatch;
     window.__sorvantideDispatch = (message) => {
       seen.push(message);
       if (message.kind === "event" && message.name === "bench-burst-done") {
         window.__sorvantideDispatch = previous;
         done(seen);
       }
     };
     fetch("sorvantide-ipc://localhost/bench_channel_burst", {
       method: "POST", body: JSON.stringify({ channel: { __sorvantideChannel: 7 }, count }),
     });`,
    [count],
  );
  const channel = seen.filter((m) => m.kind === "channel");
  assert.equal(channel.length, count);
  // Indexes are consecutive and arrive in order, whichever task sent each message.
  assert.deepEqual(channel.map((m) => m.index), [...Array(count).keys()]);
  assert.ok(channel.every((m) => m.id === 7 && typeof m.message.sent === "number"));
  assert.deepEqual(new Set(channel.map((m) => m.message.sent)).size, count);
  assert.deepEqual(seen.at(-1), { kind: "event", name: "bench-burst-done", payload: { count } });
});

test("every IPC request is let go, whatever its answer", async () => {
  // The requests still alive: the asking one, and any that WebKit has yet to let go
  // of after their answer (it does so as the loop turns).
  const live = async () => JSON.parse((await app.invoke("bench_live_ipc_requests")).body);
  const settled = async () => {
    let count = await live();
    for (let turn = 0; turn < 50 && count > 1; ++turn) count = await live();
    return count;
  };
  assert.equal(await settled(), 1);
  // Unknown, refused and answered calls.
  const names = ["no_such_command", "plugin:shell|open", "plugin:no_such|command", "get_motion_preference"];
  for (const name of names) {
    const results = await Promise.all(Array.from({ length: 25 }, () => app.invoke(name)));
    for (const result of results) assert.notEqual(result.status, 0, `${name}: ${result.body}`);
    assert.equal(await settled(), 1, name);
  }
});
