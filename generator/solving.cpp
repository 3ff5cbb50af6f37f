/*
 * The search over every constant: every shape of each length, a program
 * whose NUMs have no values yet, is run on symbols (solver/solver.hpp's
 * nodes) and handed to the solver, in the search's order of instructions,
 * so that the first shape solved is the first program of its length, and
 * the solver gives it its first constants.  What the solver finds is run
 * at every input before it is believed; the constants it left open (of
 * NUMs whose values the top does not use) are tried smallest first.
 *
 * The shapes are decided a batch at a time, on the threads, each shape
 * with what the shapes decided before it have left of the budget; the
 * verdicts are then read in order, as one thread would have met them.  A
 * shape's steps and verdict do not depend on its budget unless it runs
 * out of it, and a shape that would have run out where one thread met it
 * spends the budget there, so that what is found, proven and counted is
 * the same on any number.
 *
 * The file reads top to bottom: the exact run, the shapes, the batches,
 * the lengths.
 */
#include "solving.hpp"

#include "../lib/big.hpp"
#include "operate.hpp"
#include "solver/solver.hpp"
#include "threads.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

enum {
	/* Values tried for a constant that the top value does not use. */
	OPEN_TRIES = 8,
	/* Steps between two calls to the progress: a few a second. */
	PROGRESS_STEPS = 1 << 16,
	/*
	 * Shapes decided at once on more than one thread: a batch waits on its
	 * slowest shape, so the more the better, bar the memory.
	 */
	BATCH = 1024,
	/* Fewer are decided on this thread, as a line's short lengths are: no worker starts. */
	SHARED_BATCH = 256,
	/* The most of the budget one shape may spend: an eighth. */
	SHAPE_SHARES = 8,
};

bool
gives_every_output(const solved_program *program, const int64_t *inputs, const int64_t *outputs,
                   int points)
{
	for (int i = 0; i < points; i++) {
		int64_t stack[MAX_SEARCH_LENGTH + 1];
		int depth = 0;
		stack[depth++] = inputs[i];
		for (int k = 0; k < program->length; k++) {
			int op = program->op[k];
			if (op == I_NUM) {
				stack[depth++] = program->constant[k];
				continue;
			}
			if (depth < (op == I_POP || op == I_DUP ? 1 : 2))
				return false;
			switch (op) {
			case I_POP:
				depth--;
				break;
			case I_DUP:
				stack[depth] = stack[depth - 1];
				depth++;
				break;
			case I_SWP: {
				int64_t top = stack[depth - 1];
				stack[depth - 1] = stack[depth - 2];
				stack[depth - 2] = top;
				break;
			}
			default:
				if (!operate(op, stack[depth - 2], stack[depth - 1],
				             &stack[depth - 2]))
					return false;
				depth--;
			}
		}
		if (depth < 1 || stack[depth - 1] != outputs[i])
			return false;
	}
	return true;
}

/* A finished shape waiting in its batch, whose top value is node `top`; then its verdict. */
struct pending_shape {
	node nodes[NODES_MAX];
	int used, top;
	uint8_t op[MAX_SEARCH_LENGTH];
	verdict v;
	shape_problem p;
};

/* The enumeration's state: the shape so far, its nodes and its stack of them; the batch. */
struct shapes {
	const int64_t *inputs, *outputs;
	int points, length;
	node nodes[NODES_MAX];
	int used;
	uint8_t op[MAX_SEARCH_LENGTH];
	uint64_t steps, max_steps, shown;
	progress_shown progress;
	bool undecided, out_of_steps, found;
	solved_program program;
	int jobs, batch_size, batched;
	pending_shape *batch; /* batch_size of them, apart: a case begins with a cleared state */
};

/*
 * Each thread's solving tables, kept: a worker's made before it is
 * started, and the worker not started where they cannot be; the slices
 * that run here share this thread's.
 */
static solver_work *thread_work[MAX_JOBS];

static bool
have_work(int t)
{
	if (!thread_work[t])
		thread_work[t] = new_solver_work();
	return thread_work[t] != nullptr;
}

static solver_work *
work_of(int t)
{
	int runner = runner_of(t);
	if (!have_work(runner))
		out_of_memory();
	return thread_work[runner];
}

/* The n-th value in the order of constants: 0, 1, -1, 2, -2, ... */
static int64_t
nth_value(int n)
{
	return n % 2 ? (n + 1) / 2 : -(n / 2);
}

/* The instructions no shortest program has after `before`, as in the search. */
static bool
is_skipped(int before, int op)
{
	switch (before) {
	case I_DUP:
		return op == I_POP || op == I_SWP;
	case I_SWP:
		return op == I_SWP || op == I_ADD || op == I_MUL;
	case I_NUM:
		return op == I_POP;
	default:
		return false;
	}
}

/*
 * The open constants, tried from 0 outward until the program runs, and the
 * run that proves it; false where none of the tries do.
 */
static bool
complete_program(shapes *s, const pending_shape *b, const shape_problem *p)
{
	int open[MAX_SEARCH_LENGTH], count = 0;
	solved_program program = {};
	program.length = s->length;
	for (int k = 0; k < s->length; k++) {
		program.op[k] = b->op[k];
		if (b->op[k] == I_NUM) {
			if (p->assigned[k])
				program.constant[k] = p->constant[k];
			else
				open[count++] = k;
		}
	}
	for (int trial = 0; trial < OPEN_TRIES; trial++) {
		int64_t v = nth_value(trial);
		for (int k = 0; k < count; k++)
			program.constant[open[k]] = v;
		if (gives_every_output(&program, s->inputs, s->outputs, s->points)) {
			s->program = program;
			return true;
		}
		if (count == 0)
			break;
	}
	return false;
}

/* The solver's verdict on a shape of the batch, within max_steps, on thread t's tables. */
static void
decide(const shapes *s, pending_shape *b, uint64_t max_steps, int t)
{
	b->p = question(work_of(t), b->nodes, b->top, s->points, s->outputs, max_steps);
	b->v = decide_shape(&b->p);
}

/*
 * The batch decided on the threads, then its verdicts taken in order up
 * to the first shape found or the budget's end, as one thread deciding
 * them in turn would have taken them.  Each shape may spend its share of
 * the budget, or what is left of it where that is less: a shape that its
 * share leaves undecided leaves the length unproven, but the shapes after
 * it are still tried for a program.  The threads take the shapes in
 * order and stop once one is found or those decided have spent the
 * budget: the order then ends within the shapes taken.  A shape that
 * order reaches with more left than a thread gave it, where it ran out,
 * is decided again there.
 */
static void
decide_batch(shapes *s)
{
	uint64_t left = s->max_steps - s->steps, share = s->max_steps / SHAPE_SHARES + 1;
	int threads = s->batched >= SHARED_BATCH ? s->jobs : 1;
	std::atomic<int> next{0};
	std::atomic<uint64_t> spent{0};
	std::atomic<bool> enough{false};
	auto deciding = [&](int t) {
		for (int i; !enough.load() && (i = next.fetch_add(1)) < s->batched;) {
			pending_shape *b = &s->batch[i];
			/*
			 * The shapes are taken in order, so every one decided so far
			 * comes before this one: one thread would have left it no
			 * more than what they have not spent.
			 */
			uint64_t gone = spent.load();
			uint64_t given = std::min(share, left - std::min(left, gone));
			decide(s, b, given, t);
			uint64_t steps = b->p.out_of_steps ? given : b->p.steps + 1;
			if (b->v == FOUND || (b->p.out_of_steps && given < share) ||
			    spent.fetch_add(steps) + steps > left)
				enough = true;
		}
	};
	on_threads(threads, deciding);
	int count = s->batched, decided = std::min(next.load(), count);
	s->batched = 0;
	for (int i = 0; i < count; i++) {
		pending_shape *b = &s->batch[i];
		uint64_t before = s->steps, allowed = std::min(share, s->max_steps - before);
		if (i >= decided || (b->p.out_of_steps && b->p.max_steps < allowed))
			decide(s, b, allowed, 0);
		if (b->p.out_of_steps && allowed == share) {
			/* Its share spent: undecided, and the search goes on. */
			s->steps += share;
			s->undecided = true;
			continue;
		}
		/*
		 * A shape that one thread would have left less than it spent runs
		 * out there, whatever it was left here; the budget is then spent,
		 * and counted as one step past it.
		 */
		if (b->p.out_of_steps || b->p.steps + 1 > s->max_steps - before) {
			s->steps = s->max_steps + 1;
			s->out_of_steps = true;
			return;
		}
		s->steps += b->p.steps + 1;
		if (b->v == FOUND && complete_program(s, b, &b->p)) {
			s->found = true;
			return;
		}
		if (b->v != REFUTED)
			s->undecided = true;
	}
}

/* The finished shape, whose top value is node `top`, into the batch. */
static void
add_shape(shapes *s, int top)
{
	pending_shape *b = &s->batch[s->batched++];
	memcpy(b->nodes, s->nodes, sizeof *s->nodes * s->used);
	memcpy(b->op, s->op, sizeof *s->op * s->length);
	b->used = s->used;
	b->top = top;
	if (s->batched == s->batch_size)
		decide_batch(s);
}

/*
 * An instruction on nodes[a] and nodes[b] (a beneath), into nodes[*used];
 * -1 where it fails at some input whatever the constants.
 */
static int
operate_nodes(node *nodes, int *used, int points, int op, int a, int b)
{
	const node &left = nodes[a], &right = nodes[b];
	node n = {};
	if (left.symbols == 0 && right.symbols == 0) {
		n.kind = N_KNOWN;
		n.on_x = true;
		for (int i = 0; i < points; i++)
			if (!operate(op, left.value[i], right.value[i], &n.value[i]))
				return -1;
	} else if (op == S_SUB && a == b) {
		/*
		 * A value less itself is 0 whatever the constants.  Should the
		 * value fail, the run does too, which the run of what is found
		 * catches; as a bound, 0 only loosens the shape.
		 */
		n.kind = N_KNOWN;
		n.on_x = true;
	} else {
		n.kind = N_OP;
		n.op = static_cast<uint8_t>(op);
		n.on_x = left.on_x || right.on_x;
		n.symbols = left.symbols | right.symbols;
		n.left = static_cast<int16_t>(a);
		n.right = static_cast<int16_t>(b);
	}
	nodes[*used] = n;
	return (*used)++;
}

/* The symbol of the NUM at position k, into nodes[*used]. */
static int
symbol_node(node *nodes, int *used, int k)
{
	node n = {};
	n.kind = N_SYMBOL;
	n.symbol = static_cast<uint8_t>(k);
	n.symbols = 1u << k;
	nodes[*used] = n;
	return (*used)++;
}

/* x, the inputs, into nodes[*used]. */
static int
x_node(node *nodes, int *used, const int64_t *inputs, int points)
{
	node x = {};
	x.kind = N_KNOWN;
	x.on_x = true;
	for (int i = 0; i < points; i++)
		x.value[i] = inputs[i];
	nodes[*used] = x;
	return (*used)++;
}

/* The shapes that go on from position k, with `stack` (depth entries, the top last). */
static void
extend(shapes *s, int k, const int16_t *stack, int depth)
{
	if (s->found || s->out_of_steps)
		return;
	if (k == s->length) {
		if (depth > 0)
			add_shape(s, stack[depth - 1]);
		if (s->progress && s->steps - s->shown >= PROGRESS_STEPS) {
			s->shown = s->steps;
			/* The budget ends one step past it. */
			s->progress(s->length, s->steps, s->max_steps + 1);
		}
		return;
	}
	int before = k > 0 ? s->op[k - 1] : -1;
	int used = s->used;
	int16_t next[MAX_SEARCH_LENGTH + 2];
	for (int op = I_POP; op <= I_NUM && !s->found && !s->out_of_steps; op++) {
		if (is_skipped(before, op))
			continue;
		s->op[k] = static_cast<uint8_t>(op);
		s->used = used;
		memcpy(next, stack, sizeof *stack * depth);
		int after = depth;
		switch (op) {
		case I_POP:
			if (depth < 1)
				continue;
			after--;
			break;
		case I_DUP:
			if (depth < 1)
				continue;
			next[after++] = stack[depth - 1];
			break;
		case I_SWP:
			if (depth < 2)
				continue;
			next[depth - 1] = stack[depth - 2];
			next[depth - 2] = stack[depth - 1];
			break;
		case I_NUM:
			next[after++] = static_cast<int16_t>(symbol_node(s->nodes, &s->used, k));
			break;
		default: {
			if (depth < 2)
				continue;
			/*
			 * NUM a NUM b, or NUM a DUP, then an instruction on them, is
			 * one constant pushed: NUM c does it in fewer.
			 */
			const node &a = s->nodes[stack[depth - 2]], &b = s->nodes[stack[depth - 1]];
			if (k >= 2 && a.kind == N_SYMBOL && b.kind == N_SYMBOL &&
			    s->op[k - 1] != I_SWP && a.symbol >= k - 2)
				continue;
			int made = operate_nodes(s->nodes, &s->used, s->points, op,
			                         stack[depth - 2], stack[depth - 1]);
			if (made < 0)
				continue;
			after--;
			next[after - 1] = static_cast<int16_t>(made);
		}
		}
		extend(s, k + 1, next, after);
	}
	s->used = used;
}

int
shape_of_program(const uint8_t *op, int length, const int64_t *inputs, int points, node *nodes)
{
	int16_t stack[MAX_SEARCH_LENGTH + 1];
	int depth = 0, used = 0;
	stack[depth++] = static_cast<int16_t>(x_node(nodes, &used, inputs, points));
	for (int k = 0; k < length; k++) {
		if (op[k] == I_NUM) {
			stack[depth++] = static_cast<int16_t>(symbol_node(nodes, &used, k));
			continue;
		}
		if (depth < (op[k] == I_POP || op[k] == I_DUP ? 1 : 2))
			return -1;
		if (op[k] == I_POP) {
			depth--;
		} else if (op[k] == I_DUP) {
			stack[depth] = stack[depth - 1];
			depth++;
		} else if (op[k] == I_SWP) {
			int16_t top = stack[depth - 1];
			stack[depth - 1] = stack[depth - 2];
			stack[depth - 2] = top;
		} else {
			int made = operate_nodes(nodes, &used, points, op[k], stack[depth - 2],
			                         stack[depth - 1]);
			if (made < 0)
				return -1;
			stack[--depth - 1] = static_cast<int16_t>(made);
		}
	}
	return depth > 0 ? stack[depth - 1] : -1;
}

solving_outcome
solve_every_constant(const int64_t *inputs, const int64_t *outputs, int points, int max_length,
                     uint64_t max_steps, int jobs, progress_shown progress)
{
	shapes s = {};
	/* Asked for by the first search that needs it, some 2 MiB for a full batch, and kept. */
	static pending_shape *batch;
	static int batch_room;
	prepare_workers_by(have_work);
	s.progress = progress;
	s.inputs = inputs;
	s.outputs = outputs;
	s.points = points;
	s.max_steps = max_steps;
	s.jobs = jobs;
	/* One thread decides each shape as it comes, so that none is decided to no purpose. */
	s.batch_size = jobs > 1 ? BATCH : 1;
	if (batch_room < s.batch_size) {
		delete[] batch;
		batch = new pending_shape[s.batch_size];
		batch_room = s.batch_size;
	}
	s.batch = batch;
	solving_outcome outcome = {};
	for (int length = 0; length <= max_length; length++) {
		s.length = length;
		s.used = 0;
		s.undecided = false;
		int16_t stack[1] = {static_cast<int16_t>(x_node(s.nodes, &s.used, inputs, points))};
		extend(&s, 0, stack, 1);
		if (s.batched)
			decide_batch(&s);
		outcome.proven = length;
		outcome.steps = s.steps;
		if (s.found) {
			outcome.found = true;
			outcome.program = s.program;
			return outcome;
		}
		if (s.out_of_steps || s.undecided)
			return outcome;
	}
	outcome.proven = max_length + 1;
	return outcome;
}
