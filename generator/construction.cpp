/*
 * program's short program where the search finds none within its bounds:
 * the polynomial through the points, in Horner's form, with exact
 * coefficients from GMP.
 */
#include "search.hpp"

#include "../lib/big.hpp"
#include "../lib/instructions.hpp"
#include "../lib/tool.hpp"

#include <algorithm>
#include <gmp.h>
#include <string>

/*
 * The widest value of the made program's run at x, its constants and x
 * among them: the program below, Horner's form on the constants scaled[],
 * the highest scaled[top], then the division by D, run in `acc`.
 */
static int
run_width(const mpz_t *scaled, int top, const mpz_t denominator, int64_t x, mpz_t acc)
{
	mpz_set_si(acc, static_cast<long>(x));
	int widest = big_width(acc);
	auto hold = [&widest](const mpz_t v) { widest = std::max(widest, big_width(v)); };
	mpz_set(acc, scaled[top]);
	hold(acc);
	for (int i = top - 1; i >= 0; i--) {
		mpz_mul_si(acc, acc, static_cast<long>(x));
		hold(acc);
		if (mpz_sgn(scaled[i]) != 0) {
			hold(scaled[i]);
			mpz_add(acc, acc, scaled[i]);
			hold(acc);
		}
	}
	if (mpz_cmp_ui(denominator, 1) != 0) {
		hold(denominator);
		mpz_tdiv_q(acc, acc, denominator);
		hold(acc);
	}
	return widest;
}

/*
 * The construction: the polynomial through the points, times the least
 * common denominator D of its coefficients, in Horner's form on copies of
 * x, then divided by D.  P(v) = D r at each input, so the division is
 * exact.  n distinct points: n - 2 DUPs, NUM and MUL for the leading
 * coefficient, NUM, ADD and MUL for each of the n - 2 next, NUM and ADD for
 * the last, NUM D and DIV: 4n - 2 at most, less where a coefficient is 0
 * or D is 1.  Writes the program's text, END and its empty line included;
 * returns how many instructions it has, and in *bits the width of the
 * narrowest machine that holds every value of its runs at the inputs.
 */
int
put_constructed(const int64_t *inputs, const int64_t *outputs, int points,
                void (*put)(const char *text), int *bits)
{
	if (points == 1) {
		char line[64];
		snprintf(line, sizeof line, "%s\n%s %lld\n%s\n\n", instruction_name(I_POP),
		         instruction_name(I_NUM), static_cast<long long>(outputs[0]),
		         instruction_name(I_END));
		put(line);
		mpz_t value;
		mpz_init(value);
		mpz_set_si(value, static_cast<long>(outputs[0]));
		*bits = big_width(value);
		mpz_set_si(value, static_cast<long>(inputs[0]));
		*bits = std::max(*bits, big_width(value));
		mpz_clear(value);
		return 2;
	}
	mpq_t coefficient[SEARCH_POINTS], scale;
	mpz_t basis[SEARCH_POINTS], denominator, value, gap;
	for (int i = 0; i < points; i++) {
		mpq_init(coefficient[i]);
		mpz_init(basis[i]);
	}
	mpq_init(scale);
	mpz_init(denominator);
	mpz_init(value);
	mpz_init(gap);
	for (int j = 0; j < points; j++) {
		/*
		 * The product of (x - v_m) over m != j, lowest power first, and
		 * its value at v_j: the term of point j is r_j times their ratio.
		 */
		mpz_set_ui(basis[0], 1);
		for (int i = 1; i < points; i++)
			mpz_set_ui(basis[i], 0);
		mpz_set_ui(denominator, 1);
		int degree = 0;
		for (int m = 0; m < points; m++) {
			if (m == j)
				continue;
			mpz_set_si(value, static_cast<long>(inputs[m]));
			degree++;
			for (int i = degree; i > 0; i--) {
				mpz_mul(basis[i], basis[i], value);
				mpz_sub(basis[i], basis[i - 1], basis[i]);
			}
			mpz_mul(basis[0], basis[0], value);
			mpz_neg(basis[0], basis[0]);
			/* Inputs are 32-bit, so each fits a long even where a long has 32 bits. */
			mpz_set_si(gap, static_cast<long>(inputs[j]));
			mpz_sub(gap, gap, value);
			mpz_mul(denominator, denominator, gap);
		}
		mpz_set_si(value, static_cast<long>(outputs[j]));
		mpq_set_num(scale, value);
		mpq_set_den(scale, denominator);
		mpq_canonicalize(scale);
		for (int i = 0; i < points; i++) {
			mpq_t term;
			mpq_init(term);
			mpq_set_z(term, basis[i]);
			mpq_mul(term, term, scale);
			mpq_add(coefficient[i], coefficient[i], term);
			mpq_clear(term);
		}
	}
	mpz_set_ui(denominator, 1);
	for (int i = 0; i < points; i++)
		mpz_lcm(denominator, denominator, mpq_denref(coefficient[i]));
	std::string text;
	int instructions = 0;
	auto line = [&](const char *op) {
		text += op;
		text += "\n";
		instructions++;
	};
	auto push = [&](const mpz_t k) {
		char *digits = mpz_get_str(nullptr, 10, k);
		text += instruction_name(I_NUM);
		text += " ";
		text += digits;
		text += "\n";
		instructions++;
		void (*let_go)(void *, size_t);
		mp_get_memory_functions(nullptr, nullptr, &let_go);
		let_go(digits, strlen(digits) + 1);
	};
	/* The coefficients times D, the program's constants. */
	mpz_t scaled[SEARCH_POINTS];
	for (int i = 0; i < points; i++) {
		mpz_init(scaled[i]);
		mpz_divexact(scaled[i], denominator, mpq_denref(coefficient[i]));
		mpz_mul(scaled[i], scaled[i], mpq_numref(coefficient[i]));
	}
	int top = points - 1;
	while (top > 0 && mpz_sgn(scaled[top]) == 0)
		top--;
	if (top == 0) {
		line(instruction_name(I_POP));
		push(scaled[0]);
	} else {
		for (int i = 1; i < top; i++)
			line(instruction_name(I_DUP));
		push(scaled[top]);
		line(instruction_name(I_MUL));
		for (int i = top - 1; i >= 1; i--) {
			if (mpz_sgn(scaled[i]) != 0) {
				push(scaled[i]);
				line(instruction_name(I_ADD));
			}
			line(instruction_name(I_MUL));
		}
		if (mpz_sgn(scaled[0]) != 0) {
			push(scaled[0]);
			line(instruction_name(I_ADD));
		}
	}
	if (mpz_cmp_ui(denominator, 1) != 0) {
		push(denominator);
		line(instruction_name(I_DIV));
	}
	text += instruction_name(I_END);
	text += "\n\n";
	put(text.c_str());
	*bits = 0;
	for (int j = 0; j < points; j++)
		*bits = std::max(*bits, run_width(scaled, top, denominator, inputs[j], value));
	for (int i = 0; i < points; i++) {
		mpq_clear(coefficient[i]);
		mpz_clear(basis[i]);
		mpz_clear(scaled[i]);
	}
	mpq_clear(scale);
	mpz_clear(denominator);
	mpz_clear(value);
	mpz_clear(gap);
	return instructions;
}
