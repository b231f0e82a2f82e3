// A throwaway certificate authority for the loopback stand-ins, made with openssl at test time.
// One CA and one server certificate (for 127.0.0.1 and localhost) per directory; later calls reuse
// them, so every suite of a run trusts the same CA through SSL_CERT_FILE.

import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync, renameSync } from "node:fs";
import { join } from "node:path";

function openssl(args, cwd) {
  execFileSync("openssl", args, { cwd, stdio: ["ignore", "ignore", "pipe"] });
}

export function ensureCa(dir) {
  mkdirSync(dir, { recursive: true });
  const caFile = join(dir, "ca.pem");
  const certFile = join(dir, "server.pem");
  const keyFile = join(dir, "server.key");
  if (!existsSync(caFile) || !existsSync(certFile) || !existsSync(keyFile)) {
    // Build in a scratch name and rename, so a concurrent suite never reads half a CA.
    const tag = `${process.pid}-${Date.now()}`;
    const work = join(dir, `.work-${tag}`);
    mkdirSync(work, { recursive: true });
    openssl(["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
      "-subj", "/CN=Vantor Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
      "-addext", "keyUsage=critical,keyCertSign,cRLSign"], work);
    openssl(["req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
      "-subj", "/CN=127.0.0.1"], work);
    writeFileSync(join(work, "ext.cnf"),
      "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    openssl(["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
      "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"], work);
    if (!existsSync(caFile)) {
      renameSync(join(work, "server.key"), keyFile);
      renameSync(join(work, "server.pem"), certFile);
      renameSync(join(work, "ca.pem"), caFile);
    }
  }
  return { caFile, certFile, keyFile, key: readFileSync(keyFile), cert: readFileSync(certFile) };
}
