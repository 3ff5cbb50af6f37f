/*
 * Deciding a shape: boxes narrowed, and split where narrowing stalls.
 *
 * A box starts with every 64-bit value for each symbol.  A round of
 * narrowing works each node's sets out forward from its operands', meets
 * the top with the outputs, then works back down through each
 * instruction's preimage (narrow.hpp), a node off x made one set for all
 * inputs, and monotone nodes kept to the inputs' order (monotone.cpp).
 * Rounds go on while one shrinks some set the box holds by an eighth at
 * least; then one with the exact steps.  A set left empty refutes the
 * box; a symbol with one value each is run exactly, and found where the
 * run gives the outputs.  Any other box is split (splits.cpp); boxes wait
 * on a stack.  Once one is found, the first
 * constants in program(1)'s order are found by halving each symbol by
 * magnitude in turn, the smaller half first, and a last magnitude m into
 * m, then -m, keeping the half that still holds a run.
 *
 * Each round and each exact step's solve counts a step; the budget ends
 * a shape undecided, and nothing else does.
 *
 * The file reads: the sets of a box, a round, the narrowing of a box, the
 * search, the order of constants, the differences.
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
			split_by_magnitude(&b, k, &first, &second);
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
