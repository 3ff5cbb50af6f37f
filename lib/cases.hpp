/*
 * The cases that program writes programs for and that stackrun --check
 * holds programs against, read by one rule: a count, then that many pairs
 * of an input and an output value, until a count of 0 or none at all; a
 * negative count takes no pairs; every number a 32-bit integer, read as
 * "%d" reads it.  Each tool reads the numbers its own way (program from
 * its buffer, stackrun from a file beside its programs) and gives them to
 * the rule, which says what is wrong where, in the same words for both.
 */
#ifndef STACKTOOLS_CASES_HPP
#define STACKTOOLS_CASES_HPP

#include "tool.hpp"

#include <climits>

enum {
	/* The most points a case holds. */
	MAX_POINTS = 5,
};

/* What a tool's reader found where a number of a case should be. */
enum case_number { CASE_NUMBER, CASE_NOT_A_NUMBER, CASE_AT_END };

inline bool
fits_int(long long value)
{
	return value >= INT_MIN && value <= INT_MAX;
}

/*
 * Reads case case_no by the rule: next_number(&value) reads the next number
 * (values far outside 32 bits saturated), token() shows the text of the
 * last one read, and take(i, output, value) is given each value of the
 * case, point i's input then its output.  file, or "", names where the
 * cases come from in messages.  Returns the count: 0 where the cases end;
 * a case that cannot be read whole ends the run with a message.
 */
template <typename Read, typename Token, typename Take>
inline int
read_case_by_rule(long long case_no, const char *file, Read next_number, Token token, Take take)
{
	const char *colon = *file ? ": " : "";
	long long count = 0;
	if (next_number(&count) != CASE_NUMBER || count == 0)
		return 0;
	if (!fits_int(count))
		fail(1, "%s%scase %lld: count %s is outside the 32-bit range", file, colon, case_no,
		     token());
	if (count > MAX_POINTS)
		fail(1, "%s%scase %lld: count %s is more than the %d points a case can hold", file,
		     colon, case_no, token(), MAX_POINTS);
	int n = static_cast<int>(count);
	for (int i = 0; i < n; i++)
		for (int side = 0; side < 2; side++) {
			bool output = side == 1;
			const char *what = output ? "output" : "input";
			long long value = 0;
			case_number got = next_number(&value);
			if (got == CASE_AT_END)
				fail(1,
				     "%s%scase %lld, pair %d of %d: the input ends before the %s "
				     "value",
				     file, colon, case_no, i + 1, n, what);
			if (got == CASE_NOT_A_NUMBER)
				fail(1,
				     "%s%scase %lld, pair %d of %d: the %s value is not a number",
				     file, colon, case_no, i + 1, n, what);
			if (!fits_int(value))
				fail(1,
				     "%s%scase %lld, pair %d of %d: %s value %s is outside the "
				     "32-bit range",
				     file, colon, case_no, i + 1, n, what, token());
			take(i, output, static_cast<int>(value));
		}
	return n;
}

#endif
