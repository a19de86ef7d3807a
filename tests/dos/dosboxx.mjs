// The DOS suite's second emulator: DOSBox-X, built to WebAssembly (the npm
// package "emulators"), run under Node with no browser.
//
//     node dosboxx.mjs EMULATORS_DIR START_DIR
//
// START_DIR holds dosbox-x.conf and the drive c/, laid out by replay.py as
// for DOSBox. The drive is copied into the emulator's in-memory file
// system, DOSBox-X runs its autoexec to the end, and the drive as the
// programs left it replaces START_DIR/c. Exits 0 then, 1 when the batch
// file did not write R\DONE.
//
// The package's glue lets the event loop run at the emulator's sleeps by
// unwinding the WebAssembly stack, and some sleeps come where the stack
// cannot be wound up again (a trap, at random, as a program ends). Nothing
// here needs the event loop while DOS runs, so every sleep is answered at
// once, which unwinds nothing: DOSBox-X runs in one call from start to end.
// The glue also turns the file system's permission checks off; they are
// turned on again, for read-only files.
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";

const [emulatorsDir, startDir] = process.argv.slice(2).map((p) => path.resolve(p));
const WDOSBOXX = createRequire(import.meta.url)(
  path.join(emulatorsDir, "dist", "wdosbox-x.js"));
const HOME = "/home/web_user";
const DRIVE = HOME + "/c";
const DONE = DRIVE + "/R/DONE";

const log = [];

const mod = {
  print: (m) => log.push(m),
  printErr: (m) => log.push(m),
  // The glue's messages to a page: frames, sound, the screen's text, logs.
  postMessage(name, props) {
    if (name === "ws-log" || name === "ws-warn" || name === "ws-err") {
      log.push(props.tag + ": " + props.message);
    } else if (name === "ws-ready") {
      // As a page would: once the start-up call has returned.
      setTimeout(run);
    }
  },
};
Object.defineProperty(mod, "sync_sleep", {
  configurable: true,
  set(_) {},  // the glue's own, which unwinds
  get() { return sleep; },
});

function sleep(wakeUp) {
  wakeUp();
}

// The host's tree `from` into the emulator's `to`, each file's bytes an
// array of their own: a Buffer can be a view into memory shared with others.
function copyIn(from, to) {
  mod.FS.mkdir(to);
  for (const name of fs.readdirSync(from)) {
    const source = path.join(from, name);
    const target = to + "/" + name;
    const st = fs.statSync(source);
    if (st.isDirectory()) {
      copyIn(source, target);
    } else {
      mod.FS.writeFile(target, new Uint8Array(fs.readFileSync(source)));
      // The host's permission bits, so that a read-only or an unreadable
      // file is one inside too.
      mod.FS.chmod(target, st.mode & 0o777);
    }
  }
}

function copyOut(from, to) {
  fs.mkdirSync(to);
  for (const name of mod.FS.readdir(from)) {
    if (name === "." || name === "..") continue;
    const source = from + "/" + name;
    const target = path.join(to, name);
    if (mod.FS.isDir(mod.FS.stat(source).mode)) {
      copyOut(source, target);
    } else {
      fs.writeFileSync(target, mod.FS.readFile(source));
    }
  }
}

function run() {
  mod.FS.mkdirTree(HOME + "/.jsdos");
  mod.FS.writeFile(HOME + "/.jsdos/dosbox.conf",
    new Uint8Array(fs.readFileSync(path.join(startDir, "dosbox-x.conf"))));
  copyIn(path.join(startDir, "c"), DRIVE);
  mod.FS.ignorePermissions = false;
  // Returns when DOSBox-X has ended: no sleep unwinds.
  mod.messageHandler({ data: { name: "wc-run", props: { sessionId: mod.sessionId } } });
  mod.FS.ignorePermissions = true;
  if (!mod.FS.analyzePath(DONE).exists) {
    process.stderr.write("DOSBox-X ended before the batch file did\n" + log.join("\n") + "\n");
    process.exit(1);
  }
  const drive = path.join(startDir, "c");
  fs.rmSync(drive, { recursive: true, force: true });
  copyOut(DRIVE, drive);
  process.exit(0);
}

await WDOSBOXX(mod);
mod.callMain(["session"]);
