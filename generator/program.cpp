/*
 * program: reads cases of integer points and writes for each a program for
 * a small integer stack machine that maps every input of the case to its
 * output, by the Lagrange interpolation form; with --shortest, the shortest
 * program that a search can prove (search.hpp), or a short one made
 * (construction.hpp) where it finds none.
 *
 * The file reads top to bottom: the tables (the case's values, the I/O
 * buffers), input, output, the emitter and the programs' templates made from
 * it, the case reader, the shortest programs, main.
 */
#define TOOL "program"
#include "../lib/big.hpp"
#include "../lib/cases.hpp"
#include "../lib/input.hpp"
#include "construction.hpp"
#include "search.hpp"

#include <ctime>
#include <malloc.h>
#include <sched.h>

#include <utility>

/* The number of the first case; the tests start near 2^31 to watch the count pass it. */
#ifndef FIRST_CASE
#define FIRST_CASE 1
#endif

enum {
	OUT_SIZE = 1 << 17,
	/* A value's text, "-2147483648" at most, is copied as 16 bytes. */
	VALUE_SIZE = 16,
	/* The longest program, 201 lines of at most 16 bytes, and a value's copy past it. */
	PROGRAM_MAX = (9 * MAX_POINTS * MAX_POINTS - 5 * MAX_POINTS + 1) * 16 + VALUE_SIZE,
};
static_assert(int{IN_SLACK} >= int{VALUE_SIZE}, "a value's text is copied whole from the input");

/*
 * The current case: its count, and the text of each of its values, input i
 * at 2i and output i at 2i + 1, as "%d" prints it.  The text lies in the
 * input buffer where it was read, when it is already so written and the
 * case lay whole in the buffer, or else in value_text.  A value's text is
 * copied as VALUE_SIZE bytes and the cursor moved by its length, so both
 * places have room after it.
 */
static int n;
static const char *value_at[2 * MAX_POINTS];
static int value_len[2 * MAX_POINTS];
static char value_text[2 * MAX_POINTS][VALUE_SIZE];

/* Room for a whole program is made before each one, so the writers never check. */
static char out_buf[OUT_SIZE + PROGRAM_MAX];
static char *out_pos = out_buf;

static const char usage[] =
    "usage: program < cases.txt\n"
    "       program --shortest [--max-length L] [--max-states S] [--constants LIST]\n"
    "               [--report] [--jobs N] < cases.txt\n"
    "\n"
    "Reads cases from standard input: a count n, then n pairs of an input\n"
    "and an output value, all 32-bit decimal integers separated by white\n"
    "space.  For each case, writes a stack-machine program that maps every\n"
    "input to its output, closed by END and an empty line.  A count of 0,\n"
    "the end of the input or a count that is not a number ends the run.\n"
    "Counts from 1 to 5 take points; a negative count gives the program POP.\n"
    "\n"
    "  --shortest        search for the shortest program of each case, length\n"
    "                    by length; where none is found, write a short one\n"
    "                    made from the polynomial through the points\n"
    "  --max-length L    search programs of up to L instructions (1 to 16;\n"
    "                    10 by default)\n"
    "  --max-states S    search each length within S stack states kept (300000\n"
    "                    by default)\n"
    "  --constants LIST  the k of NUM k, as in -20..20,100 (by default 0 to 9\n"
    "                    and every value of the case)\n"
    "  --report          a line a case on standard error: what was proven\n"
    "  --jobs N          search on N threads (1 to 64; by default one for each\n"
    "                    CPU it may use);\n"
    "                    the programs are the same on any number\n"
    "\n"
    "Example:  echo '3  1 3  2 6  3 11  0' | program --shortest\n"
    "\n"
    "Exit status: 0 on success, 1 on bad input, a case no program can map\n"
    "(an input given two outputs), or a read or write error, 2 on a bad\n"
    "argument.\n";

/*
 * The value of the digits at `digits`, of which `word`, the first eight
 * bytes, holds *len (1 to 8): where it holds eight, the next word is read
 * too, and *len counts its digits as well.
 */
static inline uint64_t
digits_magnitude(const char *digits, uint64_t word, int *len)
{
	uint64_t magnitude = digits_value(word, *len);
	if (*len == 8) {
		word = load_word(digits + 8);
		int more = digit_run(word);
		if (more > 0)
			magnitude = magnitude * pow10[more] + digits_value(word, more);
		*len += more;
	}
	return magnitude;
}

/*
 * The number at `at`, after white space, when it lies whole in the buffer
 * and has at most 15 digits, as most do: a word or two, no call.  Returns
 * where it ends, with its value and where its text begins; nullptr for any
 * other token.
 */
static inline char *
scan_whole(char *at, long long *value, char **start)
{
	while (is_space(*at))
		at++;
	char *digits = at + (*at == '-' || *at == '+');
	uint64_t word = load_word(digits);
	int len = digit_run(word);
	if (len == 0)
		return nullptr;
	uint64_t magnitude = digits_magnitude(digits, word, &len);
	if (len == 16 || digits + len >= in_end)
		return nullptr;
	*start = at;
	*value =
	    *at == '-' ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
	return digits + len;
}

/*
 * Reads an integer as "%d" does: white space, an optional sign, digits.
 * Values far outside the 32-bit range saturate, so the caller can tell them.
 * At the end of input, or at a token that does not begin with an integer,
 * returns false with that token left unread.
 */
static bool
read_int(long long *value)
{
	char *start;
	char *end = scan_whole(in_pos, value, &start);
	if (end == nullptr)
		return read_int_anywhere(value, false);
	token_start = start;
	token_len = 0;
	in_pos = end;
	return true;
}

static void
flush_output(void)
{
	size_t len = out_pos - out_buf;
	out_pos = out_buf;
	write_out(out_buf, len);
}

static void
make_room_for_program(void)
{
	if (out_pos - out_buf >= OUT_SIZE)
		flush_output();
}

/* Eight decimal digits of a value below 10^8, the first in the lowest byte. */
static uint64_t
eight_digits(uint32_t value)
{
	uint64_t word = (value / 10000) | (static_cast<uint64_t>(value % 10000) << 32);
	uint64_t high = ((word * 10486) >> 20) & 0x0000007F0000007F; /* / 100 in each half */
	word = high | ((word - high * 100) << 16);
	high = ((word * 103) >> 10) & 0x000F000F000F000F; /* / 10 in each quarter */
	word = high | ((word - high * 10) << 8);
	return word | 0x3030303030303030;
}

static int
decimal_digits(uint32_t value)
{
	value |= 1;
	int guess = (std::bit_width(value) * 1233) >> 12;
	return guess + 1 - (value < pow10[guess]);
}

/* Writes k as "%d" prints it into text, which has room for 16 bytes; returns its length. */
static int
format_value(char *text, int k)
{
	uint32_t magnitude = k < 0 ? 0u - static_cast<uint32_t>(k) : static_cast<uint32_t>(k);
	char padded[24] = {};
	uint32_t high = magnitude / 100000000;
	padded[0] = static_cast<char>('0' + high / 10);
	padded[1] = static_cast<char>('0' + high % 10);
	store_le64(padded + 2, eight_digits(magnitude % 100000000));
	int digits = decimal_digits(magnitude);
	int at = k < 0;
	text[0] = '-';
	memcpy(text + at, padded + 10 - digits, 10);
	return at + digits;
}

/*
 * A program's text is the same for every case of a count but for the values
 * it pushes.  So it is made once per count, while the tool is compiled, as a
 * template: runs of fixed text, each but the last followed by the text of
 * one of the case's values.  The emitter below writes the templates and is
 * the one place that knows the order of the instructions.
 */
enum {
	TEMPLATE_TEXT = 2048,
	TEMPLATE_RUNS = 9 * MAX_POINTS * MAX_POINTS,
	NO_VALUE = -1,
};

struct text_run {
	int from, len; /* in the template's text */
	int value;     /* the value whose text follows it, or NO_VALUE */
};

struct program_template {
	char text[TEMPLATE_TEXT];
	int text_len;
	text_run runs[TEMPLATE_RUNS];
	int run_count; /* runs ended */
};

/* The writers append to the run being written. */
static constexpr void
emit_text(program_template &program, const char *text)
{
	while (*text != '\0')
		program.text[program.text_len++] = *text++;
}

static constexpr void
emit_op(program_template &program, const char *mnemonic)
{
	emit_text(program, mnemonic);
	emit_text(program, "\n");
}

/* Ends the run being written, followed by the value's text, and begins the next. */
static constexpr void
end_run(program_template &program, int value)
{
	text_run &run = program.runs[program.run_count++];
	run.len = program.text_len - run.from;
	run.value = value;
	program.runs[program.run_count].from = program.text_len;
}

/* "NUM " ends the run; the line's end begins the next. */
static constexpr void
emit_num(program_template &program, int value)
{
	emit_text(program, instruction_name(I_NUM));
	emit_text(program, " ");
	end_run(program, value);
	emit_text(program, "\n");
}

static constexpr int
input(int i)
{
	return 2 * i;
}

static constexpr int
output(int i)
{
	return 2 * i + 1;
}

/*
 * Term j of the Lagrange form, r[j] * prod(x - v[m]) / prod(v[j] - v[m]) over
 * m != j.  It starts with x on top and leaves the term beneath one copy of x.
 */
static constexpr void
emit_term(program_template &program, int points, int j)
{
	for (int copies = 1; copies < points; copies++)
		emit_op(program, instruction_name(I_DUP));
	int factors = 0;
	for (int m = 0; m < points; m++) {
		if (m == j)
			continue;
		emit_num(program, input(m));
		emit_op(program, instruction_name(I_SUB));
		if (factors > 0)
			emit_op(program, instruction_name(I_MUL));
		factors++;
		if (factors < points - 1)
			emit_op(program, instruction_name(I_SWP));
	}
	emit_num(program, output(j));
	emit_op(program, instruction_name(I_MUL));
	emit_text(program, instruction_name(I_NUM));
	emit_text(program, " 1\n");
	for (int m = 0; m < points; m++) {
		if (m == j)
			continue;
		emit_num(program, input(j));
		emit_num(program, input(m));
		emit_op(program, instruction_name(I_SUB));
		emit_op(program, instruction_name(I_MUL));
	}
	emit_op(program, instruction_name(I_DIV));
	emit_op(program, instruction_name(I_SWP));
}

/* The program for a count: POP alone for a negative one. */
static constexpr program_template
make_template(int count)
{
	program_template program{};
	if (count < 0) {
		emit_op(program, instruction_name(I_POP));
	} else if (count == 1) {
		emit_op(program, instruction_name(I_POP));
		emit_num(program, output(0));
	} else {
		for (int j = 0; j < count; j++)
			emit_term(program, count, j);
		emit_op(program, instruction_name(I_POP));
		for (int i = 1; i < count; i++)
			emit_op(program, instruction_name(I_ADD));
	}
	emit_op(program, instruction_name(I_END));
	emit_text(program, "\n");
	end_run(program, NO_VALUE);
	return program;
}

/* The template of each count from 1 to 5, and of every negative count at 0. */
static constexpr program_template templates[MAX_POINTS + 1] = {
    make_template(-1), make_template(1), make_template(2),
    make_template(3),  make_template(4), make_template(5),
};

/*
 * Each template is written out as straight-line code, one copy of known
 * size per run and one per value: against a loop over the runs, this takes
 * a third off the whole run.
 */
template <int count, int at>
static inline char *
put_run(char *out)
{
	constexpr text_run run = templates[count].runs[at];
	memcpy(out, templates[count].text + run.from, run.len);
	out += run.len;
	if constexpr (run.value != NO_VALUE) {
		memcpy(out, value_at[run.value], VALUE_SIZE);
		out += value_len[run.value];
	}
	return out;
}

template <int count, int... at>
static char *
put_runs(char *out, std::integer_sequence<int, at...>)
{
	((out = put_run<count, at>(out)), ...);
	return out;
}

template <int count>
static char *
put_template(char *out)
{
	return put_runs<count>(out, std::make_integer_sequence<int, templates[count].run_count>());
}

/* Writes the current case's program at out; returns its end. */
static char *
put_program(char *out)
{
	switch (n) {
	case 1:
		return put_template<1>(out);
	case 2:
		return put_template<2>(out);
	case 3:
		return put_template<3>(out);
	case 4:
		return put_template<4>(out);
	case 5:
		return put_template<5>(out);
	default:
		return put_template<0>(out);
	}
}

/* Keeps value `slot` of the case as "%d" prints it. */
static void
keep_value(int slot, int value)
{
	value_len[slot] = format_value(value_text[slot], value);
	value_at[slot] = value_text[slot];
}

/* Takes value `slot` of the case as it lies in the input. */
static void
use_text(int slot, const char *start, const char *end)
{
	value_at[slot] = start;
	value_len[slot] = static_cast<int>(end - start);
}

/* Whether a number's text is already as "%d" prints it: no "+", no leading zeros, not "-0". */
static bool
printed_as_is(const char *start, const char *end)
{
	const char *digits = start + (*start == '-');
	return *start != '+' && (*digits != '0' || end - start == 1);
}

/*
 * Reads a case in one pass, where it lies whole in the buffer and is
 * well formed, as nearly all are: a count from 1 to 5 or below 0, values
 * that fit.  The text of a value that is already as "%d" prints it is used
 * where it lies, and is not formatted again.  For anything else, returns
 * false with nothing read.  Using the texts as they lie takes a quarter off
 * a run; reading the case in one pass takes another 5% (large values) to 15%
 * (small ones).  A value of fewer than 8 digits always fits, so where its
 * text is used as it lies its value is never worked out: a quarter off a run
 * of small values.
 */
static bool
read_case_at_once(void)
{
	long long count, value;
	char *start;
	char *at = scan_whole(in_pos, &count, &start);
	if (at == nullptr || count == 0 || count > MAX_POINTS || count < INT_MIN)
		return false;
	int values = count > 0 ? 2 * static_cast<int>(count) : 0;
	for (int slot = 0; slot < values; slot++) {
		while (is_space(*at))
			at++;
		start = at;
		char *digits = start + (*start == '-' || *start == '+');
		uint64_t word = load_word(digits);
		int len = digit_run(word);
		if (len == 0)
			return false;
		if (len < 8 && digits + len < in_end && printed_as_is(start, digits + len)) {
			at = digits + len;
			use_text(slot, start, at);
			continue;
		}
		/* The first word is not read again. */
		long long magnitude = static_cast<long long>(digits_magnitude(digits, word, &len));
		if (len == 16 || digits + len >= in_end)
			return false;
		at = digits + len;
		value = *start == '-' ? -magnitude : magnitude;
		if (!fits_int(value))
			return false;
		if (printed_as_is(start, at))
			use_text(slot, start, at);
		else
			keep_value(slot, static_cast<int>(value));
	}
	n = static_cast<int>(count);
	in_pos = at;
	return true;
}

/*
 * Reads the count and the pairs of one case.  Returns false where the run
 * ends: at a count of 0, or where no count can be read.  A case that cannot
 * be read whole ends the run with a message, after the programs before it.
 */
static bool
read_case(long long case_no)
{
	if (read_case_at_once())
		return true;
	auto next_number = [](long long *value) {
		if (read_int(value))
			return CASE_NUMBER;
		return in_pos == in_end ? CASE_AT_END : CASE_NOT_A_NUMBER;
	};
	auto take = [](int i, bool is_output, int value) {
		keep_value(is_output ? output(i) : input(i), value);
	};
	n = read_case_by_rule(case_no, "", next_number, last_token, take);
	return n != 0;
}

/*
 * --shortest.  Each case's values, as numbers; its points without repeats;
 * the search, the construction where it finds nothing, and the report.
 */
static search_bounds bounds = {10, 300000, 1, {}, 0};
static bool constants_given;
static bool reporting;
static int exit_status;

static int64_t
value_of_slot(int slot)
{
	char text[VALUE_SIZE + 1];
	memcpy(text, value_at[slot], value_len[slot]);
	text[value_len[slot]] = '\0';
	return strtoll(text, nullptr, 10);
}

/* Text of a program from the search, or of the construction, into the output. */
static void
put_program_text(const char *text)
{
	size_t len = strlen(text);
	if (static_cast<size_t>(out_pos - out_buf) + len > OUT_SIZE)
		flush_output();
	if (len > OUT_SIZE) {
		write_out(text, len);
		return;
	}
	memcpy(out_pos, text, len);
	out_pos += len;
}

static void
put_found(const search_outcome *found, const search_bounds *searched)
{
	char text[MAX_SEARCH_LENGTH * 32 + 8];
	size_t at = 0;
	for (int i = 0; i < found->length; i++) {
		uint16_t code = found->code[i];
		if (code < S_NUM)
			at += snprintf(text + at, sizeof text - at, "%s\n",
			               instruction_name(static_cast<instruction>(code)));
		else
			at += snprintf(text + at, sizeof text - at, "%s %lld\n",
			               instruction_name(I_NUM),
			               static_cast<long long>(searched->constants[code - S_NUM]));
	}
	snprintf(text + at, sizeof text - at, "%s\n\n", instruction_name(I_END));
	put_program_text(text);
}

/* Adds k to the constants, kept in increasing order, each once. */
static void
insert_constant(search_bounds *into, int64_t k)
{
	int at = 0;
	while (at < into->constant_count && into->constants[at] < k)
		at++;
	if (at < into->constant_count && into->constants[at] == k)
		return;
	if (into->constant_count == MAX_CONSTANTS)
		usage_error("--constants names more than %d constants", MAX_CONSTANTS);
	memmove(into->constants + at + 1, into->constants + at,
	        sizeof *into->constants * (into->constant_count - at));
	into->constants[at] = k;
	into->constant_count++;
}

/* --constants: integers and ranges a..b, separated by commas. */
static void
take_constants(const char *arg)
{
	const char *item = arg;
	for (;;) {
		const char *comma = strchr(item, ',');
		size_t len = comma ? static_cast<size_t>(comma - item) : strlen(item);
		const char *dots = static_cast<const char *>(memmem(item, len, "..", 2));
		size_t first_len = dots ? static_cast<size_t>(dots - item) : len;
		number_reader low = read_number(item, first_len, INT32_MAX + 1ull);
		number_reader high =
		    dots ? read_number(dots + 2, len - first_len - 2, INT32_MAX + 1ull) : low;
		auto value = [](const number_reader &r) {
			return r.sign < 0 ? -static_cast<int64_t>(r.value)
			                  : static_cast<int64_t>(r.value);
		};
		bool fits = !low.bad && low.digits && !high.bad && high.digits &&
		            value(low) >= INT32_MIN && value(low) <= INT32_MAX &&
		            value(high) >= INT32_MIN && value(high) <= INT32_MAX;
		if (!fits || value(high) < value(low))
			usage_error(
			    "--constants takes 32-bit integers and ranges a..b separated by "
			    "commas, not '%s'",
			    shown(item, len));
		if (value(high) - value(low) >= MAX_CONSTANTS)
			usage_error("--constants names more than %d constants", MAX_CONSTANTS);
		for (int64_t k = value(low); k <= value(high); k++)
			insert_constant(&bounds, k);
		if (!comma)
			break;
		item = comma + 1;
	}
}

/*
 * What a file of the system holds, as text, in buf (size bytes, at least
 * one); false where it cannot be read.
 */
static bool
read_system_file(const char *path, char *buf, size_t size)
{
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	size_t len = 0;
	ssize_t got;
	while (len < size - 1 && (got = read(fd, buf + len, size - 1 - len)) > 0)
		len += static_cast<size_t>(got);
	close(fd);
	buf[len] = '\0';
	return len > 0;
}

/*
 * The CPUs a cgroup v2 quota of CPU time allows, the least over the
 * process's cgroup and those above it: quota / period, rounded up; 0 where
 * no quota is set (or it allows none).
 */
static int
cgroup_cpus(void)
{
	static char membership[4096];
	if (!read_system_file("/proc/self/cgroup", membership, sizeof membership))
		return 0;
	const char *line = membership;
	while (strncmp(line, "0::", 3) != 0) {
		line = strchr(line, '\n');
		if (!line)
			return 0;
		line++;
	}
	char dir[4096 + 32] = "/sys/fs/cgroup";
	size_t root = strlen(dir);
	size_t path_len = strcspn(line + 3, "\n");
	if (path_len > 4096 - 1)
		return 0;
	memcpy(dir + root, line + 3, path_len);
	dir[root + path_len] = '\0';
	int least = 0;
	for (;;) {
		size_t len = strlen(dir);
		while (len > root && dir[len - 1] == '/')
			dir[--len] = '\0';
		char path[sizeof dir + 16];
		snprintf(path, sizeof path, "%s/cpu.max", dir);
		char limit[64];
		unsigned long long quota, period;
		if (read_system_file(path, limit, sizeof limit) &&
		    sscanf(limit, "%llu %llu", &quota, &period) == 2 && period > 0) {
			unsigned long long cpus = (quota + period - 1) / period;
			int capped = cpus > INT_MAX ? INT_MAX : static_cast<int>(cpus);
			if (capped > 0 && (least == 0 || capped < least))
				least = capped;
		}
		char *slash = strrchr(dir + root, '/');
		if (len == root || !slash)
			return least;
		*slash = '\0';
	}
}

/*
 * The default --jobs: the CPUs this process may run on (its affinity
 * mask, as nproc counts them), within the cgroup's quota, 1 to MAX_JOBS.
 */
static int
usable_cpus(void)
{
	static uint64_t mask[1024];
	int cpus = 0;
	if (sched_getaffinity(0, sizeof mask, reinterpret_cast<cpu_set_t *>(mask)) == 0)
		for (uint64_t word : mask)
			cpus += std::popcount(word);
	int quota = cgroup_cpus();
	if (quota > 0 && quota < cpus)
		cpus = quota;
	return cpus < 1 ? 1 : cpus > MAX_JOBS ? MAX_JOBS : cpus;
}

/* A whole number from low to high among the arguments, or a usage error. */
static uint64_t
bound_argument(const char *option, const char *arg, uint64_t low, uint64_t high)
{
	number_reader reader = read_number(arg, strlen(arg), high);
	if (reader.bad || !reader.digits || reader.sign < 0 || reader.value < low ||
	    reader.value > high)
		usage_error("%s takes a whole number from %llu to %llu, not '%s'", option,
		            static_cast<unsigned long long>(low),
		            static_cast<unsigned long long>(high), shown_arg(arg));
	return reader.value;
}

/* How a search shows its progress: on a terminal, after its first second. */
static progress_shown progress;
static struct timespec case_began;
static long long case_searched;

static double
seconds_since(const struct timespec *then)
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<double>(now.tv_sec - then->tv_sec) +
	       static_cast<double>(now.tv_nsec - then->tv_nsec) / 1e9;
}

/* A long search shows how far it is, on standard error when that is a terminal. */
static void
show_progress(int length, uint64_t states)
{
	if (seconds_since(&case_began) < 1.0)
		return;
	char line[128];
	int len = snprintf(line, sizeof line, TOOL ": case %lld: searching length %d, %llu states",
	                   case_searched, length, static_cast<unsigned long long>(states));
	show_progress_line(line, static_cast<size_t>(len));
}

static void
report(long long case_no, int length, const search_outcome *outcome)
{
	if (!reporting)
		return;
	char line[256];
	const char *fit = outcome->wide_values ? " whose values fit 64 bits" : "";
	const char *plural = length == 1 ? "" : "s";
	int len;
	if (outcome->found)
		len = snprintf(line, sizeof line,
		               TOOL ": case %lld: %d instruction%s, shortest%s%s (%llu states)\n",
		               case_no, length, plural, *fit ? " of the programs" : "", fit,
		               static_cast<unsigned long long>(outcome->states));
	else
		len = snprintf(line, sizeof line,
		               TOOL ": case %lld: %d instruction%s, made, not found; none of %d or "
		                    "fewer over the search's constants%s (%llu states; the %s "
		                    "stopped the search)\n",
		               case_no, length, plural, outcome->proven - 1, fit,
		               static_cast<unsigned long long>(outcome->states),
		               outcome->by_budget ? "state budget" : "length bound");
	ssize_t ignored = write(STDERR_FILENO, line, len);
	(void)ignored;
}

/* Writes the shortest program that the search proves, or a short one made, for the case read. */
static void
put_shortest(long long case_no)
{
	if (n < 0) {
		make_room_for_program();
		out_pos = put_program(out_pos);
		return;
	}
	int64_t inputs[MAX_POINTS], outputs[MAX_POINTS];
	int points = 0;
	for (int i = 0; i < n; i++) {
		int64_t v = value_of_slot(input(i)), r = value_of_slot(output(i));
		int same = 0;
		while (same < points && inputs[same] != v)
			same++;
		if (same < points && outputs[same] != r) {
			clear_progress_line();
			char line[128];
			int len =
			    snprintf(line, sizeof line,
			             TOOL ": case %lld: no program gives these outputs (input %lld "
			                  "has two)\n",
			             case_no, static_cast<long long>(v));
			ssize_t ignored = write(STDERR_FILENO, line, len);
			(void)ignored;
			exit_status = 1;
			make_room_for_program();
			out_pos = put_program(out_pos);
			return;
		}
		if (same == points) {
			inputs[points] = v;
			outputs[points++] = r;
		}
	}
	/* By default the constants are 0 to 9 and the case's values. */
	static search_bounds searched;
	searched = bounds;
	if (!constants_given) {
		searched.constant_count = 0;
		for (int k = 0; k <= 9; k++)
			insert_constant(&searched, k);
		for (int i = 0; i < points; i++) {
			insert_constant(&searched, inputs[i]);
			insert_constant(&searched, outputs[i]);
		}
	}
	clock_gettime(CLOCK_MONOTONIC, &case_began);
	case_searched = case_no;
	search_outcome outcome = search_shortest(inputs, outputs, points, &searched, progress);
	clear_progress_line();
	if (outcome.found) {
		put_found(&outcome, &searched);
		report(case_no, outcome.length, &outcome);
	} else {
		int length = put_constructed(inputs, outputs, points, put_program_text);
		report(case_no, length, &outcome);
	}
}

/*
 * program reads cases of integer points from standard input, a count and then
 * that many input/output pairs, until a count of 0.  For each case it writes a
 * program for a small integer stack machine that maps every input of the case
 * to its output, by the Lagrange interpolation form.
 */
int
main(int argc, char **argv)
{
	static const known_option options[] = {
	    {"--shortest", nullptr},
	    {"--max-length", "--max-length needs a number of instructions"},
	    {"--max-states", "--max-states needs a number of states"},
	    {"--constants", "--constants needs a list of constants"},
	    {"--report", nullptr},
	    {"--jobs", "--jobs needs a number of threads"},
	};
	enum { SHORTEST, MAX_LENGTH, MAX_STATES, CONSTANTS, REPORT, JOBS, OPTIONS };
	static_assert(OPTIONS == sizeof options / sizeof options[0]);
	arguments args;
	start(argc, argv, usage, options, OPTIONS, &args);
	refuse_operands(&args, "cases are read from standard input, as in 'program < cases.txt'");
	bool shortest = args.given[SHORTEST];
	for (int option = MAX_LENGTH; option < OPTIONS; option++)
		if (args.given[option] && !shortest)
			usage_error("%s goes with --shortest", options[option].name);
	if (args.given[MAX_LENGTH])
		bounds.max_length = static_cast<int>(
		    bound_argument("--max-length", args.given[MAX_LENGTH], 1, MAX_SEARCH_LENGTH));
	if (args.given[MAX_STATES])
		bounds.max_states =
		    bound_argument("--max-states", args.given[MAX_STATES], 1, 100000000);
	if (args.given[CONSTANTS]) {
		take_constants(args.given[CONSTANTS]);
		constants_given = true;
	}
	reporting = args.given[REPORT];
	if (args.given[JOBS])
		bounds.jobs =
		    static_cast<int>(bound_argument("--jobs", args.given[JOBS], 1, MAX_JOBS));
	widen_output_pipe();
	if (shortest) {
		if (!args.given[JOBS])
			bounds.jobs = usable_cpus();
		use_checked_memory();
		/*
		 * The workers share the main thread's heap: glibc would give each
		 * an arena of its own, 64 MiB of address space apiece, which a
		 * limit on memory counts, and they allocate little.
		 */
		mallopt(M_ARENA_MAX, 1);
		if (isatty(STDERR_FILENO))
			progress = show_progress;
		for (long long case_no = FIRST_CASE; read_case(case_no); case_no++)
			put_shortest(case_no);
		release_search_memory();
		flush_output();
		give_back_unused_input();
		return exit_status;
	}
	for (long long case_no = FIRST_CASE; read_case(case_no); case_no++) {
		make_room_for_program();
		out_pos = put_program(out_pos);
	}
	flush_output();
	give_back_unused_input();
	return 0;
}
