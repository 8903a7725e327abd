#!/usr/bin/env node
// Runs a DOS program under DOSBox-X with its EMM386 and VCPI, the processor in virtual-8086 mode
// (the emulators package's WebAssembly build, headless under Node), as a command on this machine:
// its standard output and standard error come out on ours and its exit status is ours.
//   run.mjs PROGRAM [ARGUMENTS...]
// As cmake/dosbox-run.sh does for DOSBox, the program runs under RUN.COM (tests/dos/run.asm,
// beside PROGRAM), which captures handle 2 and the status, on a drive C of its own. With
// TRIVELOX_DOS_STATE=FOLDER, PROBE.COM (tests/dos/probe.asm, beside PROGRAM too) writes the
// machine's state just before the run and just after it into FOLDER/BEFORE.BIN and
// FOLDER/AFTER.BIN.
//
// The WebAssembly build crashes now and then, whatever it runs: each run is a child process of
// this one, and a run that the emulator ended by its own crash (an exception out of its module,
// or its panic) is run once more, with a line that says so: on standard error, or appended to the
// file TRIVELOX_DOSBOX_X_NOTES names (where standard error is the program's stream under test).
// A second crash, or
// a run that has not ended within TRIVELOX_DOSBOX_X_SECONDS (default 300), is status 125 with
// what DOSBox-X's console showed.
import { createRequire } from "node:module";
import { fork } from "node:child_process";
import { appendFileSync, existsSync, readFileSync, writeFileSync, writeSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const seconds = Number(process.env.TRIVELOX_DOSBOX_X_SECONDS || 300);
const ended = "TRIVELOX-COMMANDS-ENDED";
const crashed = 70;
const failed = 125;

// A Pentium with its x87 under DOSBox-X's own DOS, EMM386 active from the start over XMS: DOS runs
// in virtual-8086 mode, and VCPI answers.
const configuration = `[dosbox]
memsize=16
[cpu]
core=normal
cputype=pentium
cycles=max
[dos]
xms=true
ems=emm386
vcpi=true
emm386 startup active=true
[autoexec]
`;

// One run, in the child: the files on drive C, the commands, then a word that the console shows
// only once they have all ended (the commands themselves are not shown). The child reports on the IPC channel what the parent needs.
async function attempt(program, args) {
  const crash = (what) => {
    process.send({ crash: String(what) }, () => process.exit(crashed));
  };
  process.on("uncaughtException", (error) => crash(error?.message ?? error));
  process.on("unhandledRejection", (error) => crash(error?.message ?? error));

  const name = basename(program).toUpperCase();
  const folder = dirname(program);
  const launcher = process.env.TRIVELOX_DOS_LAUNCHER || join(folder, "RUN.COM");
  const state = process.env.TRIVELOX_DOS_STATE;
  const files = [[name, program], ["RUN.COM", launcher]];
  const commands = [`RUN.COM ${[name, ...args].join(" ")}`];
  if (state) {
    files.push(["PROBE.COM", join(folder, "PROBE.COM")]);
    commands.unshift("PROBE.COM BEFORE.BIN");
    commands.push("PROBE.COM AFTER.BIN");
  }
  const init = files.map(([path, file]) => ({ path, contents: new Uint8Array(readFileSync(file)) }));
  const autoexec = ["@echo off", "mount c .", "c:", ...commands, `echo ${ended}`].join("\n");
  init.push({ dosboxConf: `${configuration}${autoexec}\n`, jsdosConf: { version: "8" } });

  const require = createRequire(join(here, "package.json"));
  require("emulators");
  const emulators = globalThis.emulators;
  emulators.pathPrefix = join(here, "node_modules", "emulators", "dist") + "/";
  // The module's own prints (its log) would mix with the program's streams.
  console.log = () => {};
  console.error = () => {};

  let shown = "";
  let done;
  const finished = new Promise((resolve) => (done = resolve));
  const ci = await emulators.dosboxXNode(init);
  ci.events().onMessage((type, ...text) => {
    if (type === "error" && String(text[0]).startsWith("[panic]")) {
      crash(text.join(" "));
    }
  });
  ci.events().onStdout((text) => {
    shown += text;
    process.send({ shown: text });
    // The console shows what the programs write to files too, not always ending a line.
    if (shown.includes(ended)) {
      done();
    }
  });
  await finished;

  const read = async (file) => {
    try {
      return Buffer.from(await ci.fsReadFile(file));
    } catch {
      return null;
    }
  };
  const result = {};
  for (const file of ["OUT1.BIN", "OUT2.BIN", "STATUS.TXT", "BEFORE.BIN", "AFTER.BIN"]) {
    result[file] = (await read(file))?.toString("base64") ?? null;
  }
  process.send({ result }, () => process.exit(0));
}

// One child's run: what it reported, and how it ended.
function child(argv) {
  return new Promise((resolve) => {
    const reports = { shown: "", crash: null, result: null, timedOut: false };
    const worker = fork(fileURLToPath(import.meta.url), ["--attempt", ...argv], {
      stdio: ["ignore", "ignore", "ignore", "ipc"],
    });
    worker.on("message", (message) => {
      if (message.shown !== undefined) reports.shown += message.shown;
      if (message.crash !== undefined) reports.crash = message.crash;
      if (message.result !== undefined) reports.result = message.result;
    });
    const timer = setTimeout(() => {
      reports.timedOut = true;
      worker.kill("SIGKILL");
    }, seconds * 1000);
    worker.on("exit", (code, signal) => {
      clearTimeout(timer);
      if (!reports.result && !reports.crash && !reports.timedOut) {
        reports.crash = `the emulator's process ended (${signal ?? `status ${code}`})`;
      }
      resolve(reports);
    });
  });
}

const say = (text) => writeSync(2, `run.mjs: ${text}\n`);
const note = (text) => {
  const notes = process.env.TRIVELOX_DOSBOX_X_NOTES;
  if (notes) appendFileSync(notes, `run.mjs: ${text}\n`);
  else say(text);
};

async function run(argv) {
  if (argv.length < 1) {
    say("usage: run.mjs PROGRAM [ARGUMENTS...]");
    process.exit(2);
  }
  let reports;
  for (let run = 1; run <= 2; ++run) {
    reports = await child(argv);
    if (!reports.crash || run === 2) break;
    note(`DOSBox-X crashed (${reports.crash}); the program is run once more`);
  }
  const fail = (why) => {
    say(`${basename(argv[0])}: ${why}; DOSBox-X's console showed:\n${reports.shown}`);
    process.exit(failed);
  };
  if (reports.timedOut) fail(`did not end within ${seconds} s`);
  if (reports.crash) fail(`DOSBox-X crashed again (${reports.crash})`);
  const file = (name) =>
    reports.result[name] === null ? null : Buffer.from(reports.result[name], "base64");
  const state = process.env.TRIVELOX_DOS_STATE;
  if (state) {
    for (const name of ["BEFORE.BIN", "AFTER.BIN"]) {
      if (file(name) === null) fail(`PROBE.COM wrote no ${name}`);
      writeFileSync(join(state, name), file(name));
    }
  }
  if (file("OUT1.BIN")) writeSync(1, file("OUT1.BIN"));
  if (file("OUT2.BIN")) writeSync(2, file("OUT2.BIN"));
  const status = (file("STATUS.TXT") ?? "").toString().trim();
  if (!status.startsWith("exit ")) fail(`no status (${status || "no STATUS.TXT"})`);
  process.exit(Number(status.slice(5)));
}

const argv = process.argv.slice(2);
if (argv[0] === "--attempt") {
  await attempt(argv[1], argv.slice(2));
} else if (!existsSync(join(here, "node_modules", "emulators"))) {
  say(`no emulators package: npm ci in ${here}`);
  process.exit(failed);
} else {
  await run(argv);
}
