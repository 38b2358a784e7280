// A real WebSocket peer (npm's ws 8) against the vxwebhost program on a free loopback port, with
// the file printer: a page of http://127.0.0.1:8080 gets the Printers reply and exports a PDF
// that qpdf and pdftotext judge; a page of https://evil.example is refused with 403.
// Usage: node peer_test.js VXWEBHOST SAMPLES_FOLDER WORK_FOLDER
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const WebSocket = require('ws');

const [program, samples, work] = process.argv.slice(2);
let passed = 0, failed = 0;
function check(what, ok, detail) {
  if (ok) { passed++; console.log('ok   ' + what); }
  else { failed++; console.log('FAIL ' + what + (detail ? ': ' + detail : '')); }
}

fs.rmSync(work, { recursive: true, force: true });
for (const d of ['run', 'exports', 'print', 'state']) fs.mkdirSync(path.join(work, d), { recursive: true, mode: 0o700 });
fs.writeFileSync(path.join(work, 'settings.json'), JSON.stringify({
  Port: 0, ExportFolder: path.join(work, 'exports'), PrintFolder: path.join(work, 'print'),
}));
const env = Object.assign({}, process.env, {
  XDG_RUNTIME_DIR: path.join(work, 'run'),
  VEXIL_WEBHOST_SETTINGS: path.join(work, 'settings.json'),
  XDG_STATE_HOME: path.join(work, 'state'),
});

function startHost() {
  return new Promise((resolve, reject) => {
    const child = spawn(program, [], { env, stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    const timer = setTimeout(() => reject(new Error('vxwebhost did not start: ' + out)), 20000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /serving on 127\.0\.0\.1:(\d+)/.exec(out);
      if (m) { clearTimeout(timer); resolve({ child, port: Number(m[1]) }); }
    });
    child.on('exit', (code) => reject(new Error('vxwebhost ended early with ' + code)));
  });
}

function open(port, origin) {
  return new Promise((resolve) => {
    const ws = new WebSocket('ws://127.0.0.1:' + port + '/', { origin });
    ws.on('open', () => resolve({ ws }));
    ws.on('unexpected-response', (req, res) => resolve({ status: res.statusCode }));
    ws.on('error', (e) => resolve({ error: e }));
  });
}

// The next message that `pick` accepts, or null after the time.
function next(ws, pick, ms = 30000) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => { ws.off('message', on); resolve(null); }, ms);
    function on(data) {
      let m;
      try { m = JSON.parse(data.toString()); } catch (e) { return; }
      if (pick(m)) { clearTimeout(timer); ws.off('message', on); resolve(m); }
    }
    ws.on('message', on);
  });
}

async function main() {
  const { child, port } = await startHost();
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));

  const page = await open(port, 'http://127.0.0.1:8080');
  check('a page of http://127.0.0.1:8080 connects', page.ws, page.status || page.error);
  if (page.ws) {
    const ws = page.ws;
    const printers = next(ws, (m) => m.type === 'fun');
    ws.send(JSON.stringify({ type: 'fun', fun: 'Printers', reportid: '7' }));
    const reply = await printers;
    check('Printers answers with the file printer and reportid 7',
      reply && reply.reportid === '7' && reply.count === 1 && reply.printers[0].name === 'PDF File',
      JSON.stringify(reply));

    const template = fs.readFileSync(path.join(samples, 'orders.vxf'), 'utf8');
    const data = fs.readFileSync(path.join(samples, 'orders.xml'), 'utf8');
    const exported = next(ws, (m) => m.event === 'ExportEnd' || m.type === 'error');
    ws.send(JSON.stringify({ type: 'pdf', filename: 'out', showOptionDlg: false, open: false, reportid: 'pdf1' }) +
            template + data);
    const end = await exported;
    check('the pdf request ends with ExportEnd', end && end.event === 'ExportEnd' && end.reportid === 'pdf1',
      JSON.stringify(end));
    if (end && end.FileName) {
      check('the file is out.pdf in the export folder', end.FileName === path.join(work, 'exports', 'out.pdf'), end.FileName);
      let qpdf = true;
      try { execFileSync('qpdf', ['--check', end.FileName], { stdio: 'ignore' }); } catch (e) { qpdf = false; }
      check('qpdf --check passes', qpdf);
      const text = execFileSync('pdftotext', ['-layout', end.FileName, '-']).toString();
      check('pdftotext finds the rows', /SO-1001/.test(text) && /Acme Tools/.test(text), text.slice(0, 200));
    }
    ws.close();
  }

  const evil = await open(port, 'https://evil.example');
  check('a page of https://evil.example gets 403', evil.status === 403, JSON.stringify(evil.status || evil.error));
  if (evil.ws) evil.ws.close();

  execFileSync(program, ['exit'], { env });
  const code = await Promise.race([exited, new Promise((r) => setTimeout(() => r('timeout'), 20000))]);
  check('vxwebhost exit ends the server with 0', code === 0, String(code));
  if (code === 'timeout') child.kill('SIGKILL');
}

main().catch((e) => { failed++; console.log('FAIL ' + e.message); }).finally(() => {
  console.log(passed + ' passed, ' + failed + ' failed');
  process.exit(failed ? 1 : 0);
});
