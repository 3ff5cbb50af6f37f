/*
 * Linear forms of the solver (linear.cpp): a node that adds, subtracts
 * and multiplies by known values only, its system of equations solved
 * exactly, and the divisors a leaf may be where it divides such a node.
 */
#ifndef STACKTOOLS_LINEAR_HPP
#define STACKTOOLS_LINEAR_HPP

#include "solver.hpp"

#include <cstdint>
#include <gmp.h>

/*
 * A node that adds, subtracts and multiplies by known values only, as
 * base[i] + sum of coefficient[u][i] * leaf u at each input, in 64 bits
 * (a form that leaves them is not made).
 */
struct linear_form {
	int unknowns;
	int leaf[UNKNOWNS_MAX];
	int64_t base[SEARCH_POINTS];
	int64_t coefficient[UNKNOWNS_MAX][SEARCH_POINTS];
};

bool linear_form_of(const node *nodes, int at, int points, linear_form *form);

/*
 * Solves base + coefficients * unknowns = want at every input, the
 * unknowns of `fixed` given: false where no rational solution exists; else
 * the rank, and each pivot unknown as an integer where the system fixes it
 * to one (*whole false where it fixes one to a fraction).
 */
struct linear_solution {
	int rank;
	bool whole;
	bool fixed[UNKNOWNS_MAX];
	int64_t value[UNKNOWNS_MAX];
};

bool solve_linear(const linear_form *form, const int64_t *want, int points, const bool *given,
                  const int64_t *given_value, linear_solution *out);

/*
 * The divisors b > 0 (sign 1) or b < 0 (sign -1, as |b| with the dividend
 * negated) for which some a puts base + c * a, at every input, among the
 * values that divided by b give want: [first, last], with last INT64_MAX
 * where nothing bounds it from above.  For b > 0 those values are
 * [L b + l, U b + u], with L, l, U, u following from want's sign, so each
 * input bounds a between two lines in b, and every lower line lying
 * beneath every upper one is a bound on b.  RANGE_NONE where no b is
 * left, RANGE_UNKNOWN where an output at the end of 64 bits leaves the
 * lines unmade.
 */
enum { RANGE_NONE, RANGE_FOUND, RANGE_UNKNOWN };

int divisor_range(const linear_form *form, const int64_t *want, int points, int sign,
                  int64_t *first, int64_t *last);

/* 64-bit values into GMP's integers and back, on any size of long; false where v does not fit. */
void set_int64(mpz_t to, int64_t v);
bool big_to_int64(const mpz_t v, int64_t *to);

#endif
