/*
 * stackrun: the stack machine that program writes for.  Runs every program
 * on standard input at the x's given as arguments (reader.cpp reads them,
 * machine.cpp runs them), or checks each against its case from a cases
 * file, and tells how wide a machine the runs need; --trace shows a run
 * instruction by instruction, the stack after each.
 *
 * The file reads top to bottom: the usage, output, the cases reader, the
 * two modes, the arguments, the tool's main.
 */
#include "stackrun.hpp"

#include "../lib/big.hpp"
#include "../lib/input.hpp"
#include "../lib/tool.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>

const char tool_name[] = "stackrun";
stackrun_state TT;

static const char usage[] =
    "usage: stackrun [--bits N] X... < programs\n"
    "       stackrun --trace [--bits N] X < programs\n"
    "       stackrun --check CASES [--bits N] [--quiet] [--trace] < programs\n"
    "\n"
    "Runs the stack-machine programs that program writes, read from standard\n"
    "input.  With X's, writes one line a program: its results at each X.  With\n"
    "--check, runs program k at every input of case k of the file CASES and\n"
    "writes 'case K: OK, B bits' (B: the narrowest machine that holds every\n"
    "value of the runs) or 'case K: FAILED, ...'.\n"
    "\n"
    "  --bits N   a machine of N-bit integers (1 to 4096): a value outside\n"
    "             -2^(N-1) .. 2^(N-1)-1 ends its run with 'overflow'\n"
    "  --quiet    with --check, write only the FAILED lines\n"
    "  --trace    write each instruction run and the stack after it; with\n"
    "             --check, the failing run after each FAILED line\n"
    "\n"
    "A run that fails shows a word in place of its value: underflow, divzero,\n"
    "empty, overflow or toobig (a value wider than 4096 bits).  At most 1000\n"
    "X's; '--' ends the options, and each may be given once.\n"
    "\n"
    "Example:  echo '2 1 3 2 5 0' | program | stackrun 1 2 3\n"
    "\n"
    "Exit status: 0 on success (and, with --check, when every case is OK),\n"
    "1 on bad program text, bad cases, a FAILED case or a read or write\n"
    "error, 2 on bad arguments.\n";

void
flush_output(void)
{
	flush_buffer();
}

/* Room for the longest thing written at once: a value's text or a line of check mode. */
void
make_room(void)
{
	if (out_len > size_t{OUT_SIZE} - VALUE_TEXT - 200)
		flush_output();
}

void
put_text(const char *text)
{
	append_text(out_buf, &out_len, text);
}

/*
 * A line of check mode or a trace's heading.  vsnprintf returns what it
 * would have written: a line that does not fit is written again after a
 * flush, and the cursor never moves past what was written.
 */
void
put_line(const char *fmt, ...)
{
	make_room();
	va_list ap, again;
	va_start(ap, fmt);
	va_copy(again, ap);
	int len = vsnprintf(out_buf + out_len, OUT_SIZE - out_len, fmt, ap);
	if (len >= 0 && static_cast<size_t>(len) >= OUT_SIZE - out_len) {
		flush_output();
		len = vsnprintf(out_buf, OUT_SIZE, fmt, again);
	}
	va_end(again);
	va_end(ap);
	if (len > 0)
		out_len +=
		    static_cast<size_t>(len) < OUT_SIZE - out_len ? len : OUT_SIZE - out_len - 1;
}

void
put_int64(int64_t value)
{
	if (value < 0)
		out_buf[out_len++] = '-';
	out_len += format_decimal(out_buf + out_len, abs_value(value));
}

/* A run's result or the word in its place. */
void
put_outcome(const outcome *got)
{
	if (got->end != RESULT)
		put_text(ending_word[got->end]);
	else if (got->big)
		put_big(TT.big_result);
	else
		put_int64(got->result);
}

/*
 * The cases reader: the numbers of the cases file, a byte at a time, as
 * "%d" reads them, for the rule of lib/cases.hpp.
 */

static int
next_char(void)
{
	int c = getc_unlocked(TT.cases);
	if (c == EOF && ferror(TT.cases))
		fail(1, "%s: read error: %s", TT.cases_label, strerror(errno));
	return c;
}

/*
 * The last number's text, for messages: its first bytes, case_token_len
 * counting them all.  The programs' reader keeps its own.
 */

/* Reads white space, then an integer; values far outside 32 bits saturate. */
static case_number
read_case_number(long long *value)
{
	int c;
	do
		c = next_char();
	while (c == ' ' || (c >= '\t' && c <= '\r'));
	if (c == EOF)
		return CASE_AT_END;
	TT.case_token_len = 0;
	int sign = c;
	if (c == '-' || c == '+') {
		TT.case_token_text[TT.case_token_len++] = static_cast<char>(c);
		c = next_char();
	}
	if (c == EOF || !is_digit(static_cast<char>(c)))
		return CASE_NOT_A_NUMBER;
	uint64_t magnitude = 0;
	for (;;) {
		if (TT.case_token_len < sizeof TT.case_token_text)
			TT.case_token_text[TT.case_token_len] = static_cast<char>(c);
		TT.case_token_len++;
		magnitude = magnitude * 10 + (c - '0');
		if (magnitude > UINT_MAX) {
			magnitude = UINT_MAX + 1ull;
			/* Past the range, with what a message shows: an endless run of digits ends
			 * here. */
			if (TT.case_token_len > TOKEN_SHOWN)
				break;
		}
		c = next_char();
		if (c == EOF || !is_digit(static_cast<char>(c))) {
			if (c != EOF)
				ungetc(c, TT.cases);
			break;
		}
	}
	*value =
	    sign == '-' ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
	return CASE_NUMBER;
}

static const char *
case_token(void)
{
	return shown(TT.case_token_text, TT.case_token_len);
}

/* Reads one case into the point table; false where the cases end. */
static bool
read_case(long long case_no)
{
	auto take = [](int i, bool output, int value) { (output ? TT.r : TT.v)[i] = value; };
	auto next_number = [](long long *value) { return read_case_number(value); };
	TT.n = read_case_by_rule(case_no, TT.cases_label, next_number, case_token, take);
	return TT.n != 0;
}

/* Writes the results of every program at every x, a line a program, or its trace. */
static void
run_programs(void)
{
	if (TT.trace_mode) {
		if (TT.is_big_x[0])
			mpz_set(TT.trace_x, TT.big_x[0]);
		else
			set_int64(TT.trace_x, TT.small_x[0]);
	}
	for (long long program_no = 1; read_program(); program_no++) {
		if (TT.trace_mode) {
			trace_run(program_no);
			continue;
		}
		for (int i = 0; i < TT.xs; i++) {
			make_room();
			if (i > 0)
				out_buf[out_len++] = ' ';
			outcome got = run_at(i);
			put_outcome(&got);
		}
		out_buf[out_len++] = '\n';
	}
}

/*
 * Runs the program at every input of the case.  A case of a negative count
 * has no points, and its program is the bare POP: run at x = 0, it must end
 * with the stack empty.
 */
static bool
check_case(long long case_no, bool quiet)
{
	int width = 1;
	int points = TT.n < 0 ? 1 : TT.n;
	for (int i = 0; i < points; i++) {
		int x = TT.n < 0 ? 0 : TT.v[i];
		outcome got = run_at_word(x);
		bool right = TT.n < 0 ? got.end == EMPTY
		                      : got.end == RESULT && !got.big && got.result == TT.r[i];
		if (!right) {
			put_line("case %lld: FAILED, x=%d gives ", case_no, x);
			put_outcome(&got);
			if (TT.n < 0)
				put_line(", expected empty\n");
			else
				put_line(", expected %d\n", TT.r[i]);
			if (TT.trace_mode) {
				mpz_set_si(TT.trace_x, x);
				trace_run(case_no);
			}
			return false;
		}
		if (got.width > width)
			width = got.width;
	}
	if (!quiet)
		put_line("case %lld: OK, %d bit%s\n", case_no, width, width == 1 ? "" : "s");
	return true;
}

/* Checks program k against case k; true when every case is OK. */
static bool
check_programs(bool quiet)
{
	bool all_right = true;
	for (long long case_no = 1;; case_no++) {
		if (!read_case(case_no)) {
			long long extra = 0;
			while (read_program())
				extra++;
			if (extra == 1)
				put_line("FAILED: program %lld has no case\n", case_no);
			else if (extra > 1)
				put_line("FAILED: programs %lld to %lld have no case\n", case_no,
				         case_no + extra - 1);
			return all_right && extra == 0;
		}
		if (!read_program()) {
			long long last = case_no;
			while (read_case(last + 1))
				last++;
			if (last == case_no)
				put_line("FAILED: case %lld has no program\n", case_no);
			else
				put_line("FAILED: cases %lld to %lld have no program\n", case_no,
				         last);
			return false;
		}
		if (!check_case(case_no, quiet))
			all_right = false;
	}
}

static void
take_x(const char *arg)
{
	if (!is_integer(arg, strlen(arg)))
		usage_error("'%s' is not an integer x", shown(arg, strlen(arg)));
	if (TT.xs == MAX_XS)
		usage_error("more than %s x's", "1000");
	if (!parse_integer(arg, strlen(arg), &TT.small_x[TT.xs], TT.big_x[TT.xs]))
		TT.is_big_x[TT.xs] = true;
	TT.xs++;
}

/* --bits: an optional sign and decimal digits, from 1 to MAX_VALUE_BITS. */
static void
take_bits(const char *arg)
{
	const char *digit = arg + (*arg == '+' || *arg == '-');
	long bits = 0;
	bool whole = *digit != '\0';
	for (; *digit && whole; digit++) {
		whole = *digit >= '0' && *digit <= '9';
		if (bits <= MAX_VALUE_BITS)
			bits = bits * 10 + (*digit - '0');
	}
	if (!whole || *arg == '-' || bits < 1 || bits > MAX_VALUE_BITS)
		usage_error("--bits takes 1 to 4096 bits, not '%s'", shown(arg, strlen(arg)));
	TT.value_limit = static_cast<int>(bits);
	TT.limit_ending = OVERFLOW;
	TT.word_shift = TT.value_limit - 1 < 63 ? TT.value_limit - 1 : 63;
}

/*
 * stackrun runs the stack-machine programs on standard input, as program
 * writes them: at the x's given as arguments, writing each program's
 * results on a line, or, with --check, at the inputs of the cases of a file,
 * saying for each case whether its program maps every input to its output
 * and how many bits a machine needs for that.
 */
int
tool_main(int argc, char **argv)
{
	static const known_option options[] = {
	    {"--bits", "--bits needs a number of bits"},
	    {"--check", "--check needs the file of cases"},
	    {"--quiet", nullptr},
	    {"--trace", nullptr},
	};
	enum { BITS, CHECK, QUIET, TRACE, OPTIONS };
	static_assert(OPTIONS == sizeof options / sizeof options[0]);
	arguments args;
	start(argc, argv, usage, options, OPTIONS, &args);
	use_checked_memory();
	for (int i = 0; i < MAX_PROGRAM; i++)
		mpz_init(TT.big_operand[i]);
	for (int i = 0; i <= MAX_PROGRAM; i++)
		mpz_init(TT.big_stack[i]);
	for (int i = 0; i < MAX_XS; i++)
		mpz_init(TT.big_x[i]);
	mpz_init(TT.big_result);
	mpz_init(TT.scratch_a);
	mpz_init(TT.scratch_b);
	mpz_init(TT.trace_x);
	TT.marked_pc = -1;
	TT.value_limit = MAX_VALUE_BITS;
	TT.limit_ending = TOOBIG;
	TT.word_shift = 63;
	if (args.given[BITS])
		take_bits(args.given[BITS]);
	TT.cases_name = args.given[CHECK];
	int x_args = args.operand_count;
	bool quiet = args.given[QUIET];
	TT.trace_mode = args.given[TRACE];
	if (TT.cases_name && x_args > 0)
		usage_error(
		    "%s takes its x's from the cases, not from arguments, and the programs "
		    "from standard input, as in 'stackrun --check cases.txt < programs.txt'",
		    "--check");
	if (!TT.cases_name && quiet)
		usage_error("%s goes with --check", "--quiet");
	if (!TT.cases_name && TT.trace_mode && x_args != 1)
		usage_error("%s takes exactly one x", "--trace");
	if (!TT.cases_name && x_args == 0)
		usage_error("%s", "no x to run the programs at, as in 'stackrun 1 2 3 < programs'");
	for (int i = 0; i < x_args; i++)
		take_x(args.operands[i]);

	if (!TT.cases_name) {
		run_programs();
		flush_output();
		return 0;
	}
	snprintf(TT.cases_label, sizeof TT.cases_label, "'%s'", shown_arg(TT.cases_name));
	/*
	 * With standard input, output or error closed, open would hand out
	 * its descriptor, and the cases would be read as programs or written
	 * over; they take one above them, and the closed stream fails as such.
	 */
	int fd = open(TT.cases_name, O_RDONLY | O_CLOEXEC);
	if (fd >= 0 && fd <= STDERR_FILENO) {
		int above = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
		close(fd);
		fd = above;
	}
	if (fd < 0 || !(TT.cases = fdopen(fd, "r")))
		fail(1, "%s: %s", TT.cases_label, strerror(errno));
	bool all_right = check_programs(quiet);
	flush_output();
	return all_right ? 0 : 1;
}
