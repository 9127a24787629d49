// The application's top-level windows as the X server sees them (Xvfb in the tests).
import { execFile } from "node:child_process";
import { promisify } from "node:util";

import { waitFor } from "./wait.mjs";

const run = promisify(execFile);

async function output(command, args) {
  const { stdout } = await run(command, args, { env: process.env });
  return stdout;
}

// Every top-level window of process `pid`: { id, role, title, mapped }. Under a window
// manager they are no longer children of the root (each sits in its frame), so the
// whole tree is searched for the windows that name the process.
export async function windowsOf(pid) {
  let ids = [];
  try {
    ids = (await output("xdotool", ["search", "--all", "--pid", String(pid)])).split(/\s+/).filter(Boolean).map((id) => `0x${Number(id).toString(16)}`);
  } catch {
    return []; // xdotool exits non-zero when nothing matches
  }
  const windows = [];
  for (const id of ids) {
    let props;
    try {
      props = await output("xprop", ["-id", id, "_NET_WM_PID", "WM_WINDOW_ROLE", "_NET_WM_NAME"]);
    } catch {
      continue; // the window went away meanwhile
    }
    const ownPid = /_NET_WM_PID\(CARDINAL\) = (\d+)/.exec(props);
    if (!ownPid || Number(ownPid[1]) !== pid) continue;
    const role = /WM_WINDOW_ROLE\(STRING\) = "([^"]*)"/.exec(props)?.[1] ?? null;
    const title = /_NET_WM_NAME\(UTF8_STRING\) = "([^"]*)"/.exec(props)?.[1] ?? null;
    let mapped = false;
    try {
      mapped = /Map State: IsViewable/.test(await output("xwininfo", ["-id", id]));
    } catch {
      continue;
    }
    windows.push({ id, role, title, mapped });
  }
  return windows;
}

export async function windowsWithRole(pid, role) {
  return (await windowsOf(pid)).filter((window) => window.role === role);
}

// Position and size of a window: { x, y, width, height }.
export async function geometry(id) {
  const info = await output("xwininfo", ["-id", id]);
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: field("Absolute upper-left X"), y: field("Absolute upper-left Y"), width: field("Width"), height: field("Height") };
}

// Real input through the XTest extension.
export async function xdotool(...args) {
  await output("xdotool", args.map(String));
}

// The mapped window of `pid` titled `title` (a native file dialog), once it shows: raised
// and focused with the pointer over it, so keystrokes reach it.
export async function focusedDialog(pid, title, description) {
  const [dialog] = await waitFor(description, async () => {
    const found = (await windowsOf(pid)).filter((w) => w.title === title && w.mapped);
    return found.length ? found : null;
  });
  await xdotool("windowraise", dialog.id);
  await xdotool("windowfocus", "--sync", dialog.id);
  const box = await geometry(dialog.id);
  await xdotool("mousemove", box.x + box.width / 2, box.y + box.height / 2);
  return dialog;
}
