/*
 * Polynomial forms (linear.cpp): a node that adds, subtracts and
 * multiplies, as a sum of monomials in its leaves times known
 * coefficients at each input, and the system of equations that its values
 * make, solved exactly over the rationals with each monomial an unknown
 * of its own.  A leaf is a NUM's symbol, or a quotient that does not
 * depend on x: one unknown value, the same at every input.
 */
#ifndef STACKTOOLS_SOLVER_LINEAR_HPP
#define STACKTOOLS_SOLVER_LINEAR_HPP

#include "solver.hpp"

#include <cstdint>
#include <gmp.h>

enum {
	/* Monomials of one form, and leaves of one monomial. */
	UNKNOWNS_MAX = 8,
	DEGREE_MAX = 4,
};

/* A product of leaves, the node of each, in increasing order: a a b is {a, a, b}. */
struct monomial {
	int degree;
	int8_t leaf[DEGREE_MAX];
};

bool same_monomial(const monomial *a, const monomial *b);
/* The product of two monomials, its leaves kept in order; false past DEGREE_MAX. */
bool times(const monomial *a, const monomial *b, monomial *product);

/* base[i] + sum of coefficient[u][i] * monomial u at each input, in 64 bits. */
struct poly_form {
	int unknowns;
	monomial term[UNKNOWNS_MAX];
	int64_t base[SEARCH_POINTS];
	int64_t coefficient[UNKNOWNS_MAX][SEARCH_POINTS];
};

/*
 * The form of node `at`, the leaves with known[n] put in as value[n];
 * false where the node divides by something on x, has too many monomials
 * or too high a degree, or leaves 64 bits on the way.
 */
bool poly_form_of(const node *nodes, int at, int points, const bool *known, const int64_t *value,
                  poly_form *form);

/*
 * Solves base + coefficients * unknowns = want at every input: false where
 * no rational solution exists, or where the system fixes an unknown to a
 * value no 64-bit integer is; else each unknown it fixes, in value.
 */
struct linear_solution {
	bool fixed[UNKNOWNS_MAX];
	int64_t value[UNKNOWNS_MAX];
};

/* A 64-bit value into a rational, on any size of long. */
void set_big(mpq_t to, int64_t v);

bool solve_linear(const poly_form *form, const int64_t *want, int points, linear_solution *out);

#endif
