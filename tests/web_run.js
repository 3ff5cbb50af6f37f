// Runs a tool of the page's build under Node as a shell runs the native
// one, through the page's own worker.js: node web_run.js WEB_DIR TOOL ARG...
// Standard input is read whole; the files that the arguments name (and
// that exist) are copied into the tool's file system at the same paths,
// in a working folder of the same name; standard output and error are
// written as the tool wrote them, and its status is the exit status.
"use strict";
const fs = require("fs");
const path = require("path");

const [webDir, tool, ...args] = process.argv.slice(2);
const {runTool} = require(path.resolve(webDir, "worker.js"));
const factory = require(path.resolve(webDir, tool + ".js"));
const wasm = fs.readFileSync(path.resolve(webDir, tool + ".wasm"));

const files = {};
for (const arg of args) {
	const named = arg.startsWith("--") && arg.includes("=") ? arg.slice(arg.indexOf("=") + 1) : arg;
	const full = path.resolve(named);
	try {
		if (fs.statSync(full).isFile())
			files[full] = fs.readFileSync(full);
	} catch (ignored) {
	}
}

// Each write whole; a reader that has gone ends the tool as SIGPIPE would.
function put(fd, bytes) {
	try {
		for (let at = 0; at < bytes.length;)
			at += fs.writeSync(fd, bytes, at);
	} catch (error) {
		if (error.code === "EPIPE")
			process.exit(141);
		throw error;
	}
}

runTool(tool, factory, wasm, {args, input: fs.readFileSync(0), files, cwd: process.cwd()})
    .then((result) => {
	    put(1, result.stdout);
	    put(2, result.stderr);
	    process.exitCode = result.status;
    });
