// A certificate authority made for one test run and a server certificate it signs, for
// the loopback HTTPS stand-ins (package, update and AI services). The application is told
// to trust only this authority, through its test-only wiring.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

// `subjectAltName` in openssl's form, e.g. "DNS:packages.test" or "IP:127.0.0.1,DNS:localhost".
export function makeTestCertificates(folder, subjectAltName) {
  mkdirSync(folder, { recursive: true });
  const file = (name) => join(folder, name);
  const openssl = (...args) => execFileSync("openssl", args, { stdio: "pipe" });
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  openssl("req", "-x509", ...ec, "-keyout", file("ca.key"), "-out", file("ca.pem"), "-days", "2",
    "-subj", "/CN=Sorvantide E2E CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign");
  openssl("req", ...ec, "-keyout", file("server.key"), "-out", file("server.csr"), "-subj", "/CN=Sorvantide E2E service");
  writeFileSync(file("server.ext"), `subjectAltName=${subjectAltName}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`);
  openssl("x509", "-req", "-in", file("server.csr"), "-CA", file("ca.pem"), "-CAkey", file("ca.key"),
    "-CAcreateserial", "-out", file("server.pem"), "-days", "2", "-extfile", file("server.ext"));
  return { ca: file("ca.pem"), cert: readFileSync(file("server.pem")), key: readFileSync(file("server.key")) };
}
