// The measuring half of bench/webhost_bench.py: a Node "ws" client against vxwebhost and, in the
// same run, against a Node "ws" echo server in a process of its own, as the anchor.
// Usage: node webhost_bench.js HOST_PORT HOST_PID  (prints one JSON line of results)
'use strict';
const path = require('path');
const fs = require('fs');
const { spawn } = require('child_process');
const WebSocket = require(path.join(__dirname, '..', 'tests', 'webhost', 'peer', 'node_modules', 'ws'));

const [hostPort, hostPid] = process.argv.slice(2).map(Number);
const ORIGIN = 'http://127.0.0.1:8080';

function connect(port) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket('ws://127.0.0.1:' + port + '/', { origin: ORIGIN, maxPayload: 256 << 20 });
    ws.on('open', () => resolve(ws));
    ws.on('error', reject);
  });
}

function roundTrip(ws, message) {
  return new Promise((resolve) => { ws.once('message', resolve); ws.send(message); });
}

async function rate(port, makeMessage, count) {
  const ws = await connect(port);
  for (let i = 0; i < Math.min(20, count); i++) await roundTrip(ws, makeMessage(i));  // warm up
  const start = process.hrtime.bigint();
  for (let i = 0; i < count; i++) await roundTrip(ws, makeMessage(i));
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  ws.close();
  return count / seconds;
}

function memoryKb(field) {
  const status = fs.readFileSync('/proc/' + hostPid + '/status', 'utf8');
  const m = new RegExp(field + ':\\s+(\\d+)').exec(status);
  return m ? Number(m[1]) : -1;
}

async function load(port, sessions, calls) {
  const sockets = [];
  for (let i = 0; i < sessions; i++) sockets.push(await connect(port));
  const start = process.hrtime.bigint();
  let answered = 0;
  await Promise.all(sockets.map(async (ws, s) => {
    for (let c = 0; c < calls; c++) {
      const id = s + '-' + c;
      const reply = JSON.parse((await roundTrip(ws, JSON.stringify({ type: 'fun', fun: 'Printers', reportid: id }))).toString());
      if (reply.reportid === id) answered++;
    }
  }));
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  for (const ws of sockets) ws.close();
  return { seconds, answered };
}

async function main() {
  // The echo server is a process of its own, as vxwebhost is.
  const wsPath = JSON.stringify(path.join(__dirname, '..', 'tests', 'webhost', 'peer', 'node_modules', 'ws'));
  const echo = spawn(process.execPath, ['-e',
    'const W = require(' + wsPath + '); const s = new W.Server({ host: "127.0.0.1", port: 0, ' +
    'maxPayload: 256 << 20 }); s.on("listening", () => console.log(s.address().port)); ' +
    's.on("connection", (ws) => ws.on("message", (d, b) => ws.send(d, { binary: b })));'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const echoPort = await new Promise((resolve) => echo.stdout.once('data', (d) => resolve(Number(String(d).trim()))));

  const small = (i) => JSON.stringify({ type: 'fun', fun: 'Printers', reportid: String(i) });
  // 1 MiB: the options object, then padding that a function call does not read.
  const pad = 'x'.repeat(1 << 20);
  const big = (i) => JSON.stringify({ type: 'fun', fun: 'Printers', reportid: String(i) }) + pad;

  const results = {};
  results.smallHost = await rate(hostPort, small, 5000);
  results.smallEcho = await rate(echoPort, small, 5000);
  results.bigHost = await rate(hostPort, big, 200);
  results.bigEcho = await rate(echoPort, big, 200);
  results.rssBeforeKb = memoryKb('VmRSS');
  const l = await load(hostPort, 200, 50);
  results.loadSeconds = l.seconds;
  results.loadAnswered = l.answered;
  results.peakKb = memoryKb('VmHWM');
  await new Promise((r) => setTimeout(r, 1500));  // the sessions' threads end
  results.rssAfterKb = memoryKb('VmRSS');
  echo.kill();
  console.log(JSON.stringify(results));
}

main().catch((e) => { console.error(e); process.exit(1); });
