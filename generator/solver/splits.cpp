/*
 * How a box is cut where narrowing stalls: which held set, and where.
 *
 * The set is the one of fewest values, which a cut is likeliest to leave
 * refuted; but first among those that an operand of either sign of a
 * product or quotient on x depends on.  A set of both signs is cut at 0;
 * the search's other sets are halved, and the order of constants halves a
 * symbol by magnitude, a last magnitude m into m and -m.
 *
 * The file reads: a set within bounds, the cut by magnitude, the cut for
 * the search, the choice of the set.
 */
#include "box.hpp"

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
void
split_by_magnitude(const box *b, int k, box *first, box *second)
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
void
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
int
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
