// The page's script: it turns the fields into the tools' arguments and
// standard input, runs them in worker.js one at a time, and shows what
// they write as they wrote it.  Nothing here computes an answer.
//
// Laid out as: the runner (the worker, Stop); the address (every named
// field to and from the fragment); the points panel; the deck panel; the
// start.
"use strict";

// What fits in the page: 10 million states a length took 1.8 GB at length 10 natively
// and 64 s in WebAssembly, whose memory here may grow to wasm32's 4 GiB.
const MAX_STATES = 10000000;
// The picture's rows, at most: a row of pixels a round.
const MAX_PICTURE_ROUNDS = 2000;
// The cards that deckpicture draws at most, over all its rows.
const MAX_PICTURE_CARDS = 16777216;
// The most of an answer a box shows: more would hold the page still while it is laid out.
const MAX_SHOWN = 1 << 18;

// ---- The runner -------------------------------------------------------

// One worker, one run at a time: a question of one panel waits behind the
// other's search.  `running` is the run the worker has, `waiting` those after it.
let worker = null;
let running = null;
const waiting = [];

function startWorker() {
	worker = new Worker("worker.js");
	worker.onmessage = (event) => {
		const message = event.data;
		if (!running)
			return;
		if (message.progress !== undefined) {
			running.onProgress(message.progress);
			return;
		}
		const {resolve, reject} = running;
		running = null;
		next();
		if (message.failed)
			reject(new Error(message.failed));
		else
			resolve(message);
	};
}

function next() {
	if (running || waiting.length === 0)
		return;
	running = waiting.shift();
	worker.postMessage(running.request);
}

// Runs `tool` as a shell would, for `form`: args, `input` (text or bytes) on standard
// input, `files` ({path: text}) to open by name; resolves to {status, stdout, stderr}
// (bytes), and rejects with "stopped" where Stop ended it.
function run(form, tool, args, input, files, onProgress) {
	const encoder = new TextEncoder();
	const named = {};
	for (const [path, text] of Object.entries(files || {}))
		named[path] = encoder.encode(text);
	const bytes = input instanceof Uint8Array ? input : encoder.encode(input || "");
	return new Promise((resolve, reject) => {
		waiting.push({form, resolve, reject, onProgress: onProgress || (() => {}),
		              request: {tool, args, input: bytes, files: named,
		                        terminal: onProgress ? [2] : []}});
		next();
	});
}

// Ends the form's run at once: a run the worker has ends with the worker, and a fresh
// one takes the next question; one that waits is dropped.
function stop(form) {
	for (let i = waiting.length - 1; i >= 0; i--)
		if (waiting[i].form === form)
			waiting.splice(i, 1)[0].reject(new Error("stopped"));
	if (!running || running.form !== form)
		return;
	const {reject} = running;
	running = null;
	worker.terminate();
	startWorker();
	next();
	reject(new Error("stopped"));
}

const text = (bytes) => new TextDecoder().decode(bytes);

// A tool's standard error as the field beside which it stands shows it:
// without the progress lines that a terminal would overwrite.
function messages(bytes) {
	return text(bytes).split("\n").map((line) => line.slice(line.lastIndexOf("\r") + 1))
	    .join("\n").replace(/^\n+/, "");
}

// One question at a time per form: its buttons while it runs.  A question
// asked while another runs (a new address) stops it first; the older
// one's end then leaves the form to the newer.
async function busy(form, work) {
	const submit = form.querySelector("button[type=submit]");
	const stopButton = form.querySelector(".stop");
	const progress = form.querySelector(".progress");
	if (!stopButton.disabled)
		stop(form);
	const asked = (form.asked || 0) + 1;
	form.asked = asked;
	const latest = () => form.asked === asked;
	submit.disabled = true;
	stopButton.disabled = false;
	progress.textContent = "working…";
	try {
		await work((line) => {
			if (latest())
				progress.textContent = line;
		});
		if (latest())
			progress.textContent = "";
	} catch (error) {
		if (latest())
			progress.textContent = error.message === "stopped" ? "stopped" : "failed: " + error.message;
	} finally {
		if (latest()) {
			submit.disabled = false;
			stopButton.disabled = true;
			// How many questions the form has answered, for whoever waits on one.
			form.dataset.answered = Number(form.dataset.answered || 0) + 1;
		}
	}
}

function show(id, value) {
	document.getElementById(id).textContent = value;
}

// Every answer, message and note of a panel emptied, before its next question.
function clearPanel(panel) {
	for (const box of document.querySelectorAll("#" + panel + "-panel :is(pre, .note)"))
		box.textContent = "";
}

// A tool's output in its box, whole up to MAX_SHOWN bytes; past that its first lines and a
// word of what is left out.
function showOutput(id, bytes) {
	if (bytes.length <= MAX_SHOWN) {
		show(id, text(bytes));
		return;
	}
	const head = text(bytes.subarray(0, MAX_SHOWN));
	// At a line's end, or, where lines are long (a deck, a long cycle), at a number's.
	const lineEnd = head.lastIndexOf("\n");
	const cut = lineEnd >= head.length / 2 ? lineEnd : head.lastIndexOf(" ");
	show(id, head.slice(0, cut + 1) + "… (the first " + (cut + 1) + " of " + bytes.length +
	         " bytes shown)\n");
}

// ---- The address --------------------------------------------------------

function panelShown() {
	return document.getElementById("deck-panel").hidden ? "program" : "deck";
}

function fieldsOf(form) {
	return [...form.elements].filter((field) => field.name);
}

// Every field that differs from its default, and the panel, into the fragment.
function saveAddress(form) {
	const params = new URLSearchParams();
	params.set("panel", form.id === "deck-form" ? "deck" : "program");
	for (const field of fieldsOf(form)) {
		if (field.type === "checkbox") {
			if (field.checked)
				params.set(field.name, "1");
		} else if (field.type === "radio") {
			if (field.checked && !field.defaultChecked)
				params.set(field.name, field.value);
		} else if (field.tagName === "SELECT") {
			if (field.selectedIndex > 0)
				params.set(field.name, field.value);
		} else if (field.value !== "") {
			params.set(field.name, field.value);
		}
	}
	history.replaceState(null, "", "#" + params.toString());
}

// The fields from the fragment; true where it asks a question.
function loadAddress() {
	const params = new URLSearchParams(location.hash.slice(1));
	const panel = params.get("panel") === "deck" ? "deck" : "program";
	showPanel(panel);
	const form = document.getElementById(panel + "-form");
	for (const field of fieldsOf(form)) {
		const value = params.get(field.name);
		if (field.type === "checkbox")
			field.checked = value === "1";
		else if (field.type === "radio")
			field.checked = value === null ? field.defaultChecked : field.value === value;
		else if (field.tagName === "SELECT")
			field.value = value === null ? field.options[0].value : value;
		else
			field.value = value === null ? "" : value;
	}
	showKind();
	return [...params.keys()].some((key) => key !== "panel");
}

function showPanel(panel) {
	document.getElementById("program-panel").hidden = panel !== "program";
	document.getElementById("deck-panel").hidden = panel !== "deck";
	document.getElementById("show-program").setAttribute("aria-pressed", panel === "program");
	document.getElementById("show-deck").setAttribute("aria-pressed", panel === "deck");
}

// ---- Points to a program ----------------------------------------------

// The case as program reads it: the count, then each point, then the 0 that ends the cases.
function caseText(form) {
	const points = [];
	for (let i = 1; i <= 5; i++) {
		const x = form.elements["x" + i].value.trim(), y = form.elements["y" + i].value.trim();
		if (x !== "" || y !== "")
			points.push((x || "?") + " " + (y || "?"));
	}
	return points.length + "  " + points.join("  ") + "  0\n";
}

// The search's arguments, and a note where the page holds --max-states to what fits.
function searchArgs(form) {
	if (!form.elements.shortest.checked)
		return {args: [], note: ""};
	const args = ["--shortest", "--report"];
	if (form.elements["max-length"].value.trim() !== "")
		args.push("--max-length", form.elements["max-length"].value.trim());
	let states = form.elements["max-states"].value.trim(), note = "";
	if (/^\+?[0-9]+$/.test(states) && Number(states) > MAX_STATES) {
		note = "This page searches at most " + MAX_STATES + " states a length: --max-states " +
		       MAX_STATES + ".";
		states = String(MAX_STATES);
	}
	if (states !== "")
		args.push("--max-states", states);
	return {args, note};
}

function clearProgram() {
	clearPanel("program");
	document.getElementById("step").max = 0;
}

// The trace's lines after its heading, one a step, for the slider.
let traceSteps = [];

function showStep() {
	const step = Number(document.getElementById("step").value);
	show("step-shown", traceSteps[step] || "");
}

async function answerProgram(form) {
	clearProgram();
	await busy(form, async (onProgress) => {
		const cases = caseText(form);
		const {args, note} = searchArgs(form);
		show("search-note", note);
		const made = await run(form, "program", args, cases, {}, args.length ? onProgress : null);
		const said = messages(made.stderr);
		if (made.status !== 0) {
			const beside = /--max-(length|states)|memory/.test(said) ? "search-message" : "points-message";
			show(beside, said);
			return;
		}
		const programText = text(made.stdout);
		show("program-out", programText);
		show("program-report", said);
		const checked = await run(form, "stackrun", ["--check", "/cases.txt"], programText,
		                          {"/cases.txt": cases});
		show("program-bits", text(checked.stdout) + messages(checked.stderr));
		const at = form.elements.at.value.trim();
		if (at === "")
			return;
		const traced = await run(form, "stackrun", ["--trace", "--", at], programText);
		if (traced.status !== 0) {
			show("at-message", messages(traced.stderr));
			return;
		}
		const trace = text(traced.stdout);
		show("program-trace", trace);
		traceSteps = trace.split("\n").slice(1).filter((line) => line !== "");
		const step = document.getElementById("step");
		step.max = Math.max(traceSteps.length - 1, 0);
		step.value = 0;
		showStep();
	});
}

// ---- A deck -------------------------------------------------------------

function showKind() {
	const kind = document.querySelector("#deck-form [name=kind]:checked").value;
	for (const name of ["deal", "faro", "shuffle"])
		document.querySelector("#deck-form .kind-" + name).hidden = name !== kind;
}

// The round's arguments before a mode, its operands after, and the files it names.
function roundOf(form) {
	const kind = form.elements.kind.value;
	const value = (name) => form.elements[name].value.trim();
	if (kind === "faro")
		return {before: ["--faro", form.elements.faro.value, "--cards", value("faro-cards")],
		        after: [], files: {}};
	if (kind === "shuffle")
		return {before: ["--shuffle", "/round.txt"], after: [],
		        files: {"/round.txt": form.elements.round.value + "\n"}};
	const before = [];
	if (value("deal") !== "")
		before.push("--deal", value("deal"));
	if (value("cards") !== "")
		before.push("--cards", value("cards"));
	if (form.elements.facedown.checked)
		before.push("--face-down");
	if (form.elements.lastontop.checked)
		before.push("--last-on-top");
	return {before, after: ["--", value("piles")], files: {}};
}

function clearDeck() {
	clearPanel("deck");
	const picture = document.getElementById("deck-picture");
	if (picture.src)
		URL.revokeObjectURL(picture.src);
	picture.removeAttribute("src");
}

// The cards of a deck: the cycles' lengths, the first number of each line of --cycles, add
// up to them.  Read from the bytes, which may be tens of megabytes.
function cardsOf(cycles) {
	let cards = 0, length = 0, first = true;
	for (const byte of cycles) {
		if (byte === 10) {
			cards += length;
			length = 0;
			first = true;
		} else if (byte === 32) {
			first = false;
		} else if (first) {
			length = length * 10 + byte - 48;
		}
	}
	return cards;
}

async function answerDeck(form) {
	clearDeck();
	await busy(form, async () => {
		const round = roundOf(form);
		const deckperiod = (mode, files) =>
		    run(form, "deckperiod", [...round.before, ...mode, ...round.after], "",
		        {...round.files, ...(files || {})});
		const period = await deckperiod([]);
		if (period.status !== 0) {
			show("round-message", messages(period.stderr));
			return;
		}
		show("deck-period", text(period.stdout));
		const cycles = await deckperiod(["--cycles"]);
		showOutput("deck-cycles", cycles.stdout);
		const after = form.elements.after.value.trim();
		if (after !== "") {
			const deck = await deckperiod(["--round", after]);
			if (deck.status !== 0)
				show("after-message", messages(deck.stderr));
			else
				showOutput("deck-after", deck.stdout);
		}
		if (form.elements.when.value.trim() !== "") {
			const when = await deckperiod(["--when", "/when.txt"],
			                              {"/when.txt": form.elements.when.value + "\n"});
			if (when.status !== 0)
				show("when-message", messages(when.stderr));
			else
				show("deck-when", text(when.stdout));
		}
		// The period is the last number of its line: the rounds that bring the deck back.
		const periodText = text(period.stdout).trim().split(/\s+/).pop();
		const cards = cardsOf(cycles.stdout);
		const most = Math.min(MAX_PICTURE_ROUNDS, Math.floor(MAX_PICTURE_CARDS / cards) - 1);
		let rounds = form.elements.picture.value.trim() || periodText;
		if (!/^[0-9]+$/.test(rounds) || Number(rounds) > most)
			rounds = String(most);
		const decks = await deckperiod(["--rounds", rounds]);
		if (decks.status !== 0)
			return;
		const drawn = await run(form, "deckpicture", [], decks.stdout);
		if (drawn.status !== 0) {
			show("round-message", messages(drawn.stderr));
			return;
		}
		const picture = document.getElementById("deck-picture");
		picture.onerror = () => {
			show("picture-message", "The picture of " + cards + " cards is larger than " +
			                        "this browser draws.");
		};
		// A whole number of screen pixels a pixel, never fewer than one: each round's row stays
		// apart from the next, and the box scrolls where the deck is wider than the page.
		picture.onload = () => {
			const room = picture.parentElement.clientWidth;
			const scale = Math.max(1, Math.floor(room / picture.naturalWidth));
			picture.style.width = picture.naturalWidth * scale + "px";
		};
		picture.src = URL.createObjectURL(new Blob([drawn.stdout], {type: "image/png"}));
		picture.alt = "the deck after each of rounds 0 to " + rounds + ", a row a round";
	});
}

// ---- The start ----------------------------------------------------------

function answer(form) {
	saveAddress(form);
	return form.id === "deck-form" ? answerDeck(form) : answerProgram(form);
}

function start() {
	startWorker();
	document.querySelector(".states-cap").textContent = MAX_STATES;
	document.querySelector(".picture-cap").textContent = MAX_PICTURE_ROUNDS;
	for (const form of document.querySelectorAll("form")) {
		form.addEventListener("submit", (event) => {
			event.preventDefault();
			answer(form);
		});
		form.querySelector(".stop").addEventListener("click", () => stop(form));
		form.addEventListener("change", () => saveAddress(form));
	}
	for (const kind of document.querySelectorAll("#deck-form [name=kind]"))
		kind.addEventListener("change", showKind);
	document.getElementById("step").addEventListener("input", showStep);
	for (const panel of ["program", "deck"])
		document.getElementById("show-" + panel).addEventListener("click", () => {
			showPanel(panel);
			saveAddress(document.getElementById(panel + "-form"));
		});
	const asked = loadAddress();
	window.addEventListener("hashchange", () => {
		if (loadAddress())
			answer(document.getElementById(panelShown() + "-form"));
	});
	if (asked)
		answer(document.getElementById(panelShown() + "-form"));
}

start();
