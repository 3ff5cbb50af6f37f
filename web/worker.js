// Runs one of the tools, compiled to WebAssembly, as a shell runs it: its
// arguments, its standard input's bytes, and back its standard output's
// bytes, its standard error's and its exit status.  Each run is a fresh
// instance of the tool's module, so that nothing of one run is left for
// the next, over a compiled module kept for the page's life.
//
// In the page it is the worker that page.js starts: a message
// {tool, args, input, files, terminal} asks for a run; it answers
// {progress} for each line the tool writes to a terminal's standard error
// while it works, then {done, status, stdout, stderr}.  Under Node it is
// the module that the tests' runner requires: runTool() the same.
"use strict";

const compiled = {};

// Writes `files` ({path: bytes}) into the instance's file system, so that
// a tool opens them by name; each folder made first.
function placeFiles(FS, files) {
	for (const [path, bytes] of Object.entries(files || {})) {
		const slash = path.lastIndexOf("/");
		if (slash > 0)
			FS.mkdirTree(path.slice(0, slash));
		FS.writeFile(path, bytes);
	}
}

// A byte stream that grows as the tool writes to it.
function byteSink() {
	let bytes = new Uint8Array(4096), length = 0;
	return {
		put(chunk) {
			if (length + chunk.length > bytes.length) {
				const grown = new Uint8Array(Math.max(bytes.length * 2, length + chunk.length));
				grown.set(bytes.subarray(0, length));
				bytes = grown;
			}
			bytes.set(chunk, length);
			length += chunk.length;
		},
		all() { return bytes.slice(0, length); },
	};
}

// Runs `tool` with `request` = {args, input, files, cwd, terminal}:
// `factory` is the module's loader, `wasm` what instantiates its code
// (a WebAssembly.Module or the .wasm's bytes).  onProgress(text) hears
// each progress line, as a terminal would show it: a write to standard
// error that begins with a carriage return.
async function runTool(tool, factory, wasm, request, onProgress) {
	const input = request.input || new Uint8Array(0);
	let read = 0, status = null;
	const sinks = {1: byteSink(), 2: byteSink()};
	const module = {
		thisProgram: tool,
		terminal: request.terminal || [],
		noInitialRun: true,
		print() {},
		printErr() {},
		// Every write of the seam, whole (lib/system.cpp).
		write(fd, bytes) {
			if (!sinks[fd])
				return -1;
			sinks[fd].put(bytes);
			if (fd === 2 && bytes[0] === 13 && onProgress) {
				const line = new TextDecoder().decode(bytes.subarray(1)).split("\r")[0];
				if (line.trim() !== "")
					onProgress(line);
			}
			return bytes.length;
		},
		preRun: [(m) => {
			m.FS.init(() => read < input.length ? input[read++] : null,
			          (byte) => sinks[1].put([byte]), (byte) => sinks[2].put([byte]));
			placeFiles(m.FS, request.files);
			if (request.cwd) {
				m.FS.mkdirTree(request.cwd);
				m.FS.chdir(request.cwd);
			}
		}],
		onExit(code) { status = code; },
		quit(code, thrown) {
			status = code;
			throw thrown;
		},
		instantiateWasm(imports, receive) {
			WebAssembly.instantiate(wasm, imports).then((made) => {
				receive(made.instance || made, made.module);
			});
			return {};
		},
	};
	const instance = await factory(module);
	let returned;
	try {
		returned = instance.callMain(request.args || []);
	} catch (thrown) {
		if (status === null)
			throw thrown;
	}
	if (status === null)
		status = returned;
	return {status, stdout: sinks[1].all(), stderr: sinks[2].all()};
}

if (typeof importScripts === "function") {
	// The page's worker: one run at a time; the page ends a run by ending the worker.
	self.onmessage = async (event) => {
		const request = event.data;
		try {
			if (!compiled[request.tool]) {
				importScripts(request.tool + ".js");
				const response = await fetch(request.tool + ".wasm");
				compiled[request.tool] = {
					factory: self[request.tool + "_module"],
					wasm: await WebAssembly.compile(await response.arrayBuffer()),
				};
			}
			const {factory, wasm} = compiled[request.tool];
			const result = await runTool(request.tool, factory, wasm, request,
			                             (text) => self.postMessage({progress: text}));
			self.postMessage({done: true, ...result},
			                 [result.stdout.buffer, result.stderr.buffer]);
		} catch (error) {
			self.postMessage({done: true, failed: String(error && error.message || error)});
		}
	};
} else if (typeof module === "object") {
	module.exports = {runTool};
}
