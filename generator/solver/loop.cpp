/*
 * Deciding a shape: boxes narrowed, and split where narrowing stalls.
 *
 * A box starts with every 64-bit value for each symbol.  A round of
 * narrowing works each node's sets out forward from its operands', meets
 * the top with the outputs, then works back down through each
 * instruction's preimage (narrow.hpp), a node off x made one set for all
 * inputs; then the exact steps run.  Rounds go on while one shrinks some
 * set the box holds by an eighth at least.  A set left empty refutes the
 * box; a symbol with one value each is run exactly, and found where the
 * run gives the outputs.  Any other box is split on the set it holds of
 * fewest values; boxes wait on a stack.  Once one is found, the first
 * constants in program(1)'s order are found by halving each symbol by
 * magnitude in turn, the smaller half first, and a last magnitude m into
 * m, then -m, keeping the half that still holds a run.
 *
 * Each round and each exact step's solve counts a step; the budget ends
 * a shape undecided, and nothing else does.
 *
 * The file reads: the sets of a box, a round, the narrowing of a box, the
 * splits, the search, the order of constants, the differences.
 */
#include "box.hpp"
#include "narrow.hpp"

#include "../../lib/big.hpp"

#include <cstdlib>
#include <cstring>

using N = narrow<64>;

enum {
	/*
	 * Boxes waiting: each split adds one, at most 66 for each held set on
	 * the way down, so at most 66 BOX_NODES + 2.  The table starts at a
	 * few and grows as a search goes deep, which few do, so that a thread
	 * costs little.
	 */
	BOXES_FIRST = 16,
};

/* Trivial, so that calloc makes one. */
struct solver_work {
	box *waiting;
	size_t waiting_room; /* boxes */
	bound_table bounds;
	narrowing s;
	node differences[PROBLEM_NODES];
	int64_t steps_apart[SEARCH_POINTS];
};

solver_work *
new_solver_work(void)
{
	solver_work *work = static_cast<solver_work *>(calloc(1, sizeof(solver_work)));
	if (!work)
		return nullptr;
	work->waiting = static_cast<box *>(malloc(BOXES_FIRST * sizeof(box)));
	if (!work->waiting) {
		free(work);
		return nullptr;
	}
	work->waiting_room = BOXES_FIRST;
	return work;
}

bound_table *
bound_table_of(solver_work *work)
{
	return &work->bounds;
}

/* Room for `count` waiting boxes, twice as many each time it grows. */
static void
room_for_boxes(solver_work *work, size_t count)
{
	if (count <= work->waiting_room)
		return;
	void *grown = realloc(work->waiting, 2 * count * sizeof(box));
	if (!grown)
		out_of_memory();
	work->waiting = static_cast<box *>(grown);
	work->waiting_room = 2 * count;
}

bool
spend(shape_problem *p, uint64_t steps)
{
	p->steps += steps;
	if (p->steps > p->max_steps)
		p->out_of_steps = true;
	return !p->out_of_steps;
}

void
unify(narrowing *s, int n)
{
	value_set one = s->at[n][0];
	for (int i = 1; i < s->p->points; i++)
		one = intersect(&one, &s->at[n][i]);
	for (int i = 0; i < s->p->points; i++)
		s->at[n][i] = one;
}

void
note_if_empty(narrowing *s, int n)
{
	for (int i = 0; i < s->p->points; i++)
		if (s->at[n][i].count == 0)
			s->p->emptied |= s->step;
}

void
empty_node(narrowing *s, int n)
{
	for (int i = 0; i < s->p->points; i++)
		s->at[n][i].count = 0;
	s->p->emptied |= s->step;
}

void
narrow_to(narrowing *s, int n, int64_t v)
{
	for (int i = 0; i < s->p->points; i++)
		s->at[n][i] = holds(&s->at[n][i], v) ? set_between(v, v) : value_set{};
	note_if_empty(s, n);
}

static void
mark_needed(narrowing *s, int n)
{
	if (s->needed[n])
		return;
	s->needed[n] = true;
	const node *d = &s->p->nodes[n];
	if (d->kind == N_OP) {
		mark_needed(s, d->left);
		mark_needed(s, d->right);
	}
}

/* The nodes' sets before a box's first round: the known values, the box, every value. */
static void
start_box(narrowing *s, const box *b)
{
	const shape_problem *p = s->p;
	for (int n = 0; n <= p->top; n++) {
		if (!s->needed[n])
			continue;
		const node *d = &p->nodes[n];
		for (int i = 0; i < p->points; i++)
			s->at[n][i] = d->kind == N_KNOWN ? set_between(d->value[i], d->value[i])
			                                 : every_value<64>();
		s->step_ran[n] = false;
	}
	for (int k = 0; k < s->held; k++)
		for (int i = 0; i < p->points; i++)
			s->at[s->held_node[k]][i] = b->held[k];
}

/* One round: forward, the outputs, backward, the exact steps; false where a set is left empty. */
static bool
narrow_round(narrowing *s, bool exact)
{
	const shape_problem *p = s->p;
	for (int n = 0; n <= p->top; n++) {
		const node *d = &p->nodes[n];
		if (!s->needed[n] || d->kind != N_OP)
			continue;
		int inputs = d->on_x ? p->points : 1;
		for (int i = 0; i < inputs; i++) {
			value_set made =
			    d->left == d->right
			        ? N::forward_self_sets(d->op, &s->at[d->left][i])
			        : N::forward_sets(d->op, &s->at[d->left][i], &s->at[d->right][i]);
			s->at[n][i] = intersect(&s->at[n][i], &made);
			if (s->at[n][i].count == 0)
				return false;
		}
		for (int i = inputs; i < p->points; i++)
			s->at[n][i] = s->at[n][0];
	}
	for (int i = 0; i < p->points; i++) {
		value_set output = set_between(p->outputs[i], p->outputs[i]);
		s->at[p->top][i] = intersect(&s->at[p->top][i], &output);
	}
	for (int n = p->top; n >= 0; n--) {
		const node *d = &p->nodes[n];
		if (!s->needed[n])
			continue;
		if (!d->on_x)
			unify(s, n);
		if (s->at[n][0].count == 0)
			return false;
		if (d->kind != N_OP)
			continue;
		for (int i = 0; i < p->points; i++) {
			value_set *left = &s->at[d->left][i], *right = &s->at[d->right][i];
			if (d->left == d->right) {
				*left = N::backward_self_sets(d->op, left, &s->at[n][i]);
				if (left->count == 0)
					return false;
				continue;
			}
			*left = N::backward_sets(d->op, 0, left, right, &s->at[n][i]);
			*right = N::backward_sets(d->op, 1, right, left, &s->at[n][i]);
			if (left->count == 0 || right->count == 0)
				return false;
		}
	}
	if (!narrow_monotone(s))
		return false;
	for (int n = p->top; exact && n >= 0; n--) {
		if (!s->needed[n] || p->nodes[n].kind != N_OP)
			continue;
		exact_step step = step_for(s, n);
		if (!step)
			continue;
		step(s, n);
		for (int i = 0; i < p->points; i++)
			if (s->at[n][i].count == 0)
				return false;
	}
	return true;
}

/* The top's value at each input, the symbols at their one value each, run as the machine runs
 * it. */
static bool
runs_to_outputs(const narrowing *s)
{
	const shape_problem *p = s->p;
	for (int i = 0; i < p->points; i++) {
		int64_t value[PROBLEM_NODES];
		for (int n = 0; n <= p->top; n++) {
			const node *d = &p->nodes[n];
			if (!s->needed[n])
				continue;
			if (d->kind == N_KNOWN)
				value[n] = d->value[i];
			else if (d->kind == N_SYMBOL)
				value[n] = s->at[n][0].part[0].lo;
			else if (!N::run(d->op, value[d->left], value[d->right], &value[n]))
				return false;
		}
		if (value[p->top] != p->outputs[i])
			return false;
	}
	return true;
}

/* The box narrowed in place: REFUTED, FOUND, or UNDECIDED for a box to split. */
static verdict
narrow_box(narrowing *s, box *b)
{
	start_box(s, b);
	bool exact = false;
	for (;;) {
		if (!spend(s->p, 1))
			return UNDECIDED;
		if (!narrow_round(s, exact)) {
			s->p->emptied |= BY_NARROWING;
			return REFUTED;
		}
		bool shrunk = false, single = true;
		for (int k = 0; k < s->held; k++) {
			const value_set *now = &s->at[s->held_node[k]][0];
			uint64_t before = size_of(&b->held[k]), after = size_of(now);
			if (after < before && after <= before - before / 8)
				shrunk = true;
			single = single && (k >= s->symbols || is_single(now));
			b->held[k] = *now;
		}
		if (single)
			return runs_to_outputs(s) ? FOUND : REFUTED;
		/* The exact steps, dearer, once the intervals alone no longer shrink the box. */
		if (shrunk)
			exact = false;
		else if (exact)
			return UNDECIDED;
		else
			exact = true;
	}
}

/* The values of s within [lo, hi]. */
static value_set
within(const value_set *s, int64_t lo, int64_t hi)
{
	value_set range = set_between(lo, hi);
	return intersect(s, &range);
}

/*
 * Symbol k's set cut in two: the values of smaller magnitude into first,
 * the rest into second; a set of one magnitude m into m and -m.
 */
static void
split(const box *b, int k, box *first, box *second)
{
	const value_set *s = &b->held[k];
	uint64_t least = UINT64_MAX, most = 0;
	for (int i = 0; i < s->count; i++) {
		interval part = s->part[i];
		uint64_t lo = magnitude(part.lo), hi = magnitude(part.hi);
		uint64_t near = part.lo <= 0 && 0 <= part.hi ? 0 : lo < hi ? lo : hi;
		uint64_t far = lo > hi ? lo : hi;
		least = near < least ? near : least;
		most = far > most ? far : most;
	}
	*first = *b;
	*second = *b;
	if (least == most) {
		int64_t m = static_cast<int64_t>(least);
		first->held[k] = within(s, m, m);
		second->held[k] = within(s, -m, -m);
		return;
	}
	/* mid < most <= 2^63, so that -mid and mid + 1 are 64-bit values. */
	int64_t mid = static_cast<int64_t>(least + (most - least) / 2);
	first->held[k] = within(s, -mid, mid);
	value_set below = within(s, INT64_MIN, -mid - 1), above = within(s, mid + 1, INT64_MAX);
	gathered g;
	for (int i = 0; i < below.count; i++)
		gather(&g, below.part[i].lo, below.part[i].hi);
	for (int i = 0; i < above.count; i++)
		gather(&g, above.part[i].lo, above.part[i].hi);
	second->held[k] = set_of(&g);
}

/*
 * For the search alone, where order does not matter: a set of both signs
 * into its values from 0 up and those below, any other halved, the half
 * nearer 0 first.  Apart from the magnitudes, a value's set at a node is
 * one interval where its symbols' are, and no sum or product of a value
 * with itself mixes a positive with a negative.
 */
static void
split_for_search(const box *b, int k, box *first, box *second)
{
	const value_set *s = &b->held[k];
	int64_t lo = s->part[0].lo, hi = s->part[s->count - 1].hi;
	*first = *b;
	*second = *b;
	if (lo < 0 && hi > 0) {
		first->held[k] = within(s, 0, INT64_MAX);
		second->held[k] = within(s, INT64_MIN, -1);
		return;
	}
	int64_t mid =
	    lo + static_cast<int64_t>((static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo)) / 2);
	value_set low = within(s, lo, mid), high = within(s, mid + 1, hi);
	first->held[k] = hi <= 0 ? high : low;
	second->held[k] = hi <= 0 ? low : high;
}

/* Whether node n is node `leaf` or has it beneath it. */
static bool
depends_on(const node *nodes, int n, int leaf)
{
	const node *d = &nodes[n];
	return n == leaf || (d->kind == N_OP && (depends_on(nodes, d->left, leaf) ||
	                                         depends_on(nodes, d->right, leaf)));
}

/* Whether node n's sets, as narrowed, hold values of either sign or 0 at some input. */
static bool
either_sign(const narrowing *s, int n)
{
	for (int i = 0; i < s->p->points; i++) {
		const value_set *v = &s->at[n][i];
		if (v->part[0].lo < 1 && v->part[v->count - 1].hi > -1)
			return true;
	}
	return false;
}

/*
 * The held set a box is split on: the one of fewest values, which a split
 * is likeliest to leave refuted; but first among those that an operand of
 * either sign of a product or quotient on x depends on, as narrowed in
 * this box.  A quotient by a value that may be either is as wide as its
 * dividend and turns at the divisor's zero; once the operands' signs are
 * settled, the bounds follow, and the node's direction as x rises.
 */
static int
set_to_split(const narrowing *s, const box *b)
{
	const shape_problem *p = s->p;
	bool straddled[BOX_NODES] = {};
	bool any = false;
	for (int n = 0; n <= p->top; n++) {
		const node *d = &p->nodes[n];
		if (!s->needed[n] || d->kind != N_OP || !d->on_x ||
		    (d->op != S_DIV && d->op != S_MUL))
			continue;
		const int operands[] = {d->left, d->right};
		for (int operand : operands) {
			if (!either_sign(s, operand))
				continue;
			for (int j = 0; j < s->held; j++)
				if (size_of(&b->held[j]) > 1 &&
				    depends_on(p->nodes, operand, s->held_node[j]))
					straddled[j] = any = true;
		}
	}
	int k = 0;
	uint64_t least = UINT64_MAX;
	for (int j = 0; j < s->held; j++) {
		uint64_t size = size_of(&b->held[j]);
		if (size > 1 && (!any || straddled[j]) && (size < least || least == UINT64_MAX))
			least = size, k = j;
	}
	return k;
}

/*
 * Whether the box holds constants that run, into found: its parts searched
 * a split at a time, on the set set_to_split chooses.
 */
static verdict
search_box(narrowing *s, const box *start, box *found)
{
	solver_work *work = s->p->work;
	int waiting = 0;
	work->waiting[waiting++] = *start;
	while (waiting > 0) {
		box *b = &work->waiting[--waiting];
		verdict v = narrow_box(s, b);
		if (v == REFUTED)
			continue;
		if (v == FOUND) {
			*found = *b;
			return FOUND;
		}
		if (s->p->out_of_steps)
			return UNDECIDED;
		int k = set_to_split(s, b);
		box first, second;
		split_for_search(b, k, &first, &second);
		room_for_boxes(work, static_cast<size_t>(waiting) + 2);
		work->waiting[waiting++] = second;
		work->waiting[waiting++] = first;
	}
	return REFUTED;
}

/*
 * The shape's top, the nodes it needs and its symbols, into s: the box
 * holds those, then up to `leaves` of the leaves that are no symbol.
 */
static void
start_shape(narrowing *s, shape_problem *p, int leaves)
{
	s->p = p;
	s->symbols = 0;
	memset(s->needed, 0, sizeof s->needed);
	memset(s->band_met, 0, sizeof s->band_met);
	mark_needed(s, p->top);
	for (int n = 0; n <= p->top; n++)
		if (s->needed[n] && p->nodes[n].kind == N_SYMBOL)
			s->held_node[s->symbols++] = n;
	s->held = s->symbols;
	for (int n = 0; n <= p->top && s->held < BOX_NODES && s->held < s->symbols + leaves; n++)
		if (s->needed[n] && p->nodes[n].kind == N_OP && !p->nodes[n].on_x)
			s->held_node[s->held++] = n;
}

/* The symbols' one value each in the box, as the shape's constants. */
static void
assign_constants(const narrowing *s, const box *b)
{
	for (int k = 0; k < s->symbols; k++) {
		int position = s->p->nodes[s->held_node[k]].symbol;
		s->p->assigned[position] = true;
		s->p->constant[position] = b->held[k].part[0].lo;
	}
}

static bool
holds_box(const box *b, const box *point, int symbols)
{
	for (int k = 0; k < symbols; k++)
		if (!holds(&b->held[k], point->held[k].part[0].lo))
			return false;
	return true;
}

static verdict
decide_in_order(shape_problem *p)
{
	narrowing *s = &p->work->s;
	start_shape(s, p, BOX_NODES);
	box b = {}, found;
	for (int k = 0; k < s->held; k++)
		b.held[k] = every_value<64>();
	verdict v = search_box(s, &b, &found);
	if (v != FOUND)
		return v;
	/*
	 * The first constants: symbol by symbol, the part of smaller magnitude
	 * kept wherever it holds a run.  The run found lies in the box kept, so
	 * that a part which holds it needs no search.
	 */
	for (int k = 0; k < s->symbols; k++)
		while (!is_single(&b.held[k])) {
			box first, second, other;
			split(&b, k, &first, &second);
			if (holds_box(&first, &found, s->symbols)) {
				b = first;
				continue;
			}
			v = search_box(s, &first, &other);
			if (v == UNDECIDED)
				return UNDECIDED;
			if (v == FOUND) {
				found = other;
				b = first;
			} else {
				b = second;
			}
		}
	assign_constants(s, &found);
	return FOUND;
}

/*
 * A top that adds a constant of its own to g, the last NUM of the shape's
 * (g + b, g - b, b - g, and g so again): b is whatever the first output
 * leaves, so that the others need g to step from input to input as the
 * outputs do: g(x) - g(x0) = y - y0 at every input.  That question has
 * one constant fewer and ties the inputs together, which intervals
 * cannot; it is decided first, g at x0 a copy of g's nodes with x0 for x.
 * Its refutation refutes the shape: whatever constants make the shape make
 * it.  What it finds is the shape's with b worked out, if the shape runs
 * so; else the shape is left undecided.
 */
static bool
peel_constant(const shape_problem *p, int *g, int *sign)
{
	const node *nodes = p->nodes;
	int at = p->top;
	*sign = 1;
	while (nodes[at].kind == N_OP && (nodes[at].op == S_ADD || nodes[at].op == S_SUB)) {
		const node *n = &nodes[at];
		int left = n->left, right = n->right;
		int constant =
		    nodes[right].kind == N_SYMBOL && !(nodes[left].symbols & nodes[right].symbols)
		        ? right
		    : nodes[left].kind == N_SYMBOL && !(nodes[right].symbols & nodes[left].symbols)
		        ? left
		        : -1;
		if (constant < 0)
			break;
		int rest = constant == right ? left : right;
		/* b must come after g's every NUM, so that the order of constants is g's. */
		if ((nodes[rest].symbols >> nodes[constant].symbol) != 0)
			break;
		if (n->op == S_SUB && constant == left)
			*sign = -*sign;
		at = rest;
	}
	*g = at;
	return at != p->top && nodes[at].on_x && nodes[at].symbols != 0;
}

/* g's nodes again with x0 for x, after the shape's; false where they do not fit. */
static int
copy_at_first(const node *from, node *into, int *count, int at, int *copy_of)
{
	if (copy_of[at] >= 0)
		return copy_of[at];
	const node *n = &from[at];
	if (!n->on_x)
		return copy_of[at] = at;
	if (*count == PROBLEM_NODES)
		return -1;
	node c = *n;
	c.on_x = false;
	if (n->kind == N_KNOWN) {
		for (int i = 1; i < SEARCH_POINTS; i++)
			c.value[i] = n->value[0];
	} else {
		int left = copy_at_first(from, into, count, n->left, copy_of);
		int right = left < 0 ? -1 : copy_at_first(from, into, count, n->right, copy_of);
		if (right < 0)
			return -1;
		c.left = static_cast<int16_t>(left);
		c.right = static_cast<int16_t>(right);
	}
	into[*count] = c;
	return copy_of[at] = (*count)++;
}

static bool
decide_by_differences(shape_problem *p, verdict *v)
{
	int g, sign;
	if (p->points < 2 || !peel_constant(p, &g, &sign))
		return false;
	solver_work *work = p->work;
	node *nodes = work->differences;
	int count = g + 1, copy_of[PROBLEM_NODES];
	for (int n = 0; n < count; n++) {
		nodes[n] = p->nodes[n];
		copy_of[n] = -1;
	}
	int g0 = copy_at_first(p->nodes, nodes, &count, g, copy_of);
	if (g0 < 0 || count == PROBLEM_NODES)
		return false;
	node d = {};
	d.kind = N_OP;
	d.op = S_SUB;
	d.on_x = true;
	d.symbols = p->nodes[g].symbols;
	d.left = static_cast<int16_t>(g);
	d.right = static_cast<int16_t>(g0);
	nodes[count] = d;
	/* Steps past 64 bits would fail the question's run where the shape's need not. */
	int64_t *steps = work->steps_apart;
	for (int i = 0; i < p->points; i++)
		if (__builtin_sub_overflow(p->outputs[i], p->outputs[0], &steps[i]) ||
		    __builtin_mul_overflow(steps[i], sign, &steps[i]))
			return false;
	shape_problem q = *p;
	q.nodes = nodes;
	q.top = count;
	q.outputs = steps;
	verdict apart = decide_in_order(&q);
	p->steps = q.steps;
	p->out_of_steps = q.out_of_steps;
	p->emptied |= q.emptied | (apart == REFUTED ? uint32_t{BY_DIFFERENCES} : 0u);
	if (apart != FOUND) {
		*v = apart;
		return true;
	}
	/* The constants found, and the shape's run worked out from them. */
	narrowing *s = &work->s;
	start_shape(s, p, 0);
	box b = {};
	for (int k = 0; k < s->symbols; k++) {
		int position = p->nodes[s->held_node[k]].symbol;
		b.held[k] = q.assigned[position]
		                ? set_between(q.constant[position], q.constant[position])
		                : every_value<64>();
	}
	*v = narrow_box(s, &b) == FOUND ? FOUND : UNDECIDED;
	if (*v == FOUND)
		assign_constants(s, &b);
	return true;
}

verdict
decide_shape(shape_problem *p)
{
	verdict v;
	if (decide_by_differences(p, &v))
		return v;
	return decide_in_order(p);
}
