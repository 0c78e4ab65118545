// A scriptable stand-in for the books server: JSON-RPC on POST /rpc and the
// /api/ resources, on a Unix socket. Each test sets the answers it needs.
import http from 'node:http';
import fs from 'node:fs';

export class FakeBooksServer {
  constructor(socketPath) {
    this.socketPath = socketPath;
    this.reset();
  }

  // methods: {"books.getPages": (params) => ({result}) | ({error}), optionally with httpStatus}
  // api: {"GET /api/pdf-versions/b": (request) => ({status, json | body, headers})}
  reset() {
    this.methods = {};
    this.api = {};
    this.calls = [];
    this.apiRequests = [];
  }

  async start() {
    fs.rmSync(this.socketPath, { force: true });
    // The viewer's books-server requests carry no Host header.
    this.server = http.createServer({ requireHostHeader: false }, (req, res) => this.#serve(req, res));
    await new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(this.socketPath, resolve);
    });
  }

  async stop() {
    if (!this.server) return;
    this.server.closeAllConnections();
    await new Promise((resolve) => this.server.close(resolve));
  }

  async #serve(req, res) {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const body = Buffer.concat(chunks);
    if (req.method === 'POST' && req.url === '/rpc') return this.#rpc(body, res);
    const key = `${req.method} ${req.url}`;
    this.apiRequests.push({ method: req.method, url: req.url, headers: req.headers, body });
    const handler = this.api[key];
    if (!handler) return send(res, { status: 404, body: 'not found' });
    send(res, await handler({ method: req.method, url: req.url, headers: req.headers, body }));
  }

  #rpc(body, res) {
    let request;
    try {
      request = JSON.parse(body.toString('utf8'));
    } catch {
      return send(res, { status: 400, json: { jsonrpc: '2.0', id: null, error: { code: -32700, message: 'Parse error' } } });
    }
    this.calls.push({ id: request.id, method: request.method, params: request.params });
    const handler = this.methods[request.method];
    const answer = handler
      ? handler(request.params)
      : { error: { code: -32601, message: `Method not found: ${request.method}` } };
    const { httpStatus = 200, ...members } = answer;
    send(res, { status: httpStatus, json: { jsonrpc: '2.0', id: request.id, ...members } });
  }
}

function send(res, { status = 200, json, body = '', headers = {} }) {
  const payload = json !== undefined ? JSON.stringify(json) : body;
  const type = json !== undefined ? 'application/json' : 'text/plain';
  res.writeHead(status, { 'Content-Type': type, ...headers });
  res.end(payload);
}
