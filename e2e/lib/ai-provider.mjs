// A stand-in OpenAI-compatible provider on loopback HTTPS, with a certificate authority
// made for the test run (the application is told to trust only that authority). It
// answers POST /v1/chat/completions with one finding for the first segment of each
// batch (or, while refusing, with a refusal that holds no text) and GET /v1/models with
// two model ids; it records every request it receives.
import { mkdtempSync, rmSync } from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";

import { makeTestCertificates } from "./test-ca.mjs";

export async function startAiProvider() {
  const dir = mkdtempSync(path.join(os.tmpdir(), "sorvantide-ai-ca-"));
  const certs = { dir, ...makeTestCertificates(dir, "IP:127.0.0.1,DNS:localhost") };
  const requests = [];
  let held = null; // while set, chat requests wait until it is released
  let refusing = false; // while set, reviews are answered 200 with no text (content null)
  const server = https.createServer({ key: certs.key, cert: certs.cert }, (req, res) => {
    let body = "";
    req.setEncoding("utf8");
    req.on("data", (chunk) => (body += chunk));
    req.on("end", async () => {
      const record = { method: req.method, url: req.url, authorization: req.headers.authorization ?? null, body, dropped: false };
      requests.push(record);
      // The client went away before the answer: the request was cancelled.
      req.socket.once("close", () => {
        if (!res.writableEnded) record.dropped = true;
      });
      res.setHeader("Content-Type", "application/json");
      if (req.method === "GET" && req.url === "/v1/models") {
        res.end(JSON.stringify({ data: [{ id: "stand-in-large" }, { id: "stand-in-small" }] }));
        return;
      }
      if (req.method !== "POST" || req.url !== "/v1/chat/completions") {
        res.statusCode = 404;
        res.end(JSON.stringify({ error: { message: "not found" } }));
        return;
      }
      if (held) await held.promise;
      const request = JSON.parse(body);
      const user = request.messages?.find((m) => m.role === "user")?.content ?? "";
      // A connection test sends a plain prompt; a review sends the batch lines.
      if (refusing && user.startsWith("Check these segments")) {
        res.end(JSON.stringify({ choices: [{ message: { role: "assistant", content: null, refusal: "I can't help with that." }, finish_reason: "stop" }] }));
        return;
      }
      const content = user.startsWith("Check these segments")
        ? JSON.stringify({
            issues: [
              {
                segmentId: "S1",
                severity: "major",
                category: "Accuracy",
                message: "<b>Number changed</b>: 12 became 13.",
                suggestion: "",
                sourceHighlight: "12",
                targetHighlight: "13",
              },
            ],
            summary: "One number differs.",
          })
        : "OK";
      res.end(JSON.stringify({ choices: [{ message: { role: "assistant", content }, finish_reason: "stop" }] }));
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    baseUrl: `https://127.0.0.1:${port}/v1`,
    caFile: certs.ca,
    requests,
    hold() {
      let release;
      const promise = new Promise((resolve) => (release = resolve));
      held = { promise, release };
    },
    release() {
      held?.release();
      held = null;
    },
    refuse(on) {
      refusing = on;
    },
    async stop() {
      this.release();
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
      rmSync(certs.dir, { recursive: true, force: true });
    },
  };
}
