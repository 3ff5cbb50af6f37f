/*
 * stackrun's machine: a run in machine words while its values fit, in GMP
 * integers where they do not, and the trace of a run.
 */
#include "stackrun.hpp"

#include "../lib/big.hpp"
#include "../lib/tool.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

/*
 * The machine.  Each value lies in a machine word while it fits one, and is
 * computed there with an overflow check; a result that leaves the word is
 * computed again in a GMP integer, and moves back to a word once it fits.
 * The products of a five-point case outgrow words in a few instructions of
 * each term only, so the rest runs at machine speed.
 */

/* The bits a value needs beyond its sign: v for v >= 0, -v - 1 below. */
static inline uint64_t
spread(int64_t value)
{
	return static_cast<uint64_t>(value ^ (value >> 63));
}

static int
word_width(uint64_t spreads)
{
	return std::bit_width(spreads) + 1;
}

/* Stack slot i as a GMP integer, in slot i's own or in the scratch one. */
static const mpz_t &
as_big(int i, mpz_t &scratch)
{
	if (TT.in_big[i])
		return TT.big_stack[i];
	set_int64(scratch, TT.word_stack[i]);
	return scratch;
}

/*
 * Slots i and i + 1 in GMP integers, the result into slot i; it goes back
 * to a word when it fits one.  Returns the result's width.
 */
static int
big_arith(opcode op, int i)
{
	const mpz_t &b = as_big(i + 1, TT.scratch_b);
	const mpz_t &a = as_big(i, TT.scratch_a);
	mpz_t &result = TT.big_stack[i];
	if (op == ADD)
		mpz_add(result, a, b);
	else if (op == SUB)
		mpz_sub(result, a, b);
	else if (op == MUL)
		mpz_mul(result, a, b);
	else
		mpz_tdiv_q(result, a, b);
	TT.in_big[i] = !get_int64(result, &TT.word_stack[i]);
	return TT.in_big[i] ? big_width(result) : word_width(spread(TT.word_stack[i]));
}

static outcome
ended(ending end, int width)
{
	return {end, width, false, 0};
}

/*
 * The trace.  A line a step: the instruction's input line, the instruction
 * as written, then '|' and the stack from the bottom up; the run's end is a
 * line of its last instruction with '=' and the result or '!' and the word.
 */

/* Instruction pc's line number and text, or "-" and "x" before the first. */
static void
put_trace_instruction(int pc)
{
	/* The line is shorter than the room made: a line of input and a number. */
	make_room();
	if (pc < 0)
		out_len += snprintf(out_buf + out_len, 32, "%6s  ", "-");
	else
		out_len += snprintf(out_buf + out_len, 32, "%6lld  ", TT.program_line + pc);
	size_t start = out_len;
	if (pc < 0) {
		put_text("x");
	} else if (opcode op = pc == TT.marked_pc ? TT.marked_op : TT.code[pc];
	           op != NUM && op != BIG_NUM) {
		memcpy(out_buf + out_len, mnemonic_line[op].text, 3);
		out_len += 3;
	} else {
		memcpy(out_buf + out_len, mnemonic_line[NUM].text, 4);
		out_len += 4;
		if (TT.operand_sign[pc])
			out_buf[out_len++] = TT.operand_sign[pc];
		for (int zeros = TT.operand_zeros[pc]; zeros > 0; zeros--)
			out_buf[out_len++] = '0';
		if (op == BIG_NUM) {
			mpz_abs(TT.scratch_a, TT.big_operand[TT.operand[pc]]);
			put_big(TT.scratch_a);
		} else {
			out_len += format_decimal(out_buf + out_len, abs_value(TT.operand[pc]));
		}
	}
	size_t written = out_len - start;
	for (; written < TRACE_INSTRUCTION; written++)
		out_buf[out_len++] = ' ';
}

/* The line after instruction pc (-1: the start), with depth values on the stack. */
static void
trace_step(int pc, int depth)
{
	TT.trace_pc = pc + 1;
	put_trace_instruction(pc);
	put_text(" |");
	int from = depth > TRACE_SHOWN ? depth - TRACE_SHOWN : 0;
	if (from > 0)
		put_line(" [%d hidden]", from);
	for (int i = from; i < depth; i++) {
		make_room();
		out_buf[out_len++] = ' ';
		if (TT.in_big[i])
			put_big(TT.big_stack[i]);
		else
			put_int64(TT.word_stack[i]);
	}
	out_buf[out_len++] = '\n';
}

static inline void
after_step(int pc, int depth)
{
	if (TT.tracing)
		trace_step(pc, depth);
}

/*
 * Runs on from instruction pc with depth values on the stack, any of them
 * in GMP integers.  The width of word values is kept as the OR of their
 * spreads, which has the bit length of the widest.
 */
static outcome
run_mixed(int pc, int depth, uint64_t spreads, int big_widest)
{
	for (;; after_step(pc, depth), pc++) {
		int top = depth - 1;
		int64_t value = 0;
		opcode op = TT.code[pc];
		switch (op) {
		case NUM:
			value = TT.operand[pc];
			TT.in_big[depth++] = false;
			break;
		case BIG_NUM:
			mpz_set(TT.big_stack[depth], TT.big_operand[TT.operand[pc]]);
			TT.in_big[depth++] = true;
			goto big_value;
		case POP:
			depth--;
			continue;
		case DUP:
			TT.word_stack[depth] = TT.word_stack[top];
			TT.in_big[depth] = TT.in_big[top];
			if (TT.in_big[top])
				mpz_set(TT.big_stack[depth], TT.big_stack[top]);
			depth++;
			continue;
		case SWP:
			std::swap(TT.word_stack[top], TT.word_stack[top - 1]);
			if (TT.in_big[top] | TT.in_big[top - 1]) {
				std::swap(TT.in_big[top], TT.in_big[top - 1]);
				mpz_swap(TT.big_stack[top], TT.big_stack[top - 1]);
			}
			continue;
		case ADD:
		case SUB:
		case MUL:
		case DIV: {
			int64_t a = TT.word_stack[top - 1];
			int64_t b = TT.word_stack[top];
			if (op == DIV &&
			    (TT.in_big[top] ? mpz_sgn(TT.big_stack[top]) == 0 : b == 0))
				return ended(DIVZERO, std::max(word_width(spreads), big_widest));
			/* Where a value is in big_stack, its word is stale. */
			bool in_words = !(TT.in_big[top - 1] | TT.in_big[top]);
			if (op == ADD)
				in_words = in_words && !__builtin_add_overflow(a, b, &value);
			else if (op == SUB)
				in_words = in_words && !__builtin_sub_overflow(a, b, &value);
			else if (op == MUL)
				in_words = in_words && !__builtin_mul_overflow(a, b, &value);
			else if (in_words && !(a == INT64_MIN && b == -1))
				value = a / b;
			else
				in_words = false;
			depth--;
			if (in_words)
				break;
			int width = big_arith(op, top - 1);
			if (!TT.in_big[top - 1]) {
				value = TT.word_stack[top - 1];
				break;
			}
			if (width > TT.value_limit)
				return ended(TT.limit_ending, width);
			if (width > big_widest)
				big_widest = width;
			continue;
		}
		case END: {
			outcome got = {RESULT, std::max(word_width(spreads), big_widest),
			               TT.in_big[top], TT.word_stack[top]};
			if (got.big)
				mpz_set(TT.big_result, TT.big_stack[top]);
			return got;
		}
		case UNDERFLOW_HERE:
			return ended(UNDERFLOW, std::max(word_width(spreads), big_widest));
		case EMPTY_HERE:
			return ended(EMPTY, std::max(word_width(spreads), big_widest));
		}
		/* A value pushed or computed in a word. */
		{
			uint64_t value_spread = spread(value);
			if (value_spread >> TT.word_shift)
				return ended(TT.limit_ending, word_width(value_spread));
			spreads |= value_spread;
			TT.word_stack[depth - 1] = value;
			continue;
		}
	big_value : {
		int width = big_width(TT.big_stack[depth - 1]);
		if (width > TT.value_limit)
			return ended(TT.limit_ending, width);
		if (width > big_widest)
			big_widest = width;
		continue;
	}
	}
}

/*
 * Runs the program at x in machine words only, the common case, until a
 * value leaves them: from there run_mixed goes on.
 */
outcome
run_at_word(int64_t x)
{
	uint64_t spreads = spread(x);
	if (spreads >> TT.word_shift)
		return ended(TT.limit_ending, word_width(spreads));
	int64_t *top = TT.word_stack;
	*top = x;
	for (int pc = 0;; pc++) {
		int64_t value = 0;
		switch (TT.code[pc]) {
		case NUM:
			value = TT.operand[pc];
			top++;
			break;
		case POP:
			top--;
			continue;
		case DUP:
			top[1] = top[0];
			top++;
			continue;
		case SWP:
			std::swap(top[0], top[-1]);
			continue;
		case ADD:
			if (__builtin_add_overflow(top[-1], top[0], &value))
				goto mixed;
			top--;
			break;
		case SUB:
			if (__builtin_sub_overflow(top[-1], top[0], &value))
				goto mixed;
			top--;
			break;
		case MUL:
			if (__builtin_mul_overflow(top[-1], top[0], &value))
				goto mixed;
			top--;
			break;
		case DIV:
			if (top[0] == 0)
				return ended(DIVZERO, word_width(spreads));
			if (top[-1] == INT64_MIN && top[0] == -1)
				goto mixed;
			value = top[-1] / top[0];
			top--;
			break;
		case END:
			return {RESULT, word_width(spreads), false, *top};
		case UNDERFLOW_HERE:
			return ended(UNDERFLOW, word_width(spreads));
		case EMPTY_HERE:
			return ended(EMPTY, word_width(spreads));
		case BIG_NUM:
		mixed : {
			int depth = static_cast<int>(top - TT.word_stack) + 1;
			memset(TT.in_big, 0, depth);
			return run_mixed(pc, depth, spreads, 1);
		}
		}
		uint64_t value_spread = spread(value);
		if (value_spread >> TT.word_shift)
			return ended(TT.limit_ending, word_width(value_spread));
		spreads |= value_spread;
		*top = value;
	}
}

/* Runs the program from its start at an x in a GMP integer: the way every run may go. */
static outcome
run_from_big(const mpz_t x)
{
	int width = big_width(x);
	if (width > TT.value_limit)
		return ended(TT.limit_ending, width);
	mpz_set(TT.big_stack[0], x);
	TT.in_big[0] = true;
	after_step(-1, 1);
	return run_mixed(0, 1, 0, width);
}

outcome
run_at(int x_index)
{
	if (!TT.is_big_x[x_index])
		return run_at_word(TT.small_x[x_index]);
	return run_from_big(TT.big_x[x_index]);
}

/*
 * Runs program_no at trace_x through the machine that every run may take,
 * run_from_big's, with a heading, a line after every instruction and one
 * for its end.  run_at takes a faster path for an x that fits a word, but
 * the two give the same values and endings: the tests hold them to it.
 */
void
trace_run(long long program_no)
{
	put_line("program %lld, x=", program_no);
	if (mpz_sizeinbase(TT.trace_x, 10) + 2 < VALUE_TEXT) {
		put_big(TT.trace_x);
	} else {
		/* An x from the command line may be longer than the buffer holds. */
		void (*let_go)(void *, size_t);
		mp_get_memory_functions(nullptr, nullptr, &let_go);
		char *digits = mpz_get_str(nullptr, 10, TT.trace_x);
		flush_output();
		size_t len = strlen(digits);
		bool written = write_all(digits, len);
		let_go(digits, len + 1);
		if (!written)
			fail(1, "write error: %s", strerror(errno));
	}
	out_buf[out_len++] = '\n';
	TT.tracing = true;
	TT.trace_pc = -1;
	outcome got = run_from_big(TT.trace_x);
	TT.tracing = false;
	put_trace_instruction(TT.trace_pc);
	put_text(got.end == RESULT ? " = " : " ! ");
	make_room();
	put_outcome(&got);
	out_buf[out_len++] = '\n';
}
